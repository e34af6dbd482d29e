// What the binding keeps that it does not understand: undeclared and reserved
// field numbers, declared numbers arriving with another wire type, and
// enumeration numbers without a name. All of it must survive a parse and be
// written back unchanged after the declared fields. Also what it refuses.

#include "protocol/codec/WireDebugDescription.h"
#include "tests/protocol/WireBytes.h"
#include "zav/protocol/v1/envelope.pb.h"

#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace wire = zav::protocol::v1;
using zav::test::fromHex;
using zav::test::toHex;

namespace {

using MessagePtr = std::shared_ptr<google::protobuf::MessageLite>;

// Passed unbracketed in the tables below as a plain function pointer, so a row can pick its
// concrete message type while the tests see just the base class.
template <class Message>
MessagePtr make()
{
    return std::make_shared<Message>();
}

struct RetentionCase {
    // Becomes the suffix of the test's name, so it has to be unique in its table and made of
    // letters, digits or underscores.
    std::string name;
    std::function<MessagePtr()> make;
    std::string received;
    std::string declaredOnly; // what the declared fields alone encode to
    std::string reencoded;
};

// Tags read as (number << 3) | wire type. In the first row 18 is field 3 as a varint, which
// PresenceUpdate reserves, so "18 05" moves from the front to the end. Longer tags work the same
// way: A0 04 is 0x20 + 4 * 128 = 544 = 68 << 3. In UnknownRecordsKeepTheirOrder, B8 01 is field 23
// and A0 01 is field 20; they stay in order of arrival and are not sorted by number.
const RetentionCase retentionCases[] = {
    {"PresenceUpdateReservedNumber", make<wire::PresenceUpdate>, "18 05 08 01 10 02 28 01", "08 01 10 02 28 01",
     "08 01 10 02 28 01 18 05"},
    {"ContactReservedNumber", make<wire::Contact>, "2A 01 78 08 A0 8D 06 40 01", "08 A0 8D 06 40 01",
     "08 A0 8D 06 40 01 2A 01 78"},
    {"ContactListEventReservedNumber", make<wire::ContactListEvent>, "1A 00 0A 00 12 00", "0A 00 12 00",
     "0A 00 12 00 1A 00"},
    {"ContactListRequestRecords", make<wire::ContactListRequest>, "08 01 12 01 61", "", "08 01 12 01 61"},
    {"UnknownRecordsKeepTheirOrder", make<wire::Heartbeat>, "B8 01 02 08 05 A0 01 01", "08 05", "08 05 B8 01 02 A0 01 01"},
    {"StringSentAsVarint", make<wire::ClientHello>, "10 05", "", "10 05"},
    {"VarintSentAsString", make<wire::ServerHello>, "08 01 10 1E 0A 01 61", "08 01 10 1E", "08 01 10 1E 0A 01 61"},
    {"EnvelopeNumber68", make<wire::Envelope>, "A0 04 01 08 01", "08 01", "08 01 A0 04 01"},
    {"EnvelopeNumber7", make<wire::Envelope>, "38 07 08 01", "08 01", "08 01 38 07"},
    {"EnvelopeRequestIdAsVarint", make<wire::Envelope>, "08 01 10 05", "08 01", "08 01 10 05"},
    // Retained bytes go after the payload, not between header and payload.
    {"EnvelopeUnknownBeforePayload", make<wire::Envelope>, "30 09 62 00 08 01", "08 01 62 00", "08 01 62 00 30 09"},
};

class SchemaRetention : public testing::TestWithParam<RetentionCase> {};

TEST_P(SchemaRetention, keepsUnknownRecordsAndWritesThemLast)
{
    const RetentionCase& c = GetParam();
    const MessagePtr message = c.make();
    ASSERT_TRUE(message->ParseFromString(fromHex(c.received)));
    const std::string bytes = message->SerializeAsString();
    // Running the expected hex through fromHex and toHex evens out its spacing and case, and a
    // failure then prints readable bytes on both sides.
    EXPECT_EQ(toHex(bytes), toHex(fromHex(c.reencoded)));

    // The retained record makes the message differ from one that has only the
    // same declared fields.
    const MessagePtr declaredOnly = c.make();
    // Rows with an empty declaredOnly parse zero bytes here, which is a valid message with no
    // field set.
    ASSERT_TRUE(declaredOnly->ParseFromString(fromHex(c.declaredOnly)));
    EXPECT_NE(declaredOnly->SerializeAsString(), bytes);

    // And a second pass changes nothing.
    const MessagePtr again = c.make();
    ASSERT_TRUE(again->ParseFromString(bytes));
    EXPECT_EQ(toHex(again->SerializeAsString()), toHex(bytes));
}

INSTANTIATE_TEST_SUITE_P(Records, SchemaRetention, testing::ValuesIn(retentionCases),
    [](const testing::TestParamInfo<RetentionCase>& info) { return info.param.name; });

TEST(SchemaRetentionDetail, reservedAndUnknownNumbersLeaveDeclaredFieldsAlone)
{
    wire::PresenceUpdate presence;
    ASSERT_TRUE(presence.ParseFromString(fromHex("18 05 08 01 10 02")));
    EXPECT_EQ(presence.subject_uin(), 1u);
    EXPECT_EQ(presence.status(), wire::PRESENCE_STATUS_ONLINE);

    wire::Envelope envelope;
    // Field 2 is the request id, a string, but "10 05" brings it as a varint, so the accessor
    // still gives the default. Fields 68 and 7 are undeclared and must not select a payload
    // either.
    ASSERT_TRUE(envelope.ParseFromString(fromHex("08 01 10 05 A0 04 01 38 07")));
    EXPECT_EQ(envelope.protocol_version(), 1u);
    EXPECT_EQ(envelope.request_id(), "");
    EXPECT_EQ(envelope.payload_case(), wire::Envelope::PAYLOAD_NOT_SET);

    wire::ClientHello hello;
    ASSERT_TRUE(hello.ParseFromString(fromHex("10 05")));
    EXPECT_EQ(hello.client_name(), "");
}

TEST(SchemaRetentionDetail, nestedElementsKeepTheirOwnUnknownRecords)
{
    // Two events, each with an undeclared field 15 of its own.
    const std::string first = fromHex("0A 01 61 78 01");
    const std::string second = fromHex("78 02");
    // Gives 12 05 0A 01 61 78 01, then 12 02 78 02. The second event holds nothing but its unknown
    // record.
    const std::string page = zav::test::lengthDelimited(2, first) + zav::test::lengthDelimited(2, second);

    wire::PersonalE2eeFetchPage decoded;
    ASSERT_TRUE(decoded.ParseFromString(page));
    ASSERT_EQ(decoded.events_size(), 2);
    EXPECT_EQ(decoded.events(0).room_id(), "a");
    // Encoding an element alone shows that its unknown record is stored in the element itself and
    // was not lifted to the page.
    EXPECT_EQ(toHex(decoded.events(0).SerializeAsString()), toHex(first));
    EXPECT_EQ(toHex(decoded.events(1).SerializeAsString()), toHex(second));
    EXPECT_EQ(toHex(decoded.SerializeAsString()), toHex(page));
}

// Enumerations are open: a number without a name is held and written back.
struct OpenEnumCase {
    std::string name;
    std::function<MessagePtr()> make;
    std::function<int(const google::protobuf::MessageLite&)> read;
    std::string hex;
    int number;
};

// Wraps a typed accessor so that rows for different messages share one signature. The downcast is
// unchecked: Message must be the type that the same row's make builds, or the read is undefined
// behaviour.
template <class Message, class Read>
std::function<int(const google::protobuf::MessageLite&)> reader(Read read)
{
    return [read](const google::protobuf::MessageLite& m) { return read(static_cast<const Message&>(m)); };
}

// Enumeration values travel as varints of the sign-extended 64-bit number. That is why -1 takes
// ten bytes, nine of FF and a final 01, while 0x7FFFFFFF fits in five: four groups of seven bits
// plus the three bits of 07.
const OpenEnumCase openEnumCases[] = {
    {"PresenceNine", make<wire::PresenceUpdate>,
     reader<wire::PresenceUpdate>([](const auto& m) { return static_cast<int>(m.status()); }), "10 09", 9},
    {"PresenceMinusOne", make<wire::PresenceUpdate>,
     reader<wire::PresenceUpdate>([](const auto& m) { return static_cast<int>(m.status()); }),
     "10 FF FF FF FF FF FF FF FF FF 01", -1},
    {"AckKindSeven", make<wire::Acknowledgement>,
     reader<wire::Acknowledgement>([](const auto& m) { return static_cast<int>(m.kind()); }), "08 07", 7},
    {"SessionPlatformNine", make<wire::SessionInfo>,
     reader<wire::SessionInfo>([](const auto& m) { return static_cast<int>(m.client_platform()); }), "48 09", 9},
    {"ContactPresenceLarge", make<wire::Contact>,
     reader<wire::Contact>([](const auto& m) { return static_cast<int>(m.presence()); }), "20 FF FF FF FF 07",
     0x7FFFFFFF},
    {"VisibilityFive", make<wire::ProfileFieldPrivacy>,
     reader<wire::ProfileFieldPrivacy>([](const auto& m) { return static_cast<int>(m.visibility()); }), "10 05", 5},
    {"AttachmentKindFour", make<wire::AttachmentDescriptor>,
     reader<wire::AttachmentDescriptor>([](const auto& m) { return static_cast<int>(m.kind()); }), "10 04", 4},
};

class SchemaOpenEnum : public testing::TestWithParam<OpenEnumCase> {};

TEST_P(SchemaOpenEnum, unnamedNumberIsHeldAndWrittenBack)
{
    const OpenEnumCase& c = GetParam();
    const MessagePtr message = c.make();
    ASSERT_TRUE(message->ParseFromString(fromHex(c.hex)));
    // Reading the number back proves it sits in the field itself; a value kept just as an unknown
    // record would also pass the byte comparison below.
    EXPECT_EQ(c.read(*message), c.number);
    EXPECT_EQ(toHex(message->SerializeAsString()), toHex(fromHex(c.hex)));
}

INSTANTIATE_TEST_SUITE_P(Numbers, SchemaOpenEnum, testing::ValuesIn(openEnumCases),
    [](const testing::TestParamInfo<OpenEnumCase>& info) { return info.param.name; });

TEST(SchemaOpenEnumDetail, unnamedNumbersStayInPlaceInsideLists)
{
    wire::ServerHello hello;
    // Tag 42 is field 8, length-delimited: a packed list of three one-byte values, 1, 42 (2A) and
    // 3. If the unnamed 42 were moved to the unknown records, the list would shrink to two and the
    // order would be lost on writing.
    ASSERT_TRUE(hello.ParseFromString(fromHex("42 03 01 2A 03")));
    ASSERT_EQ(hello.capabilities_size(), 3);
    EXPECT_EQ(hello.capabilities(0), wire::PROTOCOL_CAPABILITY_ROUTE_PROBE_V1);
    EXPECT_EQ(static_cast<int>(hello.capabilities(1)), 42);
    EXPECT_EQ(hello.capabilities(2), wire::PROTOCOL_CAPABILITY_IDEMPOTENT_MESSAGE_V1);
    EXPECT_EQ(toHex(hello.SerializeAsString()), "42 03 01 2A 03");
}

TEST(SchemaOpenEnumDetail, unnamedNumberCanBeSetAndEncoded)
{
    wire::PresenceUpdate presence;
    presence.set_status(static_cast<wire::PresenceStatus>(9));
    EXPECT_EQ(toHex(presence.SerializeAsString()), "10 09");
    // Setting the field again replaces the 9, so a single record comes out.
    presence.set_status(static_cast<wire::PresenceStatus>(-1));
    EXPECT_EQ(toHex(presence.SerializeAsString()), "10 FF FF FF FF FF FF FF FF FF 01");
}

// The runtime reports a refused string on its own log; keep test output clean.
class SilencedRuntimeLog {
public:
    // SetLogHandler returns the handler it replaces, and null turns logging off. The handler is
    // global to the process, so the destructor has to put the old one back for the tests that
    // follow.
    SilencedRuntimeLog() : m_previous(google::protobuf::SetLogHandler(nullptr)) {}
    ~SilencedRuntimeLog() { google::protobuf::SetLogHandler(m_previous); }
    // A copy would restore the handler a second time, possibly while another holder still wants
    // silence.
    SilencedRuntimeLog(const SilencedRuntimeLog&) = delete;
    SilencedRuntimeLog& operator=(const SilencedRuntimeLog&) = delete;

private:
    google::protobuf::LogHandler* m_previous;
};

TEST(SchemaMalformed, invalidUtf8InAnyStringFailsTheOutermostMessage)
{
    // Needs a name: an unnamed temporary would end with this statement and logging would be back
    // on before the first parse.
    const SilencedRuntimeLog silenced;
    // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte.
    const std::string invalid = fromHex("C3 28");
    // The nested rows are built from the inside out. Two levels down, the name is 12 02 C3 28, the
    // card around it adds 3A 04, and the envelope's field 16 adds 82 01 06. The bad string has to
    // fail the whole envelope from any of these depths.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"idempotency key", fromHex("08 01") + zav::test::lengthDelimited(4, invalid)},
        {"request id", zav::test::lengthDelimited(2, invalid)},
        {"message text in payload", zav::test::lengthDelimited(16, zav::test::lengthDelimited(5, invalid))},
        {"shared contact name two levels down",
         zav::test::lengthDelimited(
             16, zav::test::lengthDelimited(7, zav::test::lengthDelimited(2, invalid)))},
        {"e2ee authority server id",
         zav::test::lengthDelimited(49, zav::test::lengthDelimited(6, invalid))},
    };
    for (const auto& c : cases) {
        wire::Envelope envelope;
        EXPECT_FALSE(envelope.ParseFromString(c.bytes)) << c.name;
    }
}

