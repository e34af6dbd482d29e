// Received payloads become events field by field, and a value the client cannot take
// fails the whole event with its own error.

#include "protocol/codec/ProtocolCodec.h"
#include "protocol/codec/ProtocolCodecWire.h"
#include "tests/protocol/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace zav {
namespace {

namespace wire = zav::protocol::v1;
using test::fromHex;
using test::frameWithPayload;
using test::lengthDelimited;
using test::toQByteArray;
using test::varintRecord;

using Fill = std::function<void(wire::Envelope&)>;

// Builds an envelope with the generated setters, turns it into bytes and decodes those, so the
// tests cover the whole way in and not just the copying of fields. Exceptions from decode pass
// through to the caller.
InboundEnvelope decodeBuilt(const Fill& fill)
{
    wire::Envelope envelope;
    // Set before fill runs, so fill may override it. A fill that calls ParseFromString clears the
    // envelope first, version included, which is why the hex frames in such tests begin with 08
    // 01.
    envelope.set_protocol_version(1);
    fill(envelope);
    return ProtocolCodec::decode(ProtocolCodec::wireBytes(envelope), 65536);
}

// For payloads that should be accepted: a refusal leaves as an exception and fails the calling
// test.
ServerEvent eventOf(const Fill& fill)
{
    return decodeBuilt(fill).event;
}

// For payloads that should be refused. If decoding succeeds the result is nullopt, which compares
// unequal to any error, so a missing refusal fails the caller's EXPECT_EQ. A WireDecodingError is
// not turned into a value and ends the test.
std::optional<ProtocolCodecError> failureOf(const Fill& fill)
{
    try {
        decodeBuilt(fill);
    } catch (const ProtocolCodecError& error) {
        return error;
    }
    return std::nullopt;
}

// Milliseconds count from 1970 and may be negative for earlier times. Going through the codec's
// own conversion keeps expected dates identical to decoded ones.
Date at(qint64 milliseconds)
{
    return ProtocolCodec::date(milliseconds);
}

// Each row sets either event or error: the outcome of payload number field when the payload is
// present but empty. The test takes a missing event as "must be refused" and a missing error as
// "must be accepted".
struct EmptyPayloadCase {
    int field;
    std::optional<ServerEvent> event;
    std::optional<ProtocolCodecError> error;
};

// The three switches and the revision, all spelled out, so that the expected value does not lean
// on the defaults of ServerPrivacy. It has to stand above the table, which copies it during
// initialization.
const ServerPrivacy allOff{false, false, false, 0};

// Empty fields read as zero or as empty text, so a payload is refused here when zero is no valid
// choice for it: the acknowledgement kind, the presence, the attachment kind, and the appearance
// state that is missing altogether. The remaining rows decode to events holding defaults. The next
// test derives the refused payload numbers from this table.
const EmptyPayloadCase emptyPayloadCases[] = {
    {11, ServerEvent::hello({}), {}},
    {12, ServerEvent::heartbeat(at(0)), {}},
    {13, {}, ProtocolCodecError::invalidAcknowledgement(0)},
    {14, {}, ProtocolCodecError::invalidPresence(0)},
    {16, ServerEvent::message(WireMessage{.timestamp = at(0)}), {}},
    {17, ServerEvent::failure({}), {}},
    {20, ServerEvent::authorizationRequest({}), {}},
    {22, ServerEvent::contacts({}, {}), {}},
    {23, ServerEvent::authorizationResult({}, 0, {}, false), {}},
    {25, ServerEvent::sessions({}), {}},
    {27, ServerEvent::sessionRevoked({}, false), {}},
    {35, ServerEvent::blockList({}), {}},
    {37, ServerEvent::profile({}), {}},
    {39, ServerEvent::profileUpdated(0), {}},
    {41, ServerEvent::directory({}, {}), {}},
    // An absent preferences message is all off, not the default privacy of a fresh state.
    {43, ServerEvent::serverPreferences(allOff), {}},
    {45, ServerEvent::serverPreferencesUpdated(allOff), {}},
    {59, ServerEvent::conversationAppearances({}, 0), {}},
    {61, {}, ProtocolCodecError::invalidConversationAppearance()},
    {67, {}, ProtocolCodecError::invalidAttachmentKind(0)},
};

TEST(EventDecoding, everyServerPayloadWithNoFields)
{
    for (const EmptyPayloadCase& c : emptyPayloadCases) {
        const QByteArray frame = toQByteArray(frameWithPayload(c.field, ""));
        try {
            // Just the call to decode can throw a ProtocolCodecError here, so reaching the next
            // line means the payload was accepted, and the handler below means it was refused.
            // Both ways check first that the row expects that outcome.
            const ServerEvent event = ProtocolCodec::decode(frame, 65536).event;
            ASSERT_TRUE(c.event.has_value()) << "payload " << c.field << " decoded";
            EXPECT_EQ(event, *c.event) << "payload " << c.field;
        } catch (const ProtocolCodecError& error) {
            ASSERT_TRUE(c.error.has_value()) << "payload " << c.field << " failed with " << error.what();
            EXPECT_EQ(error, *c.error) << "payload " << c.field;
        }
    }
}

TEST(EventDecoding, everyOtherPayloadIsRefused)
{
    std::set<int> accepted;
    for (const EmptyPayloadCase& c : emptyPayloadCases)
        accepted.insert(c.field);
    // A number listed twice would collapse in the set. The count catches that before the loop
    // below relies on the set.
    ASSERT_EQ(accepted.size(), 20u);
    int refused = 0;
    for (int field = 10; field <= 67; ++field) {
        if (accepted.count(field))
            continue;
        // Counts payload numbers, not decode attempts, as each number is tried with two payloads.
        // From 10 to 67 there are 58 numbers, and 58 - 20 leaves the 38 expected after the loop.
        ++refused;
        // Non-empty payloads: a record with field 1 as a varint means something in most of them.
        for (const std::string& payload : {std::string(), varintRecord(1, 1)}) {
            try {
                ProtocolCodec::decode(toQByteArray(frameWithPayload(field, payload)), 65536);
                ADD_FAILURE() << "payload " << field << " was accepted";
            } catch (const ProtocolCodecError& error) {
                EXPECT_EQ(error, ProtocolCodecError::unexpectedClientPayload()) << "payload " << field;
            }
        }
    }
    EXPECT_EQ(refused, 38);
    // Spelled out: friend invitation (F2 02) and two end-to-end-encryption payloads (82 03, 8A 03).
    for (const char* hex : {"08 01 F2 02 02 0A 00", "08 01 82 03 02 08 01", "08 01 8A 03 00"}) {
        // Parsing replaces the whole envelope, so these frames carry their own version. F2 02 is
        // field 46, 82 03 is field 48 and 8A 03 is field 49; the envelope is then encoded again
        // and decoded like any other.
        EXPECT_EQ(failureOf([&](wire::Envelope& e) { e.ParseFromString(fromHex(hex)); }),
                  ProtocolCodecError::unexpectedClientPayload())
            << hex;
    }
}

TEST(EventDecoding, serverHelloIsCopiedUnvalidated)
{
    // The values are chosen to look implausible: a frame size of 0xFFFFFFFF, which must come out
    // as 4294967295 and not as -1, and a minimum version of 2 above a maximum of 0. Decoding
    // passes them on, so whoever uses the hello has to judge them.
    const ServerEvent event = eventOf([](wire::Envelope& e) {
        wire::ServerHello* hello = e.mutable_server_hello();
        hello->set_uin(100001);
        hello->set_heartbeat_interval_seconds(30);
        hello->set_maximum_frame_bytes(0xFFFFFFFF);
        hello->set_maximum_message_bytes(16384);
        hello->set_authority_server_id("auth");
        hello->set_access_node_id("node");
        hello->set_selected_route_id("route");
        // The cast puts a number without a name into the enumeration field, which proto3 carries
        // unchanged. 42 therefore arrives in the event, while the second 3 disappears because
        // capabilities form a set.
        for (const int capability : {1, 3, 4, 42, 3})
            hello->add_capabilities(static_cast<wire::ProtocolCapability>(capability));
        hello->set_minimum_protocol_version(2);
        hello->set_maximum_protocol_version(0);
    });
    EXPECT_EQ(event, ServerEvent::hello(ServerHelloPayload{100001, 30.0, 4294967295, 16384, "auth", "node", "route",
                                                           2, 0, {1, 3, 4, 42}}));
}

TEST(EventDecoding, acknowledgementKinds)
{
    // A row without a kind stands for a refusal. Numbers 1 to 4 have a meaning; 0, the value of an
    // unset field, is refused like the unnamed 5, 7 and -1.
    const struct {
        int wireKind;
        std::optional<ProtocolAckKind> kind;
    } cases[] = {
        {1, ProtocolAckKind::serverAccepted}, {2, ProtocolAckKind::recipientDelivered},
        {3, ProtocolAckKind::eventProcessed}, {4, ProtocolAckKind::senderSynced},
        {0, std::nullopt},                    {5, std::nullopt},
        {7, std::nullopt},                    {-1, std::nullopt},
    };
    for (const auto& c : cases) {
        // One fill serves both outcomes, so the refused rows differ from the accepted ones in the
        // kind alone and the error can have no other cause.
        const Fill fill = [&](wire::Envelope& e) {
            e.mutable_acknowledgement()->set_kind(static_cast<wire::AckKind>(c.wireKind));
            e.mutable_acknowledgement()->set_target_id("req-1");
            e.mutable_acknowledgement()->set_unix_milliseconds(1700000000123);
        };
        if (c.kind)
            EXPECT_EQ(eventOf(fill), ServerEvent::acknowledgement(*c.kind, "req-1", at(1700000000123)));
        else
            EXPECT_EQ(failureOf(fill), ProtocolCodecError::invalidAcknowledgement(c.wireKind));
    }
}

TEST(EventDecoding, presenceNumbers)
{
    // The range reaches past both ends of the accepted numbers 1 to 8. Inside it the client's
    // enumeration uses the same numbers as the wire, which the cast in the expected event depends
    // on.
    for (int number = -1; number <= 9; ++number) {
        const Fill fill = [&](wire::Envelope& e) {
            wire::PresenceUpdate* update = e.mutable_presence_update();
            update->set_subject_uin(100001);
            update->set_status(static_cast<wire::PresenceStatus>(number));
            // A time before 1970 has to pass through as it is; the sign is no reason for a
            // refusal.
            update->set_changed_unix_milliseconds(-5);
            update->set_mobile_online(true);
        };
        if (number >= 1 && number <= 8)
            EXPECT_EQ(eventOf(fill), ServerEvent::presence(100001, static_cast<PresenceStatus>(number), true, at(-5)));
        else
            EXPECT_EQ(failureOf(fill), ProtocolCodecError::invalidPresence(number));
    }
    EXPECT_EQ(ProtocolCodec::decodePresence(8), PresenceStatus::invisible);
    // 4294967298 is 2^32 + 2. Cut to 32 bits it would be 2, an accepted presence, so the range has
    // to be judged on the full number.
    EXPECT_THROW(ProtocolCodec::decodePresence(4294967298), ProtocolCodecError);
}

// The wire side of filledDescriptor below. The two must be changed together, since several tests
// fill one and expect the other.
void fillDescriptor(wire::AttachmentDescriptor* d)
{
    d->set_attachment_id("att-1");
    d->set_kind(wire::ATTACHMENT_KIND_IMAGE);
    d->set_filename("a.png");
    d->set_media_type("image/png");
    d->set_byte_length(16777216);
    d->set_sha256(std::string(32, '\x01'));
    d->set_duration_milliseconds(0);
    d->set_accepted_unix_milliseconds(1700000000000);
    d->set_expires_unix_milliseconds(1700086400000);
    d->set_unavailable(true);
}

// Matches fillDescriptor value for value: a 32-byte digest, an expiry 86400000 milliseconds (one
// day) after acceptance, and unavailable set to true so that a flag left at its default would be
// noticed.
const AttachmentDescriptor filledDescriptor{"att-1", AttachmentKind::image, "a.png", "image/png", 16777216,
                                            QByteArray(32, '\x01'), 0, at(1700000000000), at(1700086400000), true};

TEST(EventDecoding, messageWithCardsAndAttachment)
{
    const ServerEvent event = eventOf([](wire::Envelope& e) {
        wire::MessageEvent* m = e.mutable_message_event();
        m->set_message_id("srv-1");
        m->set_client_message_id("loc-1");
        m->set_sender_uin(100002);
        m->set_recipient_uin(100001);
        m->set_text("hello \xC3\xA9");
        m->set_server_unix_milliseconds(1700000000123);
        // The cards are added with the higher number first, so the expected list also shows that
        // their order is kept and not sorted.
        for (const auto& [uin, name] : {std::pair{100005, "Zed"}, std::pair{100004, "Amy"}}) {
            wire::SharedContactCard* card = m->add_shared_contacts();
            card->set_uin(uin);
            card->set_display_name(name);
        }
        fillDescriptor(m->mutable_attachment());
    });
    EXPECT_EQ(event, ServerEvent::message(WireMessage{"srv-1",
                                                      "loc-1",
                                                      100002,
                                                      100001,
                                                      QString::fromUtf8("hello \xC3\xA9"),
                                                      at(1700000000123),
                                                      {{100005, "Zed"}, {100004, "Amy"}},
                                                      filledDescriptor}));
}

TEST(EventDecoding, attachmentPresenceDecidesNotItsContents)
{
    // The message has a text but no field 8, and the optional stays empty: an absent attachment is
    // no error.
    const ServerEvent without = eventOf([](wire::Envelope& e) { e.mutable_message_event()->set_text("t"); });
    EXPECT_FALSE(without.as<ServerEvent::Message>()->message.attachment.has_value());

    // Field 8 present but empty: an attachment of kind 0, which the client cannot take.
    EXPECT_EQ(failureOf([](wire::Envelope& e) { e.ParseFromString(fromHex("08 01 82 01 02 42 00")); }),
              ProtocolCodecError::invalidAttachmentKind(0));
    // Setting any field of the attachment makes it present, so its kind is judged. Kind 4 lies
    // just above the accepted 1 to 3, and the otherwise good text does not save the message.
    EXPECT_EQ(failureOf([](wire::Envelope& e) {
                  e.mutable_message_event()->set_text("t");
                  e.mutable_message_event()->mutable_attachment()->set_kind(static_cast<wire::AttachmentKind>(4));
              }),
              ProtocolCodecError::invalidAttachmentKind(4));
}

TEST(EventDecoding, attachmentDescriptorTimesAndKinds)
{
    // Zero on the wire stands for "no time given" and becomes nullopt, independently for the two
    // fields. A value of -1000 is a real time one second before 1970, so the test for absence has
    // to be equality with zero and not "zero or less".
    const struct {
        qint64 accepted;
        qint64 expires;
        std::optional<Date> acceptedAt;
        std::optional<Date> expiresAt;
    } times[] = {
        {0, 1, std::nullopt, at(1)},
        {0, 0, std::nullopt, std::nullopt},
        {-1000, 0, at(-1000), std::nullopt}, // before 1970, not absent
    };
    for (const auto& t : times) {
        wire::AttachmentDescriptor d;
        // A kind is needed although the rows are about times; left at 0 it would make the
        // descriptor be refused.
        d.set_kind(wire::ATTACHMENT_KIND_FILE);
        d.set_accepted_unix_milliseconds(t.accepted);
        d.set_expires_unix_milliseconds(t.expires);
        const AttachmentDescriptor decoded = ProtocolCodec::decodeAttachmentDescriptor(d);
        EXPECT_EQ(decoded.acceptedAt, t.acceptedAt);
        EXPECT_EQ(decoded.expiresAt, t.expiresAt);
    }
    // The kinds have the same numbers on the wire and in the client, which the cast in the
    // expectation relies on.
    for (const int kind : {1, 2, 3}) {
        wire::AttachmentDescriptor d;
        d.set_kind(static_cast<wire::AttachmentKind>(kind));
        EXPECT_EQ(ProtocolCodec::decodeAttachmentDescriptor(d).kind, static_cast<AttachmentKind>(kind));
    }
    // The neighbours of the accepted range and a negative number. The error has to carry the kind
    // as received, -3 included.
    for (const int kind : {0, 4, -3}) {
        wire::AttachmentDescriptor d;
        d.set_kind(static_cast<wire::AttachmentKind>(kind));
        try {
            ProtocolCodec::decodeAttachmentDescriptor(d);
            ADD_FAILURE() << "kind " << kind << " was accepted";
        } catch (const ProtocolCodecError& error) {
            EXPECT_EQ(error, ProtocolCodecError::invalidAttachmentKind(kind));
        }
    }
    // Nothing else is judged here: an empty id, a short digest and a zero length pass.
    wire::AttachmentDescriptor sparse;
    // With the kind valid, everything else may be missing or odd. A caller that needs a usable id,
    // digest or length has to check these for itself.
    sparse.set_kind(wire::ATTACHMENT_KIND_VOICE);
    sparse.set_sha256("ab");
    EXPECT_NO_THROW(ProtocolCodec::decodeAttachmentDescriptor(sparse));
}

TEST(EventDecoding, failureCarriesAllFourFields)
{
    // The same two versions in both encodings of a repeated number: 22 02 01 02 is field 4 packed
    // into one record, 20 01 20 02 is one record per value. Protobuf parsers accept either form,
    // and the event has to be the same.
    for (const char* versions : {"22 02 01 02", "20 01 20 02"}) {
        const std::string payload = lengthDelimited(1, "version") + lengthDelimited(2, "Please update") +
                                    varintRecord(3, 1) + fromHex(versions);
        const ServerEvent event =
            ProtocolCodec::decode(toQByteArray(frameWithPayload(17, payload)), 65536).event;
        EXPECT_EQ(event, ServerEvent::failure(ProtocolFailure("version", "Please update", true, {1, 2}))) << versions;
    }
}

TEST(EventDecoding, contactListGroupsThenContacts)
{
    // Kept as a named fill because the last check below reuses it with one more contact. The
    // second contact leaves group, names and flags unset but does set a presence, without which it
    // would be refused.
    const Fill list = [](wire::Envelope& e) {
        wire::ContactListEvent* event = e.mutable_contact_list_event();
        wire::ContactGroup* group = event->add_groups();
        group->set_group_id("g1");
        group->set_name("Friends");
        group->set_sort_order(-5);
        wire::Contact* grouped = event->add_contacts();
        grouped->set_uin(100002);
        grouped->set_display_name("Ann");
        grouped->set_local_alias("Annie");
        grouped->set_presence(wire::PRESENCE_STATUS_FREE_FOR_CHAT);
        grouped->set_group_id("g1");
        grouped->set_birthday_today(true);
        grouped->set_mobile_online(true);
        wire::Contact* ungrouped = event->add_contacts();
        ungrouped->set_uin(100003);
        ungrouped->set_presence(wire::PRESENCE_STATUS_OFFLINE);
    };
    // An empty group id becomes nullopt, meaning no group, while empty names stay empty texts. The
    // sort order may be negative.
    EXPECT_EQ(eventOf(list),
              ServerEvent::contacts({{"g1", "Friends", -5}},
                                    {{100002, "Ann", "Annie", QString("g1"), PresenceStatus::freeForChat, true, true, 0},
                                     {100003, "", "", std::nullopt, PresenceStatus::offline, false, false, 0}}));

    // The reserved status text (field 5 of a contact) is ignored.
    const std::string contact = varintRecord(1, 100002) + varintRecord(4, 2) + lengthDelimited(5, "busy");
    EXPECT_EQ(ProtocolCodec::decode(toQByteArray(frameWithPayload(22, lengthDelimited(1, contact))), 65536).event,
              ServerEvent::contacts({}, {{100002, "", "", std::nullopt, PresenceStatus::online, false, false, 0}}));

    // One contact without a presence fails the whole list.
    EXPECT_EQ(failureOf([&](wire::Envelope& e) {
                  // The list is valid up to here, as the first check showed, so the added contact
                  // alone causes the failure. Its unset presence reads as 0.
                  list(e);
                  e.mutable_contact_list_event()->add_contacts()->set_uin(100004);
              }),
              ProtocolCodecError::invalidPresence(0));
}

TEST(EventDecoding, contactsKeepTheGroupIDTheyName)
{
    // Contacts share the text of the listed group they name; ids that are prefixes of one
    // another, listed out of order, one no group has, and one that is not ASCII.
    const std::vector<std::string> groupIDs = {"g3", "g10", "g1", "g\xC3\xA9"};
    // g2, g and g100 name no listed group: one is simply missing, one is a prefix of the listed
    // ids and one extends g10. A lookup that compares too few characters would give such a contact
    // another group's text.
    const std::vector<std::string> contactGroupIDs = {"g1", "g10", "g3", "g2", "g\xC3\xA9", "g", "g100"};
    const Fill list = [&](wire::Envelope& e) {
        wire::ContactListEvent* event = e.mutable_contact_list_event();
        for (const std::string& id : groupIDs) {
            wire::ContactGroup* group = event->add_groups();
            group->set_group_id(id);
            group->set_name("Group " + id);
        }
        // The position goes into the contact number, and both loops run over the same list, so
        // decoded contact number at can be matched with its id by index.
        for (std::size_t at = 0; at < contactGroupIDs.size(); ++at) {
            wire::Contact* contact = event->add_contacts();
            contact->set_uin(100000 + at);
            contact->set_presence(wire::PRESENCE_STATUS_ONLINE);
            contact->set_group_id(contactGroupIDs[at]);
        }
    };
    const ServerEvent event = eventOf(list);
    ASSERT_NE(event.as<ServerEvent::Contacts>(), nullptr);
    const QList<Contact>& contacts = event.as<ServerEvent::Contacts>()->contacts;
    ASSERT_EQ(contacts.size(), qsizetype(contactGroupIDs.size()));
    // Each contact has to show the id it was sent with, whether or not a group has it: an id
    // without a group is kept as text and not turned into nullopt.
    for (std::size_t at = 0; at < contactGroupIDs.size(); ++at)
        EXPECT_EQ(contacts[qsizetype(at)].groupID, QString::fromStdString(contactGroupIDs[at])) << contactGroupIDs[at];
}

TEST(EventDecoding, authorizationEvents)
{
    // The creation time is set on the wire but has no counterpart in the expected request, so it
    // is read and dropped without an error.
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  wire::ContactAuthorizationEvent* request = e.mutable_contact_authorization_event();
                  request->set_authorization_request_id("ar-1");
                  request->set_requester_uin(100002);
                  request->set_requester_display_name("Ann");
                  request->set_message("add me");
                  request->set_created_unix_milliseconds(1700000000000);
              }),
              ServerEvent::authorizationRequest(AuthorizationRequest{"ar-1", 100002, "Ann", "add me"}));
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  wire::ContactAuthorizationResult* result = e.mutable_contact_authorization_result();
                  result->set_authorization_request_id("ar-2");
                  result->set_contact_uin(100003);
                  result->set_contact_display_name("Bo");
                  result->set_accepted(true);
              }),
              ServerEvent::authorizationResult("ar-2", 100003, "Bo", true));
}

