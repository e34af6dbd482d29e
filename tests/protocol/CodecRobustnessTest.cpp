// The decoder meets arbitrary bytes: mutated valid frames and noise must end in an event
// or one of the two typed errors, never in a crash, a hang or another exception.

#include "protocol/codec/ProtocolCodec.h"
#include "protocol/codec/ProtocolCodecWire.h"
#include "tests/protocol/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zav {
namespace {

namespace wire = zav::protocol::v1;
using test::toStdString;

// Builds the corpus that the mutations start from. Each add call contributes one envelope, and the
// list's order is a contract: seedsDecodeAsExpected checks outcomes by index, and the last frame
// is built from frames[1]. A seed inserted in the middle shifts those indexes, so the loop bound
// and the literals 20 to 22 there must move with it. The result holds 23 frames: 22 envelopes and
// one extended copy.
std::vector<std::string> seedFrames()
{
    std::vector<wire::Envelope> envelopes;
    // Each seed gets the same header values before fill runs, so mutations can also hit the
    // envelope's own fields. The parameter is auto because every lambda passed in has its own
    // type.
    const auto add = [&](auto fill) {
        wire::Envelope envelope;
        envelope.set_protocol_version(1);
        envelope.set_request_id("req-1");
        envelope.set_event_id("ev-1");
        envelope.set_client_sequence(7);
        fill(envelope);
        envelopes.push_back(envelope);
    };
    add([](wire::Envelope& e) {
        wire::ServerHello* h = e.mutable_server_hello();
        h->set_uin(100001);
        h->set_heartbeat_interval_seconds(30);
        h->set_maximum_frame_bytes(65536);
        h->set_authority_server_id("auth");
        // The cast puts raw numbers into the enum field. The first six also appear in the hello
        // expected by CommandEncodingTest; 42 does not.
        for (int c : {1, 3, 4, 6, 9, 10, 42})
            h->add_capabilities(static_cast<wire::ProtocolCapability>(c));
    });
    // A negative 64-bit value takes the full ten varint bytes, which gives the mutations a long
    // varint to cut or corrupt.
    add([](wire::Envelope& e) { e.mutable_heartbeat()->set_unix_milliseconds(-1); });
    add([](wire::Envelope& e) {
        e.mutable_acknowledgement()->set_kind(wire::ACK_KIND_RECIPIENT_DELIVERED);
        e.mutable_acknowledgement()->set_target_id("m-1");
    });
    add([](wire::Envelope& e) {
        e.mutable_presence_update()->set_subject_uin(100002);
        e.mutable_presence_update()->set_status(wire::PRESENCE_STATUS_AWAY);
    });
    add([](wire::Envelope& e) {
        wire::MessageEvent* m = e.mutable_message_event();
        m->set_message_id("srv");
        // The text holds a two-byte and a four-byte UTF-8 sequence, so a cut or a flipped bit
        // inside one of them leaves an invalid string.
        m->set_text("hello \xC3\xA9 \xF0\x9F\x98\x80");
        m->add_shared_contacts()->set_display_name("Ann");
        wire::AttachmentDescriptor* d = m->mutable_attachment();
        d->set_kind(wire::ATTACHMENT_KIND_FILE);
        d->set_sha256(std::string(32, '\x07'));
        d->set_accepted_unix_milliseconds(1700000000000);
    });
    add([](wire::Envelope& e) {
        e.mutable_error()->set_code("c");
        e.mutable_error()->add_supported_versions(1);
        e.mutable_error()->add_supported_versions(2);
    });
    add([](wire::Envelope& e) { e.mutable_contact_authorization_event()->set_message("add me"); });
    add([](wire::Envelope& e) {
        wire::ContactListEvent* l = e.mutable_contact_list_event();
        l->add_groups()->set_sort_order(-5);
        wire::Contact* c = l->add_contacts();
        c->set_uin(100003);
        c->set_presence(wire::PRESENCE_STATUS_ONLINE);
        c->set_group_id("g");
    });
    add([](wire::Envelope& e) { e.mutable_contact_authorization_result()->set_accepted(true); });
    add([](wire::Envelope& e) { e.mutable_session_list_event()->add_sessions()->set_session_id("s"); });
    add([](wire::Envelope& e) { e.mutable_session_revoked_event()->set_current(true); });
    add([](wire::Envelope& e) { e.mutable_block_list_event()->add_contacts()->set_uin(100004); });
    add([](wire::Envelope& e) {
        wire::ProfileEvent* p = e.mutable_profile_event();
        p->mutable_profile()->set_nickname("nick");
        p->mutable_profile()->add_spoken_language_ids("en");
        wire::ProfileFieldPrivacy* entry = p->add_privacy();
        entry->set_field(wire::PROFILE_FIELD_ABOUT);
        entry->set_visibility(wire::PROFILE_VISIBILITY_PUBLIC);
    });
    add([](wire::Envelope& e) { e.mutable_profile_update_result()->set_revision(3); });
    add([](wire::Envelope& e) {
        wire::DirectoryResult* r = e.mutable_directory_search_event()->add_results();
        r->set_uin(100005);
        r->set_presence(wire::PRESENCE_STATUS_OCCUPIED);
        r->set_presence_visible(true);
    });
    add([](wire::Envelope& e) { e.mutable_server_preferences_event()->mutable_preferences()->set_revision(2); });
    add([](wire::Envelope& e) { e.mutable_server_preferences_update_result()->mutable_preferences(); });
    add([](wire::Envelope& e) {
        wire::ConversationAppearanceState* s = e.mutable_conversation_appearance_event()->add_states();
        s->mutable_appearance()->set_preferred_font("Arial");
        s->mutable_appearance()->set_fallback_family("sans");
        s->mutable_appearance()->set_font_size_tenths(120);
    });
    add([](wire::Envelope& e) {
        wire::ConversationAppearanceState* s = e.mutable_conversation_appearance_result()->mutable_state();
        s->mutable_appearance()->set_preferred_font("Arial");
        s->mutable_appearance()->set_fallback_family("serif");
        s->mutable_appearance()->set_font_size_tenths(720);
    });
    add([](wire::Envelope& e) {
        e.mutable_attachment_result()->mutable_descriptor()->set_kind(wire::ATTACHMENT_KIND_VOICE);
        e.mutable_attachment_result()->set_data(std::string(64, '\x55'));
    });
    // This seed and the next are the two whose payloads decode refuses with ProtocolCodecError, so
    // the corpus also starts from well-formed frames that end in an error.
    add([](wire::Envelope& e) { e.mutable_message_send()->add_shared_contact_uins(100001); });
    add([](wire::Envelope& e) { e.mutable_personal_e2ee_fetch_page()->add_events()->set_cursor(9); });

    std::vector<std::string> frames;
    for (const wire::Envelope& envelope : envelopes)
        frames.push_back(toStdString(ProtocolCodec::wireBytes(envelope)));
    // A group-nested record and an undeclared field keep the group and unknown paths in play.
    frames.push_back(frames[1] + test::fromHex("33 3B 08 01 3C 34 A0 04 01"));
    // The bytes appended above read as start group 6, start group 7, field 1 = 1, end group 7, end
    // group 6, then tag A0 04, which is 544 = 68 * 8 + 0, so field 68 as a varint with value 1.
    return frames;
}

// The values index the outcomes array in the mutation test, so their order, counted from 0, must
// match the checks there.
enum class DecodeOutcome { event, codecError, wireError };

// Reduces one decode to its kind of ending and drops the decoded event. The limit is the largest
// accepted frame size in bytes.
DecodeOutcome decodeOnce(const std::string& frame, qint64 limit)
{
    try {
        ProtocolCodec::decode(test::toQByteArray(frame), limit);
        return DecodeOutcome::event;
    } catch (const ProtocolCodecError&) {
        return DecodeOutcome::codecError;
    } catch (const WireDecodingError&) {
        return DecodeOutcome::wireError;
    }
    // Any other exception escapes and fails the test.
}

// Applies one to four random edits and returns the result, which may be empty or even unchanged.
// The frame is taken by value, so the seeds stay intact, while the generator is taken by
// reference, so each call continues the same random sequence.
std::string mutate(std::string frame, const std::vector<std::string>& seeds, std::mt19937_64& random)
{
    const auto below = [&](std::size_t bound) {
        // Draws from 0 to bound - 1. For a bound of 0 the subtraction would wrap round to the
        // largest size_t, so that case returns 0 without drawing.
        return bound == 0 ? std::size_t(0) : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    const int steps = 1 + static_cast<int>(below(4));
    for (int step = 0; step < steps; ++step) {
        switch (below(7)) {
        case 0: // flip one bit
            if (!frame.empty())
                frame[below(frame.size())] ^= static_cast<char>(1 << below(8));
            break;
        case 1: // truncate
            // The + 1 makes the full length a possible result, so the range runs from an empty
            // frame to an untouched one; resize never grows the frame here.
            frame.resize(below(frame.size() + 1));
            break;
        case 2: { // splice another frame's tail in
            const std::string& other = seeds[below(seeds.size())];
            // Both cuts may fall at the very end: substr accepts a position equal to the size and
            // returns an empty string. The other frame can also be the one this frame started as.
            frame = frame.substr(0, below(frame.size() + 1)) + other.substr(below(other.size() + 1));
            break;
        }
        case 3: // overwrite one byte with a likely tag or length
            if (!frame.empty()) {
                // 7F is the largest one-byte varint, while 80 and FF have the continuation bit set
                // and make the reader go on into the next byte. 0B and 33 open groups 1 and 6, 0C
                // and 3C close groups 1 and 7, so groups end up unbalanced or mismatched.
                static const char interesting[] = {'\x00', '\x7F', '\x80', '\xFF', '\x0C', '\x0B', '\x33', '\x3C'};
                frame[below(frame.size())] = interesting[below(sizeof interesting)];
            }
            break;
        case 4: { // insert random bytes
            std::string noise(below(6) + 1, '\0');
            for (char& c : noise)
                c = static_cast<char>(below(256));
            frame.insert(below(frame.size() + 1), noise);
            break;
        }
        case 5: // duplicate a slice
            if (!frame.empty()) {
                const std::size_t from = below(frame.size());
                // The slice has at least one byte and stops at the frame's end: with 10 bytes and
                // from = 7, its length is 1 to 3. substr copies it before insert changes the
                // frame.
                frame.insert(below(frame.size() + 1), frame.substr(from, below(frame.size() - from) + 1));
            }
            break;
        default: // remove a slice
            if (!frame.empty()) {
                const std::size_t from = below(frame.size());
                // The same bounds as for duplication; from = 0 with the full length leaves an
                // empty frame, which is why the other edits check for one.
                frame.erase(from, below(frame.size() - from) + 1);
            }
            break;
        }
    }
    return frame;
}

// Guards the corpus itself: if a seed stopped decoding as intended, the mutation test would start
// from the wrong place without saying so.
TEST(CodecRobustness, seedsDecodeAsExpected)
{
    const std::vector<std::string> seeds = seedFrames();
    // The first twenty are server events, then two the client refuses, then a server event
    // with retained records.
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(decodeOnce(seeds[i], 65536), DecodeOutcome::event) << i;
    EXPECT_EQ(decodeOnce(seeds[20], 65536), DecodeOutcome::codecError);
    EXPECT_EQ(decodeOnce(seeds[21], 65536), DecodeOutcome::codecError);
    EXPECT_EQ(decodeOnce(seeds[22], 65536), DecodeOutcome::event);
}

TEST(CodecRobustness, mutatedFramesEndInAnEventOrATypedError)
{
    const std::vector<std::string> seeds = seedFrames();
    // The fixed seed repeats the same run with the same toolchain. The standard leaves the
    // algorithm of uniform_int_distribution to the library, so another one may produce different
    // frames.
    std::mt19937_64 random(0x5EEDC0DEC);
    int outcomes[3] = {};
    constexpr int rounds = 250000;
    for (int round = 0; round < rounds; ++round) {
        // The 23 seeds take turns, each starting about 10,870 rounds. As 16 and 23 share no
        // factor, the extra checks on each sixteenth round also reach every seed.
        const std::string frame = mutate(seeds[round % seeds.size()], seeds, random);
        ++outcomes[static_cast<int>(decodeOnce(frame, 65536))];
        if (round % 16 == 0) {
            // A limit below the frame's length refuses it before parsing, whatever it holds.
            if (!frame.empty()) {
                // An empty frame is left out because its limit would be -1.
                try {
                    ProtocolCodec::decode(test::toQByteArray(frame), qint64(frame.size()) - 1);
                    ADD_FAILURE() << "a frame over the limit was decoded";
                } catch (const ProtocolCodecError& error) {
                    EXPECT_EQ(error.errorCase(), ProtocolCodecError::Case::frameTooLarge);
                }
            }
            try {
                // No seed is a client hello, so either typed error is an ordinary result here;
                // what must not happen is that anything else escapes.
                ProtocolCodec::inspectClientHello(test::toQByteArray(frame));
            } catch (const ProtocolCodecError&) {
            } catch (const WireDecodingError&) {
            }
        }
    }
    // Every kind of outcome was reached, so the mutations exercise all the paths.
    EXPECT_GT(outcomes[0], rounds / 50);
    // The floor is 250000 / 50 = 5000 rounds, or 2 percent, for each kind of outcome.
    EXPECT_GT(outcomes[1], rounds / 50);
    EXPECT_GT(outcomes[2], rounds / 50);
}

// Feeds noise without any valid structure to start from. The outcome is not compared, so the test
// fails only when something other than the two typed errors escapes or the process dies.
TEST(CodecRobustness, randomBytesEndInATypedError)
{
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 50000; ++round) {
        // Lengths run from 0 to 96 inclusive, so empty input is covered too.
        std::string frame(std::uniform_int_distribution<std::size_t>(0, 96)(random), '\0');
        for (char& c : frame)
            c = static_cast<char>(random());
        decodeOnce(frame, 65536);
    }
}

} // namespace
} // namespace zav