TEST(SchemaMalformed, bytesFieldsAcceptAnyOctets)
{
    wire::PersonalE2eeRoomState state;
    // Starts with the same C3 28 that a string field refuses; a bytes field has no encoding to
    // check. The trailing 00 shows that a zero octet does not cut the value short.
    ASSERT_TRUE(state.ParseFromString(zav::test::lengthDelimited(1, fromHex("C3 28 FF 00"))));
    EXPECT_EQ(state.room_id(), fromHex("C3 28 FF 00"));
}

TEST(SchemaMalformed, truncatedOrMalformedInputFails)
{
    // In the fourth row the outer record is sound: field 16 announces three bytes and three
    // follow. It is the string inside that claims five bytes with one left, so the failure has to
    // travel up from the nested message.
    const char* cases[] = {
        "0A 05 61",                      // length runs past the end
        "08",                            // tag without value
        "08 FF FF FF FF FF FF FF FF FF FF 01", // varint longer than ten bytes
        "82 01 03 0A 05 61",             // nested length runs past its record
        "0F",                            // wire type 7 does not exist
        "00 01",                         // field number 0
    };
    for (const char* hex : cases) {
        wire::Envelope envelope;
        EXPECT_FALSE(envelope.ParseFromString(fromHex(hex))) << hex;
    }
}