TEST(EventDecoding, sessionsKeepOrderAndTheEpoch)
{
    // s2 is sent before s1 and has to stay first. The product text and the unnamed platform 9 do
    // not reach the event, and unlike an unnamed presence the platform does not cause a refusal.
    const ServerEvent event = eventOf([](wire::Envelope& e) {
        wire::SessionInfo* first = e.mutable_session_list_event()->add_sessions();
        first->set_session_id("s2");
        first->set_client_name("Murvale");
        first->set_expires_unix_milliseconds(1700000000000);
        first->set_last_seen_unix_milliseconds(-1);
        first->set_current(true);
        first->set_client_product("p");
        first->set_client_platform(static_cast<wire::ClientPlatform>(9));
        e.mutable_session_list_event()->add_sessions()->set_session_id("s1");
    });
    // Unset times come out as the date for 0, not as absent ones, in contrast to the times of an
    // attachment descriptor. The last seen time of -1 is likewise kept as a date.
    EXPECT_EQ(event, ServerEvent::sessions({{"s2", "Murvale", at(0), at(1700000000000), at(-1), true},
                                            {"s1", "", at(0), at(0), at(0), false}}));
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  e.mutable_session_revoked_event()->set_session_id("s2");
                  e.mutable_session_revoked_event()->set_current(true);
              }),
              ServerEvent::sessionRevoked("s2", true));
}

