// Frames in and out: the limits, the order of the checks, what the runtime refuses, what
// it keeps without understanding, and the client hello inspection.

#include "protocol/codec/ProtocolCodec.h"
#include "protocol/codec/ProtocolCodecWire.h"
#include "tests/protocol/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>
#include <unistd.h>

namespace zav {
namespace {

using test::fromHex;
using test::frameWithPayload;
using test::lengthDelimited;
using test::toHex;
using test::toQByteArray;
using test::toStdString;
using test::varint;
using test::varintRecord;

// The default maximum handed to decode in these tests. inspectClientHello takes no maximum, and
// the inspection tests below show it refusing frames above this same number.
constexpr qint64 limit = 65536;

// Takes raw bytes, not hex digits: a case written in hex has to pass through fromHex first. The
// view carries the length of the string, so a zero byte inside a frame does not end it here.
QByteArray bytes(std::string_view hexOrRaw)
{
    return toQByteArray(hexOrRaw);
}

// Runs decode on a frame that must be refused and hands back a copy of the exception, so the
// caller can compare its case and numbers. An exception of another type is not caught here and
// fails the calling test, which is how a wrong kind of refusal shows up.
template <typename Error>
Error decodeFailure(const QByteArray& frame, qint64 maximum = limit)
{
    try {
        ProtocolCodec::decode(frame, maximum);
    } catch (const Error& error) {
        return error;
    }
    // The excerpt stops at 40 bytes, so a frame of thousands of bytes does not flood the message.
    ADD_FAILURE() << "expected the frame " << toHex(toStdString(frame).substr(0, 40)) << " to be refused";
    // There is no Error to return at this point, so the helper leaves by throwing. This ends the
    // calling test, and in a test that loops over cases the remaining ones are not run.
    throw std::logic_error("no failure");
}

// Payload field 12 with the value 5 in its field 1. It carries none of the optional header values,
// so it also serves as the frame in which anything left over from an earlier one would show.
const std::string heartbeatFrame = frameWithPayload(12, varintRecord(1, 5));

TEST(EnvelopeDecoding, frameOverTheLimitIsRefusedBeforeParsing)
{
    // Not an envelope at all: only the size check can speak.
    const QByteArray garbage(11, '\xFF');
    EXPECT_EQ(decodeFailure<ProtocolCodecError>(garbage, 10), ProtocolCodecError::frameTooLarge(11, 10));

    const QByteArray frame = bytes(heartbeatFrame);
    // The limit is inclusive: a frame exactly as long as the maximum decodes, and a maximum one
    // byte smaller refuses it. The error reports the actual size first and the maximum second.
    EXPECT_NO_THROW(ProtocolCodec::decode(frame, frame.size()));
    EXPECT_EQ(decodeFailure<ProtocolCodecError>(frame, frame.size() - 1),
              ProtocolCodecError::frameTooLarge(frame.size(), frame.size() - 1));
}

TEST(EnvelopeDecoding, checksVersionBeforePayload)
{
    struct Case {
        const char* name;
        std::string frame;
        ProtocolCodecError error;
    };
    // An absent version reads as 0, so the empty frame fails on its version and not on its missing
    // payload. Tag 7A is 15 << 3 | 2, a payload the client does not accept; with version 2 the
    // version error still wins, and with version 1 the payload error appears. A0 04 is field 68
    // and 30 is field 6, both as varints, and neither counts as a payload.
    const Case cases[] = {
        {"empty frame", "", ProtocolCodecError::unsupportedProtocol()},
        {"version only", fromHex("08 01"), ProtocolCodecError::missingPayload()},
        {"version 2 with a client payload", fromHex("08 02 7A 00"), ProtocolCodecError::unsupportedProtocol()},
        {"version 0 with a server payload", fromHex("62 00"), ProtocolCodecError::unsupportedProtocol()},
        {"version 1 with a client payload", fromHex("08 01 7A 00"), ProtocolCodecError::unexpectedClientPayload()},
        {"version 1, only field 68", fromHex("08 01 A0 04 01"), ProtocolCodecError::missingPayload()},
        {"version 1, only field 6", fromHex("08 01 30 09"), ProtocolCodecError::missingPayload()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<ProtocolCodecError>(bytes(c.frame)), c.error) << c.name;
}

TEST(EnvelopeDecoding, versionKeepsTheLowThirtyTwoBits)
{
    // 0x100000001 is 2^32 + 1. A 32-bit protobuf field keeps the low half of a longer varint, here
    // 1, so the version check passes. The empty heartbeat then reads as time 0.
    const std::string frame = varintRecord(1, 0x100000001ull) + lengthDelimited(12, "");
    EXPECT_EQ(ProtocolCodec::decode(bytes(frame), limit).event, ServerEvent::heartbeat(ProtocolCodec::date(0)));
}

TEST(EnvelopeDecoding, copiesEveryHeaderValue)
{
    // Fields 2 to 5 each hold a value of their own, so two header values swapped by the decoder
    // would break the comparison. The version in field 1 is checked but is not part of the result.
    const std::string frame = varintRecord(1, 1) + lengthDelimited(2, "req-1") + lengthDelimited(3, "ev-9") +
                              lengthDelimited(4, "key") + varintRecord(5, 42) + lengthDelimited(12, varintRecord(1, 5));
    const InboundEnvelope envelope = ProtocolCodec::decode(bytes(frame), limit);
    EXPECT_EQ(envelope, (InboundEnvelope{ServerEvent::heartbeat(ProtocolCodec::date(5)), "req-1", "ev-9", "key", 42}));

    // Absent header values come out as empty texts and 0, not as a failure: version and payload
    // alone make a complete frame.
    const InboundEnvelope bare = ProtocolCodec::decode(bytes(heartbeatFrame), limit);
    EXPECT_EQ(bare, (InboundEnvelope{ServerEvent::heartbeat(ProtocolCodec::date(5)), "", "", "", 0}));
}

TEST(EnvelopeDecoding, undeclaredFieldsAreHarmlessAndKept)
{
    // Field 7 in the header area and field 9 inside the heartbeat.
    const std::string frame = fromHex("38 07") + varintRecord(1, 1) +
                              lengthDelimited(12, varintRecord(1, 5) + varintRecord(9, 1)) + fromHex("A0 04 01");
    EXPECT_EQ(ProtocolCodec::decode(bytes(frame), limit).event, ServerEvent::heartbeat(ProtocolCodec::date(5)));

    // Declared fields first, then the retained records in the order received.
    const auto envelope = ProtocolCodec::parseEnvelope(bytes(frame));
    // The output is not the input byte for byte: 38 07 stood first in the frame and now follows
    // the declared fields, ahead of A0 04 01. The unknown record inside the heartbeat stays inside
    // it, so retained bytes are kept per message and not gathered at the end of the envelope.
    EXPECT_EQ(toHex(toStdString(ProtocolCodec::wireBytes(envelope))),
              toHex(varintRecord(1, 1) + lengthDelimited(12, varintRecord(1, 5) + varintRecord(9, 1)) +
                    fromHex("38 07 A0 04 01")));
}

TEST(EnvelopeDecoding, unnamedEnumerationNumbersSurviveTheRuntime)
{
    // The runtime keeps presence 9 and re-encodes it; the codec is the one that refuses it.
    const std::string payload = varintRecord(1, 100001) + varintRecord(2, 9);
    // The records are in ascending field order with nothing undeclared among them, so encoding the
    // parsed envelope can give back exactly these bytes.
    const QByteArray frame = bytes(frameWithPayload(14, payload));
    EXPECT_EQ(toHex(toStdString(ProtocolCodec::wireBytes(ProtocolCodec::parseEnvelope(frame)))),
              toHex(toStdString(frame)));
    // The refusal carries the number received, which tells a status of 9 apart from a missing one,
    // reported as 0.
    EXPECT_EQ(decodeFailure<ProtocolCodecError>(frame), ProtocolCodecError::invalidPresence(9));
}

// Builds groups nested one in another: first all the start tags (wire type 3), then as many end
// tags (wire type 4). Field 100 gives 100 << 3 | 3 = 803, written A3 06, and 804, written A4 06,
// to close it. All levels use one field number, so the end tags match without reversing anything;
// a depth of 0 gives an empty string.
std::string nestedGroups(int fieldNumber, int depth)
{
    std::string bytes;
    // The number is widened to 64 bits before the shift because varint records are built from
    // unsigned values and the shift should not happen in int.
    for (int i = 0; i < depth; ++i)
        bytes += varint(static_cast<std::uint64_t>(fieldNumber) << 3 | 3);
    for (int i = 0; i < depth; ++i)
        bytes += varint(static_cast<std::uint64_t>(fieldNumber) << 3 | 4);
    return bytes;
}

TEST(EnvelopeDecoding, runtimeRefusesMalformedFrames)
{
    struct Case {
        const char* name;
        std::string frame;
    };
    // Tags used here: 0C, 0E and 0F are field 1 with wire types 4, 6 and 7; 33 opens a group of
    // field 6 and 3C closes one of field 7. A varint has at most ten bytes, so a continuation bit
    // on the tenth is an error. A payload is itself one level of nesting, so 100 groups inside it
    // reach 101, the same depth as 101 groups directly in the envelope.
    const Case cases[] = {
        {"truncated varint", fromHex("08")},
        {"truncated varint in payload", frameWithPayload(12, fromHex("08 FF"))},
        {"length beyond the frame", fromHex("08 01 62 05 08")},
        {"length beyond the frame in a header text", fromHex("08 01 12 7F 61")},
        {"ten-byte varint with an eleventh", fromHex("08 FF FF FF FF FF FF FF FF FF FF 01")},
        {"zero tag", fromHex("08 01 00")},
        {"stray end of group", fromHex("08 01 0C")},
        {"wire type 6", fromHex("08 01 0E")},
        {"wire type 7", fromHex("08 01 62 02 0F 00")},
        {"unterminated group", fromHex("08 01 33 08 01")},
        {"mismatched end of group", fromHex("08 01 33 3C")},
        {"invalid UTF-8 in the idempotency key", fromHex("08 01 22 02 FF FE 62 00")},
        {"invalid UTF-8 in a nested text", frameWithPayload(16, lengthDelimited(5, "\xC3"))},
        {"overlong encoding", frameWithPayload(16, lengthDelimited(5, "\xC0\x80"))},
        {"encoded surrogate", frameWithPayload(17, lengthDelimited(2, "\xED\xA0\x80"))},
        {"beyond U+10FFFF", frameWithPayload(17, lengthDelimited(1, "\xF4\x90\x80\x80"))},
        {"invalid UTF-8 in a deeply nested text",
         frameWithPayload(59, lengthDelimited(1, lengthDelimited(4, lengthDelimited(1, "\xFF"))))},
        {"invalid UTF-8 in a payload the client refuses anyway", frameWithPayload(15, lengthDelimited(3, "\xFF"))},
        {"101 nested groups", varintRecord(1, 1) + nestedGroups(100, 101)},
        {"100 groups inside a payload", frameWithPayload(16, nestedGroups(20, 100))},
    };
    for (const Case& c : cases) {
        try {
            ProtocolCodec::decode(bytes(c.frame), limit);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const WireDecodingError& error) {
            // A ProtocolCodecError would mean the runtime had accepted the bytes and a later check
            // refused them. It lands in the handler below and is reported as a failure, so each
            // case proves that parsing itself stopped.
            EXPECT_EQ(error.errorCase(), WireDecodingError::Case::malformedMessage) << c.name;
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.name << " failed with " << error.what();
        }
    }
}

TEST(EnvelopeDecoding, nestingUpToOneHundredIsAccepted)
{
    // 100 levels below the envelope pass; the frame then has no payload.
    EXPECT_EQ(decodeFailure<ProtocolCodecError>(bytes(varintRecord(1, 1) + nestedGroups(100, 100))),
              ProtocolCodecError::missingPayload());
    // The message event is one level, so 99 groups inside it make 100.
    const InboundEnvelope envelope =
        ProtocolCodec::decode(bytes(frameWithPayload(16, lengthDelimited(5, "hi") + nestedGroups(20, 99))), limit);
    // as() gives a null pointer when the event is of another kind, so the test has to stop here
    // before the text is read through it.
    ASSERT_NE(envelope.event.as<ServerEvent::Message>(), nullptr);
    EXPECT_EQ(envelope.event.as<ServerEvent::Message>()->message.text, "hi");
}

TEST(EnvelopeDecoding, validTextsAreAccepted)
{
    // Characters of four, two and three UTF-8 bytes with ASCII between them, so each multi-byte
    // length is exercised once in a text that has to be accepted.
    const std::string text = "\xF0\x9F\x98\x80 caf\xC3\xA9 \xE2\x82\xAC";
    // The explicit length of 3 keeps the zero byte and the b after it; built from the bare
    // literal, the string would end after the a. The expected text is put together from single
    // characters for the same reason.
    const std::string withNul("a\0b", 3);
    const InboundEnvelope envelope =
        ProtocolCodec::decode(bytes(frameWithPayload(16, lengthDelimited(5, text + withNul))), limit);
    EXPECT_EQ(envelope.event.as<ServerEvent::Message>()->message.text,
              QString::fromUtf8(text.data(), qsizetype(text.size())) + QString(QChar(u'a')) + QChar(u'\0') +
                  QChar(u'b'));
}

TEST(EnvelopeDecoding, textsOfEveryLengthAndMixReadAsTheirUtf8)
{
    // ASCII is widened in blocks of 16 and 8 bytes, then byte by byte: lengths around those
    // steps, and a non-ASCII character in a block, in the 8-byte step and in the tail.
    std::vector<std::string> texts;
    // The decimal digits lengthen the text: 7 gives 8 bytes, 15 gives 17 and 100 gives 103. They
    // also end it in something other than a, so a tail that is dropped or read from the wrong
    // place changes the result.
    for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 100})
        texts.push_back(std::string(length, 'a') + std::to_string(length));
    // Each text is 28 bytes long: at + 2 + (26 - at). Split into 16, 8 and 4, position 15 puts the
    // two bytes of the character on either side of the first border, 16 and 20 fall in the 8-byte
    // step, and 24 and 26 in the tail.
    for (const std::size_t at : {0, 5, 15, 16, 20, 24, 26})
        texts.push_back(std::string(at, 'x') + "\xC3\xA9" + std::string(26 - at, 'y'));
    // 0x7F is the highest ASCII value, with all bits set but the top one, so a test for non-ASCII
    // bytes that looks at more than the top bit fails on it. 40 bytes cover two blocks of 16 and
    // one of 8.
    texts.push_back(std::string(40, '\x7F'));
    for (const std::string& text : texts) {
        const InboundEnvelope envelope =
            ProtocolCodec::decode(bytes(frameWithPayload(16, lengthDelimited(5, text))), limit);
        ASSERT_NE(envelope.event.as<ServerEvent::Message>(), nullptr);
        EXPECT_EQ(envelope.event.as<ServerEvent::Message>()->message.text,
                  QString::fromUtf8(text.data(), qsizetype(text.size())))
            << text;
    }
}

TEST(EnvelopeDecoding, nothingOfAFrameCarriesOverToTheNext)
{
    // Short and long frames, each after a full one and after a refused one: the parsed form
    // a thread keeps between frames must start empty every time.
    const std::string full = varintRecord(1, 1) + lengthDelimited(2, "req-1") + lengthDelimited(3, "ev-9") +
                             lengthDelimited(4, "key") + varintRecord(5, 42) +
                             lengthDelimited(16, lengthDelimited(1, "srv-1") + lengthDelimited(5, "hello"));
    const std::string padding(400, 'p');
    // Payload field 16 occurs twice, and protobuf merges the two records: the text becomes the
    // padding, while the message id still comes from the first one. The end of this test checks
    // both.
    const std::string longFull = full + lengthDelimited(16, lengthDelimited(5, padding));
    // The invalid key comes after the version and the event id, so the refusal happens when part
    // of the envelope has already been filled in.
    const std::string refused = varintRecord(1, 1) + lengthDelimited(3, "ev-x") + fromHex("22 02 FF FE");
    // These two frames lack exactly what a leftover would supply: a version kept from the frame
    // before would let the first through, and a kept payload would let the second through.
    const std::string versionless = lengthDelimited(3, "ev-y") + lengthDelimited(12, varintRecord(1, 5));
    const std::string payloadless = varintRecord(1, 1) + lengthDelimited(3, "ev-z");
    // The padding sits in field 9 of the heartbeat, which is not declared there. The frame grows
    // by more than 400 bytes, yet its event equals that of the short heartbeat.
    const std::string longHeartbeat = varintRecord(1, 1) + lengthDelimited(12, varintRecord(1, 5) +
                                                                                   lengthDelimited(9, padding));
    for (const std::string* before : {&full, &longFull, &refused}) {
        // Failures inside the loop are reported with the size of the preceding frame, which
        // identifies the round.
        SCOPED_TRACE(before->size());
        // The refused frame throws here, and that is intended: what matters is the state it leaves
        // for the decode that follows.
        try {
            ProtocolCodec::decode(bytes(*before), limit);
        } catch (const WireDecodingError&) {
        }
        EXPECT_EQ(ProtocolCodec::decode(bytes(heartbeatFrame), limit),
                  (InboundEnvelope{ServerEvent::heartbeat(ProtocolCodec::date(5)), "", "", "", 0}));
        // An accepted frame is needed before this check, so the round with the refused frame uses
        // a full one instead. Each check is preceded by its own filling decode, since the
        // heartbeat decoded in between would otherwise have emptied what is being looked for.
        ProtocolCodec::decode(bytes(*before == refused ? full : *before), limit);
        EXPECT_EQ(ProtocolCodec::decode(bytes(longHeartbeat), limit),
                  (InboundEnvelope{ServerEvent::heartbeat(ProtocolCodec::date(5)), "", "", "", 0}));
        ProtocolCodec::decode(bytes(*before == refused ? longFull : *before), limit);
        EXPECT_EQ(decodeFailure<ProtocolCodecError>(bytes(versionless)), ProtocolCodecError::unsupportedProtocol());
        ProtocolCodec::decode(bytes(*before == refused ? full : *before), limit);
        EXPECT_EQ(decodeFailure<ProtocolCodecError>(bytes(payloadless)), ProtocolCodecError::missingPayload());
    }
    const InboundEnvelope message = ProtocolCodec::decode(bytes(longFull), limit);
    ASSERT_NE(message.event.as<ServerEvent::Message>(), nullptr);
    EXPECT_EQ(message.event.as<ServerEvent::Message>()->message.text, QString::fromStdString(padding));
    EXPECT_EQ(message.event.as<ServerEvent::Message>()->message.messageID, "srv-1");
}

// What decoding a frame gives: its envelope, or the failure's type and description.
using Outcome = std::variant<std::string, InboundEnvelope>;

Outcome outcomeOf(const std::string& frame)
{
    // A limit the server raised, so that longer frames are decoded too.
    constexpr qint64 raisedLimit = 1 << 20;
    // Success and failure both become a value, so the loops below can compare them with one ==.
    // typeid on the caught reference gives the dynamic type, which keeps two errors apart even
    // when their descriptions agree.
    try {
        return ProtocolCodec::decode(bytes(frame), raisedLimit);
    } catch (const std::exception& error) {
        return std::string(typeid(error).name()) + ": " + error.what();
    }
}

// The same on a thread of its own, which has decoded nothing before.
Outcome freshOutcomeOf(const std::string& frame)
{
    Outcome outcome;
    // The lambda writes to a local variable by reference. This works because join runs in the same
    // statement, so the thread has ended before outcome is read or goes out of scope.
    std::thread([&] { outcome = outcomeOf(frame); }).join();
    return outcome;
}

TEST(EnvelopeDecoding, aFrameDecodesAloneAsAfterAnyOther)
{
    // Short frames are parsed into messages kept per payload kind and emptied after each
    // frame: every frame must decode after every other (the same kind, another kind, a
    // refused one) as it does on a thread that has decoded nothing yet.
    const std::string header = varintRecord(1, 1);
    const std::string attachment = lengthDelimited(8, lengthDelimited(1, "att-1") + varintRecord(2, 1));
    const std::string card = lengthDelimited(7, varintRecord(1, 5) + lengthDelimited(2, "Bob"));
    // The checks at the end of this test pick outcomes by position, so a new frame belongs at the
    // end of the list, or their indices must follow. The frame cut short keeps 8 bytes: 08 01, the
    // tag 82 01, the length 07, then 0A 05 and one letter of the five announced.
    const std::vector<std::pair<const char*, std::string>> frames = {
        {"message with attachment and card",
         frameWithPayload(16, lengthDelimited(1, "srv-1") + lengthDelimited(5, "hi") + card + attachment)},
        {"bare message", frameWithPayload(16, lengthDelimited(1, "srv-2"))},
        {"message given in two records",
         header + lengthDelimited(16, lengthDelimited(1, "a")) + lengthDelimited(16, lengthDelimited(5, "b"))},
        {"profile", frameWithPayload(37, lengthDelimited(1, varintRecord(1, 7) + lengthDelimited(3, "nick")) +
                                             lengthDelimited(2, varintRecord(1, 3) + varintRecord(2, 1)) +
                                             varintRecord(3, 9) + varintRecord(4, 1))},
        {"profile event without a profile", frameWithPayload(37, varintRecord(3, 2))},
        {"block list", frameWithPayload(35, lengthDelimited(1, varintRecord(1, 300)) +
                                                lengthDelimited(1, varintRecord(1, 301)))},
        {"heartbeat with every header value", header + lengthDelimited(2, "req") + lengthDelimited(3, "ev") +
                                                  lengthDelimited(4, "key") + varintRecord(5, 3) +
                                                  lengthDelimited(12, varintRecord(1, 5))},
        {"message, then heartbeat",
         header + lengthDelimited(16, lengthDelimited(1, "srv-3")) + lengthDelimited(12, varintRecord(1, 6))},
        {"heartbeat, then message",
         header + lengthDelimited(12, varintRecord(1, 6)) + lengthDelimited(16, lengthDelimited(1, "srv-3"))},
        {"message number as a varint only", header + varintRecord(16, 5)},
        {"message, then its number as a varint",
         frameWithPayload(16, lengthDelimited(1, "srv-4")) + varintRecord(16, 5)},
        {"group before the message", header + fromHex("33 34") + lengthDelimited(16, lengthDelimited(1, "srv-5"))},
        {"long message", frameWithPayload(16, lengthDelimited(5, std::string(5000, 'x')))},
        {"invalid text in a message", frameWithPayload(16, lengthDelimited(1, "srv-6") + lengthDelimited(5, "\xC3"))},
        {"message cut short", frameWithPayload(16, lengthDelimited(1, "srv-7")).substr(0, 8)},
        {"unknown attachment kind", frameWithPayload(16, lengthDelimited(1, "srv-8") +
                                                             lengthDelimited(8, varintRecord(2, 99)))},
        {"unknown presence", frameWithPayload(14, varintRecord(1, 9) + varintRecord(2, 99))},
        {"the client's own request", frameWithPayload(15, lengthDelimited(3, "text"))},
        {"no payload", header + lengthDelimited(3, "ev")},
        {"profile with every text", frameWithPayload(37, lengthDelimited(1, test::numberedProfileRecords(8)))},
        {"message over the starting frame limit", frameWithPayload(16, lengthDelimited(5, std::string(70000, 'y')))},
    };
    // All reference outcomes are collected before the pairs are run, each on a thread of its own,
    // so none depends on what this thread has decoded.
    std::vector<Outcome> alone;
    for (const auto& [name, frame] : frames)
        alone.push_back(freshOutcomeOf(frame));
    for (const auto& [beforeName, before] : frames) {
        for (std::size_t at = 0; at < frames.size(); ++at) {
            // The result is dropped on purpose; the call is there to leave its traces on this
            // thread. With 21 frames this makes 441 ordered pairs, including each frame after
            // itself.
            outcomeOf(before);
            EXPECT_TRUE(outcomeOf(frames[at].second) == alone[at]) << frames[at].first << " after " << beforeName;
        }
    }
    // The outcomes themselves, where a kept message could show through.
    EXPECT_EQ(std::get<InboundEnvelope>(alone[4]).event.as<ServerEvent::Profile>()->document(),
              (UserProfileDocument{.revision = 2}));
    // These values come from fresh threads. Since the loop has shown that decoding after any other
    // listed frame gives the same outcome, they hold there too.
    EXPECT_FALSE(std::get<InboundEnvelope>(alone[1]).event.as<ServerEvent::Message>()->message.attachment);
    // The second record of field 16 is merged into the first, so its text is present although the
    // first record had none.
    EXPECT_EQ(std::get<InboundEnvelope>(alone[2]).event.as<ServerEvent::Message>()->message.text, "b");
    // When two different payloads occur in one frame, the later one wins: here the message
    // replaces the heartbeat before it.
    EXPECT_EQ(std::get<InboundEnvelope>(alone[8]).event.kind(), ServerEvent::Case::message);
    // Field 16 as a varint has the wrong wire type for a message and is kept as an unknown record.
    // It does not disturb the message read before it, and on its own it leaves the frame without a
    // payload, hence the equality of outcomes 9 and 18 below.
    EXPECT_EQ(std::get<InboundEnvelope>(alone[10]).event.as<ServerEvent::Message>()->message.messageID, "srv-4");
    EXPECT_EQ(std::get<InboundEnvelope>(alone[11]).event.as<ServerEvent::Message>()->message.messageID, "srv-5");
    EXPECT_EQ(std::get<std::string>(alone[9]), std::get<std::string>(alone[18]));
    EXPECT_EQ(std::get<InboundEnvelope>(alone[19]).event.as<ServerEvent::Profile>()->document(),
              test::numberedProfile(8));
}

// Captures what the process writes to its standard error while the body runs.
std::string standardErrorOf(const std::function<void()>& body)
{
    QTemporaryFile capture;
    if (!capture.open())
        throw std::runtime_error("no temporary file");
    // Anything still buffered belongs to the time before the body. Flushed now, it goes to the
    // real standard error and not into the capture.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, because the dup2 below takes over its
    // number.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    body();
    // This flush has to come before the descriptor is put back, or buffered output of the body
    // would miss the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // A second handle opened by name starts reading at the beginning, while the capturing one
    // stands behind what was written. The temporary file still exists, since capture lives until
    // the function returns.
    QFile written(capture.fileName());
    written.open(QIODevice::ReadOnly);
    return written.readAll().toStdString();
}

TEST(EnvelopeDecoding, refusingInvalidTextWritesNoLog)
{
    const QByteArray frame = bytes(fromHex("08 01 22 02 FF FE 62 00"));
    const std::string written = standardErrorOf([&] {
        // Both entry points parse the same bytes with an invalid idempotency key. The exception is
        // expected in each, and it must be the sole sign of the refusal.
        EXPECT_THROW(ProtocolCodec::decode(frame, limit), WireDecodingError);
        EXPECT_THROW(ProtocolCodec::inspectClientHello(frame), WireDecodingError);
    });
    EXPECT_EQ(written, "");
}

TEST(EnvelopeDecoding, errorDescriptionsNameTheCase)
{
    // The descriptions are compared as exact text: two numbers are labelled, a single one stands
    // bare in the parentheses, and a case without numbers is just its name.
    EXPECT_STREQ(ProtocolCodecError::frameTooLarge(65537, 65536).what(),
                 "frameTooLarge(actual: 65537, maximum: 65536)");
    EXPECT_STREQ(ProtocolCodecError::invalidPresence(-1).what(), "invalidPresence(-1)");
    EXPECT_STREQ(ProtocolCodecError::missingPayload().what(), "missingPayload");
    EXPECT_STREQ(WireDecodingError::malformedMessage().what(), "malformedMessage");
}

TEST(ProtocolCodecErrorTest, comparesCaseAndPayload)
{
    EXPECT_EQ(ProtocolCodecError::frameTooLarge(1, 2), ProtocolCodecError::frameTooLarge(1, 2));
    // The two frameTooLarge comparisons change one number at a time, so equality that overlooks
    // either of them is caught. Further down, the same number 3 under two different cases must
    // also differ.
    EXPECT_FALSE(ProtocolCodecError::frameTooLarge(1, 2) == ProtocolCodecError::frameTooLarge(1, 3));
    EXPECT_FALSE(ProtocolCodecError::frameTooLarge(1, 2) == ProtocolCodecError::frameTooLarge(2, 2));
    EXPECT_FALSE(ProtocolCodecError::missingPayload() == ProtocolCodecError::unsupportedProtocol());
    EXPECT_FALSE(ProtocolCodecError::invalidPresence(3) == ProtocolCodecError::invalidAcknowledgement(3));
    EXPECT_FALSE(ProtocolCodecError::invalidPresence(3) == ProtocolCodecError::invalidPresence(4));
    EXPECT_EQ(ProtocolCodecError::invalidAttachmentKind(0).wireNumber(), 0);
}

// Wraps the hello in payload field 10, tag 52. A caller can replace the whole header, which allows
// a version other than 1 or extra header values in front of the payload.
std::string clientHelloFrame(std::string helloPayload, std::string header = fromHex("08 01"))
{
    return header + lengthDelimited(10, helloPayload);
}

TEST(ClientHelloInspection, readsWhatTheHelloAnnouncesWithoutTheToken)
{
    // Built by the codec itself, then read back.
    const QByteArray frame = ProtocolCodec::encode(OutboundEnvelope{
        ClientCommand::hello(ClientHelloPayload{"secret-token", "Murvale", "1.0", AppleClientPlatform::ios, "auth",
                                                "route"}),
        "req", {}, 1});
    const ClientHelloInspection inspection = ProtocolCodec::inspectClientHello(frame);
    // The payload built above names no protocol versions or capabilities; the encoder adds the 1,
    // the 1 and the list. Platform ios travels as 3, and the last text is empty because no event
    // id was given. The token has no place in the result.
    EXPECT_EQ(inspection, (ClientHelloInspection{3, "Murvale", "1.0", "auth", "route", 1, 1, {1, 3, 4, 5, 6, 9, 10}, ""}));
}

TEST(ClientHelloInspection, keepsUnnamedNumbersAndIgnoresTheHeader)
{
    // Platform 9, capabilities 42, 1, 42 (packed) and 7 (unpacked), version 0 envelope.
    const std::string hello = lengthDelimited(1, "tok") + lengthDelimited(4, "ev-5") + varintRecord(5, 9) +
                              fromHex("42 03 2A 01 2A") + varintRecord(8, 7) + varintRecord(9, 2) +
                              varintRecord(10, 3) + fromHex("5A 01 05");
    // The packed bytes 2A 01 2A and the separate record 7 end up in one set, so the repeated 42
    // appears once. Version 0 would stop decode, but the inspection accepts it, and the absent
    // texts come out empty.
    const ClientHelloInspection inspection =
        ProtocolCodec::inspectClientHello(bytes(clientHelloFrame(hello, fromHex("08 00 12 01 78"))));
    EXPECT_EQ(inspection, (ClientHelloInspection{9, "", "", "", "", 2, 3, {1, 7, 42}, "ev-5"}));
}

TEST(ClientHelloInspection, refusesWhatIsNoClientHello)
{
    struct Case {
        const char* name;
        QByteArray frame;
        ProtocolCodecError error;
    };
    // An empty frame parses as an empty envelope and so lacks its payload here, whereas decode
    // would complain about the version first. The oversized frame consists of bytes that do not
    // parse, so its error shows that the size is checked before parsing.
    const Case cases[] = {
        {"server hello", bytes(frameWithPayload(11, varintRecord(1, 100000))), ProtocolCodecError::missingPayload()},
        {"no payload", bytes(fromHex("08 01")), ProtocolCodecError::missingPayload()},
        {"empty frame", QByteArray(), ProtocolCodecError::missingPayload()},
        {"over the fixed limit", QByteArray(65537, '\xFF'), ProtocolCodecError::frameTooLarge(65537, 65536)},
    };
    for (const Case& c : cases) {
        try {
            ProtocolCodec::inspectClientHello(c.frame);
            ADD_FAILURE() << c.name << " was inspected";
        } catch (const ProtocolCodecError& error) {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
    // Length 3 is announced but two bytes follow, which is a parsing failure and so a different
    // exception type from the table above.
    EXPECT_THROW(ProtocolCodec::inspectClientHello(bytes(fromHex("52 03 0A 01"))), WireDecodingError);
}

TEST(ClientHelloInspection, acceptsAFrameOfExactlyTheLimit)
{
    // "08 01", tag 52, a three-byte length, and a client name record with a three-byte length.
    const std::string name(65536 - 2 - 1 - 3 - 1 - 3, 'n');
    // The name has 65526 bytes. With its tag and length the hello is 65530 bytes, its own tag and
    // length make 65534, and the two header bytes bring the frame to 65536.
    const QByteArray frame = bytes(clientHelloFrame(lengthDelimited(2, name)));
    // Guards the arithmetic above: if the frame missed the limit by a byte, the test would no
    // longer say anything about the boundary.
    ASSERT_EQ(frame.size(), 65536);
    EXPECT_EQ(ProtocolCodec::inspectClientHello(frame).clientName.size(), qsizetype(name.size()));
}

TEST(WireEquality, comparesEncodingsIncludingRetainedBytes)
{
    const auto plain = ProtocolCodec::parseEnvelope(bytes(heartbeatFrame));
    const auto again = ProtocolCodec::parseEnvelope(bytes(heartbeatFrame));
    // The extra record 38 07 is field 7, which the envelope does not declare. It changes no
    // declared value, so the inequality below rests on the retained bytes alone.
    const auto retained = ProtocolCodec::parseEnvelope(bytes(heartbeatFrame + fromHex("38 07")));
    EXPECT_TRUE(ProtocolCodec::wireEqual(plain, again));
    EXPECT_EQ(ProtocolCodec::wireHash(plain), ProtocolCodec::wireHash(again));
    EXPECT_FALSE(ProtocolCodec::wireEqual(plain, retained));
    // Same bytes, different types.
    zav::protocol::v1::AttachmentCommit commit;
    zav::protocol::v1::AttachmentCancel cancel;
    commit.set_attachment_id("a");
    cancel.set_attachment_id("a");
    EXPECT_FALSE(ProtocolCodec::wireEqual(commit, cancel));
}

} // namespace
} // namespace zav