TEST(SchemaValue, copiesAreIndependent)
{
    wire::MessageEvent original;
    original.set_text("one");
    original.mutable_attachment()->set_attachment_id("a");
    // Copied after the attachment is set, so a copy that shared the nested message would show "b"
    // in the original below.
    wire::MessageEvent copy = original;
    copy.set_text("two");
    copy.mutable_attachment()->set_attachment_id("b");
    EXPECT_EQ(original.text(), "one");
    EXPECT_EQ(original.attachment().attachment_id(), "a");

    wire::UserProfile profile;
    profile.add_spoken_language_ids("en");
    wire::UserProfile profileCopy = profile;
    profileCopy.add_spoken_language_ids("de");
    profileCopy.set_nickname("n");
    EXPECT_EQ(profile.spoken_language_ids_size(), 1);
    EXPECT_EQ(profile.nickname(), "");

    wire::Envelope envelope;
    envelope.mutable_heartbeat()->set_unix_milliseconds(1);
    wire::Envelope envelopeCopy = envelope;
    // Returns the heartbeat already held by the copy, so this changes its value without switching
    // the payload case.
    envelopeCopy.mutable_heartbeat()->set_unix_milliseconds(2);
    EXPECT_EQ(envelope.heartbeat().unix_milliseconds(), 1);
}