TEST(EventDecoding, blockListIsASet)
{
    const ServerEvent event = eventOf([](wire::Envelope& e) {
        // 100003 is sent twice and in descending order around 100002. The event holds the two
        // distinct numbers, and the display names are dropped.
        for (const quint64 uin : {100003, 100002, 100003}) {
            wire::BlockedContact* contact = e.mutable_block_list_event()->add_contacts();
            contact->set_uin(uin);
            contact->set_display_name("x");
        }
    });
    EXPECT_EQ(event, ServerEvent::blockList({100002, 100003}));
}

TEST(EventDecoding, directoryPresenceOnlyWhenVisible)
{
    // Adds one result that differs from the others in presence and visibility alone, so what
    // happens to the presence can be put down to those two arguments.
    const auto result = [](wire::Envelope& e, int presence, bool visible) {
        wire::DirectoryResult* r = e.mutable_directory_search_event()->add_results();
        r->set_uin(100002);
        r->set_nickname("nick");
        r->set_first_name("Ann");
        r->set_last_name("Lee");
        r->set_public_email("a@b");
        r->set_presence(static_cast<wire::PresenceStatus>(presence));
        r->set_presence_visible(visible);
    };
    // The hidden result carries presence 99, which has no name. It decodes all the same, with
    // nullopt, so the number is not looked at unless the flag says it is visible.
    EXPECT_EQ(eventOf([&](wire::Envelope& e) {
                  result(e, 99, false);
                  result(e, 3, true);
                  e.mutable_directory_search_event()->set_next_cursor("next");
              }),
              ServerEvent::directory({{100002, "nick", "Ann", "Lee", "a@b", std::nullopt, false},
                                      {100002, "nick", "Ann", "Lee", "a@b", PresenceStatus::away, true}},
                                     "next"));
    // The same 99 marked as visible is judged and refused, and the valid result in front of it is
    // lost with the rest of the event.
    EXPECT_EQ(failureOf([&](wire::Envelope& e) {
                  result(e, 3, true);
                  result(e, 99, true);
              }),
              ProtocolCodecError::invalidPresence(99));
}