TEST(SchemaValue, debugDescriptionIsTheTypeNameAlone)
{
    wire::ClientHello hello;
    hello.set_session_token("secret-session-token");
    // The token is a recognisable marker; neither text form may contain it.
    EXPECT_EQ(hello.DebugString().find("secret-session-token"), std::string::npos);
    EXPECT_EQ(hello.ShortDebugString().find("secret-session-token"), std::string::npos);

    wire::Envelope envelope;
    *envelope.mutable_client_hello() = hello;
    wire::MessageEvent event;
    event.set_text("private words");
    const struct {
        // The Heartbeat row binds a temporary. Brace initialisation of an aggregate extends its
        // life to that of the array, so the reference is still valid in the loop.
        const google::protobuf::MessageLite& message;
        const char* description;
    } cases[] = {
        {hello, "zav.protocol.v1.ClientHello"},
        {envelope, "zav.protocol.v1.Envelope"},
        {event, "zav.protocol.v1.MessageEvent"},
        {wire::Heartbeat(), "zav.protocol.v1.Heartbeat"},
    };
    // An exact match leaves no room for a field value after the name, including the token nested
    // inside the envelope.
    for (const auto& c : cases)
        EXPECT_EQ(zav::debugDescription(c.message), c.description);
}

} // namespace