TEST(EventDecoding, profilePrivacyKeepsTheLastNamedEntry)
{
    // Passed straight to decodeProfile without an envelope. Six entries leave two: those for
    // fields 0 and 35 and the one with visibility 3 are skipped without an error, field 34 is
    // still accepted, and the two entries for field 3 give a single one.
    wire::ProfileEvent event;
    for (const auto& [field, visibility] :
         {std::pair{3, 2}, std::pair{3, 0}, std::pair{0, 2}, std::pair{35, 1}, std::pair{4, 3}, std::pair{34, 1}}) {
        wire::ProfileFieldPrivacy* entry = event.add_privacy();
        entry->set_field(static_cast<wire::ProfileField>(field));
        entry->set_visibility(static_cast<wire::ProfileVisibility>(visibility));
    }
    event.set_revision(12);
    event.set_own_profile(true);
    const UserProfileDocument document = ProtocolCodec::decodeProfile(event);
    const std::map<ProfileField, ProfileVisibility> expected{
        {ProfileField::firstName, ProfileVisibility::private_},
        {ProfileField::socialFido, ProfileVisibility::contacts}};
    EXPECT_EQ(document.privacy, expected);
    // Without a profile message: the all-default profile with the event's revision and flag.
    EXPECT_EQ(document, (UserProfileDocument{.privacy = expected, .revision = 12, .ownProfile = true}));
}

TEST(EventDecoding, everyWireProfileFieldLandsInItsDocumentValue)
{
    // The helper writes the records of a profile and its counterpart below builds the document
    // they should become. Distinct values per field would reveal two fields exchanged during
    // decoding.
    const std::string profile = test::numberedProfileRecords(100001);
    const ServerEvent event =
        ProtocolCodec::decode(toQByteArray(frameWithPayload(37, lengthDelimited(1, profile) + varintRecord(3, 4))),
                              65536)
            .event;
    // The helper knows the profile itself, while the revision belongs to the surrounding event,
    // where field 3 says 4. It therefore has to be set separately before comparing.
    UserProfileDocument expected = test::numberedProfile(100001);
    expected.revision = 4;
    EXPECT_EQ(event, ServerEvent::profile(expected));
    EXPECT_EQ(ProtocolCodec::decode(toQByteArray(frameWithPayload(39, varintRecord(1, 13))), 65536).event,
              ServerEvent::profileUpdated(13));
}

TEST(EventDecoding, serverPreferences)
{
    // Three different patterns of switches are used in this test, so a switch read from its
    // neighbour's field shows up. The first two also prove that the reply to a query and the
    // result of an update stay different events although they share one preferences message.
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  wire::ServerPreferences* p = e.mutable_server_preferences_event()->mutable_preferences();
                  p->set_require_contact_authorization(true);
                  p->set_hide_presence_outside_contacts(true);
                  p->set_revision(8);
              }),
              ServerEvent::serverPreferences(ServerPrivacy{true, false, true, 8}));
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  wire::ServerPreferences* p = e.mutable_server_preferences_update_result()->mutable_preferences();
                  p->set_accept_messages_only_from_contacts(true);
                  p->set_revision(9);
              }),
              ServerEvent::serverPreferencesUpdated(ServerPrivacy{false, true, false, 9}));
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  e.mutable_server_preferences_event()->mutable_preferences()->set_hide_presence_outside_contacts(true);
              }),
              ServerEvent::serverPreferences(ServerPrivacy{false, false, true, 0}));
}

// Fills a state that passes all checks, as a starting point for tests that then spoil a single
// value. The size 60 is the smallest accepted and 0xFFFFFF the largest colour. The reset flag and
// four of the six colours stay unset and read as false and 0.
void fillState(wire::ConversationAppearanceState* state, quint64 peer)
{
    state->set_peer_uin(peer);
    state->set_revision(3);
    state->set_mutation_id("mut-1");
    wire::ConversationAppearance* a = state->mutable_appearance();
    a->set_preferred_font("Arial");
    a->set_fallback_family("mono");
    a->set_font_size_tenths(60);
    a->set_incoming_text_rgb(0xFFFFFF);
    a->set_composer_background_rgb(0x123456);
}

// The client's form of what fillState writes; both have to change together. The zeros between the
// two colours are the ones fillState leaves unset.
ConversationAppearanceState expectedState(quint64 peer)
{
    return {peer, 3, false, {"Arial", ConversationFontFallback::mono, 60, 0xFFFFFF, 0, 0, 0, 0, 0x123456}, "mut-1"};
}

TEST(EventDecoding, appearancePage)
{
    // The page keeps the order of its states, and the number to continue after is copied beside
    // them.
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  fillState(e.mutable_conversation_appearance_event()->add_states(), 100002);
                  fillState(e.mutable_conversation_appearance_event()->add_states(), 100003);
                  e.mutable_conversation_appearance_event()->set_next_after_peer_uin(100003);
              }),
              ServerEvent::conversationAppearances({expectedState(100002), expectedState(100003)}, 100003));
    EXPECT_EQ(failureOf([](wire::Envelope& e) {
                  fillState(e.mutable_conversation_appearance_event()->add_states(), 100002);
                  // The first state is complete and valid. The second one's family, monospace
                  // instead of mono, is enough to refuse the page, so a caller gets no partial
                  // list.
                  wire::ConversationAppearanceState* bad = e.mutable_conversation_appearance_event()->add_states();
                  fillState(bad, 100003);
                  bad->mutable_appearance()->set_fallback_family("monospace");
              }),
              ProtocolCodecError::invalidConversationAppearance());
}

TEST(EventDecoding, appearanceValidity)
{
    // Each change spoils or varies one aspect of a valid state. Together the rows fix the rules:
    // size 60 to 720 inclusive, colours up to 0xFFFFFF, a font name of 1 to 128 characters, and a
    // family spelled exactly sans, serif or mono. The length counts characters and not bytes: 128
    // times U+00E9 is 256 bytes in UTF-8 and still passes.
    const struct {
        const char* name;
        std::function<void(wire::ConversationAppearanceState*)> change;
        bool valid;
    } cases[] = {
        {"as filled", [](auto*) {}, true},
        {"family sans", [](auto* s) { s->mutable_appearance()->set_fallback_family("sans"); }, true},
        {"family serif", [](auto* s) { s->mutable_appearance()->set_fallback_family("serif"); }, true},
        {"family capitalised", [](auto* s) { s->mutable_appearance()->set_fallback_family("Sans"); }, false},
        {"family empty", [](auto* s) { s->mutable_appearance()->set_fallback_family(""); }, false},
        {"size 59", [](auto* s) { s->mutable_appearance()->set_font_size_tenths(59); }, false},
        {"size 720", [](auto* s) { s->mutable_appearance()->set_font_size_tenths(720); }, true},
        {"size 721", [](auto* s) { s->mutable_appearance()->set_font_size_tenths(721); }, false},
        {"colour 0x1000000", [](auto* s) { s->mutable_appearance()->set_history_background_rgb(0x1000000); }, false},
        {"no font", [](auto* s) { s->mutable_appearance()->set_preferred_font(""); }, false},
        {"font of 128 characters",
         [](auto* s) { s->mutable_appearance()->set_preferred_font(QString(128, QChar(0x00E9)).toStdString()); },
         true},
        {"font of 129 characters", [](auto* s) { s->mutable_appearance()->set_preferred_font(std::string(129, 'a')); },
         false},
        {"reset with an invalid appearance",
         [](auto* s) {
             // A reset does not excuse the appearance sent with it: size 0 is refused just as it
             // would be without the flag.
             s->set_reset(true);
             s->mutable_appearance()->set_font_size_tenths(0);
         },
         false},
        {"no appearance", [](auto* s) { s->clear_appearance(); }, false},
    };
    for (const auto& c : cases) {
        // A new state for each row, so that one change does not carry over into the next.
        wire::ConversationAppearanceState state;
        fillState(&state, 100002);
        c.change(&state);
        if (c.valid) {
            EXPECT_NO_THROW(ProtocolCodec::decodeAppearanceState(state)) << c.name;
        } else {
            try {
                ProtocolCodec::decodeAppearanceState(state);
                ADD_FAILURE() << c.name << " was accepted";
            } catch (const ProtocolCodecError& error) {
                EXPECT_EQ(error, ProtocolCodecError::invalidConversationAppearance()) << c.name;
            }
        }
    }
}

TEST(EventDecoding, appearanceResult)
{
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  fillState(e.mutable_conversation_appearance_result()->mutable_state(), 100002);
                  e.mutable_conversation_appearance_result()->set_conflict(true);
                  e.mutable_conversation_appearance_result()->set_acknowledged_mutation_id("mut-1");
              }),
              ServerEvent::conversationAppearanceResult({expectedState(100002), true, "mut-1"}));
    // A conflict flag and an acknowledged id do not make up for the missing state. It reads as an
    // empty one, which has no valid appearance, so a conflict has to come with the state it refers
    // to.
    EXPECT_EQ(failureOf([](wire::Envelope& e) {
                  e.mutable_conversation_appearance_result()->set_conflict(true);
                  e.mutable_conversation_appearance_result()->set_acknowledged_mutation_id("mut-1");
              }),
              ProtocolCodecError::invalidConversationAppearance());
}

TEST(EventDecoding, attachmentResult)
{
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  wire::AttachmentResult* r = e.mutable_attachment_result();
                  fillDescriptor(r->mutable_descriptor());
                  r->set_next_offset(49152);
                  // The length 2 is needed on both sides of the comparison: the data begins with a
                  // zero byte, and a text literal taken without a length would be empty.
                  r->set_data(std::string("\x00\xFF", 2));
                  r->set_message_id("srv-1");
                  r->set_client_message_id("loc-1");
              }),
              ServerEvent::attachmentResult(
                  {filledDescriptor, 49152, QByteArray("\x00\xFF", 2), "srv-1", "loc-1", false}));
    EXPECT_EQ(eventOf([](wire::Envelope& e) {
                  wire::AttachmentResult* r = e.mutable_attachment_result();
                  fillDescriptor(r->mutable_descriptor());
                  r->set_cancelled(true);
              }),
              ServerEvent::attachmentResult({filledDescriptor, 0, {}, "", "", true}));
    // Even a cancellation has to name its attachment. Without a descriptor the kind reads as 0 and
    // the result is refused for that reason.
    EXPECT_EQ(failureOf([](wire::Envelope& e) { e.mutable_attachment_result()->set_cancelled(true); }),
              ProtocolCodecError::invalidAttachmentKind(0));
}

TEST(EventDecoding, appearanceAndDescriptorReadBackWhatTheEncoderWrites)
{
    // Every field holds a value of its own, so two fields swapped on the reading side show
    // (the writing side is pinned byte by byte in the command encoding tests).
    for (const ConversationFontFallback family : allConversationFontFallbacks()) {
        // Both values of reset are combined with each font family, and the appearance stays valid
        // throughout, since decoding checks it in a reset as well.
        for (const bool reset : {false, true}) {
            const ConversationAppearanceState state{
                100002, 7, reset,
                {"Liberation Sans", family, 130, 0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112},
                "mut-7"};
            EXPECT_EQ(ProtocolCodec::decodeAppearanceState(ProtocolCodec::encodeAppearanceState(state)), state)
                << rawValue(family).toStdString() << " reset " << reset;
        }
    }
    for (const AttachmentKind kind : {AttachmentKind::file, AttachmentKind::image, AttachmentKind::voice}) {
        // The two times differ by one millisecond, enough to expose an exchange or a rounding to
        // seconds.
        const AttachmentDescriptor timed{"att-7", kind, "v.m4a", "audio/mp4", 4096, QByteArray(32, '\x5A'),
                                         2500, at(1700000000000), at(1700000000001), true};
        // The counterpart with both times absent: the encoder has to write them so that they read
        // back as nullopt, which on the wire means zero. Empty media type and digest have to
        // survive the way out and back too.
        const AttachmentDescriptor untimed{"att-8", kind, "a.bin", "", 1, {}, 0, std::nullopt, std::nullopt, false};
        for (const AttachmentDescriptor& descriptor : {timed, untimed})
            EXPECT_EQ(ProtocolCodec::decodeAttachmentDescriptor(ProtocolCodec::encodeAttachmentDescriptor(descriptor)),
                      descriptor)
                << descriptor.id.toStdString();
    }
}

} // namespace
} // namespace zav
