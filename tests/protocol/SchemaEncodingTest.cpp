// Exact bytes that the peer expects for particular values, and what particular
// bytes decode to: the default-value omissions, negative varints, packed lists,
// and presence of message-typed fields.

#include "tests/protocol/WireBytes.h"
#include "zav/protocol/v1/envelope.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace wire = zav::protocol::v1;
using zav::test::fromHex;
using zav::test::toHex;

namespace {

// Pins the protobuf wire format in both directions. A table pairs a function that fills a message
// with the hex of its serialized bytes, and one parameterized test runs each row. For the other
// direction, parsed() turns hex into a message, and the decoding tests check values, presence and
// order, some of them serializing again to see which form is written. A row's name becomes part of
// the test name, so it must be unique and hold only letters, digits and underscores.
struct EncodingCase {
    std::string name;
    std::function<std::string()> encode;
    std::string hex;
};

// Turns a fill function for one message type into a callable with a common signature, so rows for
// different message types fit one table. The caller names Message; Fill is deduced from the
// lambda, whose auto& parameter then takes that type.
template <class Message, class Fill>
std::function<std::string()> encoded(Fill fill)
{
    // Captured by copy, because the lambda passed in is a temporary that is gone long before the
    // test calls this.
    return [fill] {
        Message message;
        fill(message);
        return message.SerializeAsString();
    };
}

// Gives count bytes valued 0, 1, 2 and so on: 32 yields 00 to 1F, where a lost or swapped byte
// shows at once. A count of zero gives an empty string, and after 256 bytes the values start over.
std::string sequentialBytes(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

// A record starts with a tag, field number times 8 plus wire type: 0 for a varint, 2 for
// length-delimited. A varint holds seven bits per byte, lowest first, so 0xFFFFFF becomes FF FF FF
// 07: three full groups and three bits left over. A negative int32 is widened to 64 bits first,
// which is why -1 takes ten bytes there too.
const EncodingCase encodingCases[] = {
    {"NegativeInt64TakesTenBytes", encoded<wire::Heartbeat>([](auto& m) { m.set_unix_milliseconds(-1); }),
     "08 FF FF FF FF FF FF FF FF FF 01"},
    {"NegativeInt32IsSignExtended", encoded<wire::ContactGroup>([](auto& m) { m.set_sort_order(-1); }),
     "18 FF FF FF FF FF FF FF FF FF 01"},
    {"CapabilitiesArePacked", encoded<wire::ClientHello>([](auto& m) {
         // The expected 42 is field 8 with wire type 2: one tag, a length of 2, then the enum
         // numbers 1 and 3 in the order added.
         m.add_capabilities(wire::PROTOCOL_CAPABILITY_ROUTE_PROBE_V1);
         m.add_capabilities(wire::PROTOCOL_CAPABILITY_IDEMPOTENT_MESSAGE_V1);
     }),
     "42 02 01 03"},
    {"SupportedVersionsArePacked", encoded<wire::ProtocolError>([](auto& m) {
         m.add_supported_versions(1);
         m.add_supported_versions(2);
     }),
     "22 02 01 02"},
    {"SharedContactUinsArePacked", encoded<wire::MessageSend>([](auto& m) {
         // The length counts bytes, not elements: 100000 takes A0 8D 06 and 1 takes 01, so two
         // numbers give 4.
         m.add_shared_contact_uins(100000);
         m.add_shared_contact_uins(1);
     }),
     "2A 04 A0 8D 06 01"},
    {"UnspecifiedAckKindIsNotWritten", encoded<wire::Acknowledgement>([](auto& m) {
         m.set_kind(wire::ACK_KIND_UNSPECIFIED);
         m.set_target_id("a");
     }),
     "12 01 61"},
    {"NoSharedContactsWritesNoField5", encoded<wire::MessageSend>([](auto& m) { m.set_client_message_id("m"); }),
     "0A 01 6D"},
    {"ColourIsAPlainVarint", encoded<wire::ConversationAppearance>([](auto& m) { m.set_incoming_text_rgb(0xFFFFFF); }),
     "20 FF FF FF 07"},
    {"ByteLengthIsAPlainVarint", encoded<wire::AttachmentDescriptor>([](auto& m) { m.set_byte_length(16777216); }),
     "28 80 80 80 08"},
    {"Sha256IsLengthDelimited", encoded<wire::AttachmentDescriptor>([](auto& m) { m.set_sha256(sequentialBytes(32)); }),
     "32 20 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"},
    {"ChunkAtOffset0WithoutDataWritesIdOnly", encoded<wire::AttachmentChunk>([](auto& m) {
         // Offset 0 and empty data are defaults of fields without presence, so the peer cannot
         // tell them from fields never set.
         m.set_attachment_id("a");
         m.set_offset(0);
         m.set_data("");
     }),
     "0A 01 61"},
    {"AttachmentCommit", encoded<wire::AttachmentCommit>([](auto& m) { m.set_attachment_id("id"); }), "0A 02 69 64"},
    {"AttachmentCancelEncodesLikeCommit", encoded<wire::AttachmentCancel>([](auto& m) { m.set_attachment_id("id"); }),
     "0A 02 69 64"},
    {"FirstAppearancePageIsEmpty", encoded<wire::ConversationAppearanceGet>([](auto& m) {
         m.set_peer_uin(0);
         m.set_after_peer_uin(0);
     }),
     ""},
    {"ContactWithoutPresenceOrGroup", encoded<wire::Contact>([](auto& m) {
         m.set_uin(100000);
         m.set_display_name("A");
         m.set_presence(wire::PRESENCE_STATUS_UNSPECIFIED);
         m.set_group_id("");
     }),
     "08 A0 8D 06 12 01 41"},
    {"DeclinedAuthorizationWritesIdOnly", encoded<wire::ContactAuthorizationDecision>([](auto& m) {
         m.set_authorization_request_id("r");
         m.set_accept(false);
     }),
     "0A 01 72"},
    {"RevokedOtherSessionWritesIdOnly", encoded<wire::SessionRevokedEvent>([](auto& m) {
         m.set_session_id("s");
         m.set_current(false);
     }),
     "0A 01 73"},
    {"ContactUpdateClearingAlias", encoded<wire::ContactUpdate>([](auto& m) {
         // The alias is empty and so not written; the flag 20 01 is all that sets this update
         // apart from the one in the next row.
         m.set_contact_uin(100000);
         m.set_update_alias(true);
     }),
     "08 A0 8D 06 20 01"},
    {"ContactUpdateWithoutFlags", encoded<wire::ContactUpdate>([](auto& m) { m.set_contact_uin(100000); }),
     "08 A0 8D 06"},
    {"UnblockWritesUinOnly", encoded<wire::BlockUpdate>([](auto& m) {
         m.set_contact_uin(100000);
         m.set_blocked(false);
     }),
     "08 A0 8D 06"},
    {"OwnProfileRequestIsEmpty", encoded<wire::ProfileGetRequest>([](auto& m) { m.set_target_uin(0); }), ""},
    {"DefaultProfileIsStillWritten", encoded<wire::ProfileUpdateRequest>([](auto& m) { m.mutable_profile(); }),
     "0A 00"},
    {"AbsentProfileIsNotWritten", encoded<wire::ProfileUpdateRequest>([](auto&) {}), ""},
    {"PrivateUnspecifiedPrivacyEntryIsAnEmptyRecord", encoded<wire::ProfileEvent>([](auto& m) { m.add_privacy(); }),
     "12 00"},
    {"SpokenLanguagesComeBeforeBirthDate", encoded<wire::UserProfile>([](auto& m) {
         // The birth date is set first but comes out last, since fields are written by number: 7
         // for the languages (3A), 8 for the date (42). Strings cannot be packed, so each language
         // has its own tag and length.
         m.set_birth_date("1990-01-01");
         m.add_spoken_language_ids("en");
         m.add_spoken_language_ids("de");
         m.add_spoken_language_ids("fr");
     }),
     "3A 02 65 6E 3A 02 64 65 3A 02 66 72 42 0A 31 39 39 30 2D 30 31 2D 30 31"},
    {"HiddenPresenceDirectoryResult", encoded<wire::DirectoryResult>([](auto& m) {
         m.set_uin(100000);
         m.set_presence(wire::PRESENCE_STATUS_UNSPECIFIED);
         m.set_presence_visible(false);
     }),
     "08 A0 8D 06"},
    {"EmptyDirectoryPage", encoded<wire::DirectorySearchEvent>([](auto& m) { m.set_next_cursor(""); }), ""},
    {"AllFalsePreferencesAreStillWritten", encoded<wire::ServerPreferencesUpdateRequest>([](auto& m) {
         // Calling mutable_preferences() is what makes the field present; the false value inside
         // adds no bytes. Hence 0A 00, a record of length zero, rather than nothing.
         m.mutable_preferences()->set_require_contact_authorization(false);
         m.set_expected_revision(0);
     }),
     "0A 00"},
    {"DefaultProtocolError", encoded<wire::ProtocolError>([](auto& m) { m.set_retryable(false); }), ""},
    {"InactivePushRegistration", encoded<wire::PushRegistrationUpdate>([](auto& m) {
         m.set_provider(wire::PUSH_PROVIDER_APNS_SANDBOX);
         m.set_installation_id("i");
         m.set_active(false);
     }),
     "08 02 12 01 69"},
    {"TwoIdenticalTargetBindingsBothWritten", encoded<wire::PersonalE2eeEventSubmit>([](auto& m) {
         m.add_target_bindings("b");
         m.add_target_bindings("b");
     }),
     "2A 01 62 2A 01 62"},

    // Envelopes: header fields at their defaults are omitted, an empty payload
    // message is still written.
    {"EmptyEnvelope", encoded<wire::Envelope>([](auto& m) {
         m.set_protocol_version(0);
         m.set_request_id("");
         m.set_event_id("");
         m.set_idempotency_key("");
         m.set_client_sequence(0);
     }),
     ""},
    {"VersionAndContactListRequest", encoded<wire::Envelope>([](auto& m) {
         // Field 21 gives the tag 21 * 8 + 2 = 170, which does not fit seven bits and becomes AA
         // 01. The final 00 is the length of the empty request.
         m.set_protocol_version(1);
         m.mutable_contact_list_request();
     }),
     "08 01 AA 01 00"},
    {"HeartbeatFrame", encoded<wire::Envelope>([](auto& m) {
         m.set_protocol_version(1);
         m.set_request_id("r");
         m.set_client_sequence(3);
         m.mutable_heartbeat();
     }),
     "08 01 12 01 72 28 03 62 00"},
    {"SessionListRequestPayload", encoded<wire::Envelope>([](auto& m) { m.mutable_session_list_request(); }),
     "C2 01 00"},
    {"BlockListRequestPayload", encoded<wire::Envelope>([](auto& m) { m.mutable_block_list_request(); }), "92 02 00"},
    {"FriendInvitationPayload", encoded<wire::Envelope>([](auto& m) { m.mutable_friend_invitation_send(); }),
     "F2 02 00"},
    {"RoomEnsurePayload", encoded<wire::Envelope>([](auto& m) { m.mutable_personal_e2ee_room_ensure(); }), "82 03 00"},
    {"RoomStatePayload", encoded<wire::Envelope>([](auto& m) { m.mutable_personal_e2ee_room_state(); }), "8A 03 00"},
};

class SchemaEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(SchemaEncoding, writesExactlyTheseBytes)
{
    // The expected text passes through fromHex and toHex so that both sides share one layout, and
    // a mismatch prints as hex instead of raw bytes.
    EXPECT_EQ(toHex(GetParam().encode()), toHex(fromHex(GetParam().hex)));
}

INSTANTIATE_TEST_SUITE_P(Examples, SchemaEncoding, testing::ValuesIn(encodingCases),
    [](const testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// Parses hex into the given message type. ASSERT_TRUE cannot be used in a function that returns a
// value, so a parse failure is only recorded and the caller goes on with whatever was read; the
// test still fails, with the hex in its output.
template <class Message>
Message parsed(const std::string& hex)
{
    Message message;
    EXPECT_TRUE(message.ParseFromString(fromHex(hex))) << hex;
    return message;
}

TEST(SchemaDecoding, packedAndUnpackedListsDecodeAlike)
{
    // Field 4 has the tag 22 when packed and 20 when each number has its own record. The third
    // input mixes both: 3 alone, 1 and 2 packed, then 4 alone, and the list must keep that order.
    const struct {
        const char* hex;
        std::vector<std::uint32_t> versions;
    } cases[] = {
        {"22 02 01 02", {1, 2}},
        {"20 01 20 02", {1, 2}},
        {"20 03 22 02 01 02 20 04", {3, 1, 2, 4}},
    };
    for (const auto& c : cases) {
        const auto error = parsed<wire::ProtocolError>(c.hex);
        EXPECT_EQ(std::vector<std::uint32_t>(error.supported_versions().begin(), error.supported_versions().end()),
            c.versions)
            << c.hex;
    }

    const auto hello = parsed<wire::ClientHello>("40 01 40 03");
    ASSERT_EQ(hello.capabilities_size(), 2);
    EXPECT_EQ(hello.capabilities(0), wire::PROTOCOL_CAPABILITY_ROUTE_PROBE_V1);
    EXPECT_EQ(hello.capabilities(1), wire::PROTOCOL_CAPABILITY_IDEMPOTENT_MESSAGE_V1);
    EXPECT_EQ(toHex(hello.SerializeAsString()), "42 02 01 03");
}

// Nine FF bytes carry 63 set bits and the final 01 carries the 64th. The int32 field keeps the low
// 32 of them, which again read as -1.
TEST(SchemaDecoding, negativeVarintsDecodeBack)
{
    EXPECT_EQ(parsed<wire::ContactGroup>("18 FF FF FF FF FF FF FF FF FF 01").sort_order(), -1);
    EXPECT_EQ(parsed<wire::Heartbeat>("08 FF FF FF FF FF FF FF FF FF 01").unix_milliseconds(), -1);
}

TEST(SchemaDecoding, uint32KeepsLowThirtyTwoBitsOfAWiderVarint)
{
    // 2^32 + 1
    EXPECT_EQ(parsed<wire::Envelope>("08 81 80 80 80 10").protocol_version(), 1u);
    // The groups are 1, 0, 4, 0 and 16, so the value is 1 + 4 * 2^14 + 16 * 2^28 = 2^32 + 65537,
    // and the 2^32 is dropped.
    EXPECT_EQ(parsed<wire::ServerHello>("18 81 80 84 80 10").maximum_frame_bytes(), 65537u);
}

TEST(SchemaDecoding, nonZeroBoolVarintReadsTrue)
{
    EXPECT_TRUE(parsed<wire::BlockUpdate>("10 02").blocked());
    // 128 is sent as 80 01, whose first byte has no value bits set; a reader that looked at that
    // byte alone would see false.
    EXPECT_TRUE(parsed<wire::BlockUpdate>("10 80 01").blocked());
}

TEST(SchemaDecoding, attachmentPresenceIsTheFieldNotItsContents)
{
    const auto without = parsed<wire::MessageEvent>("2A 01 61");
    EXPECT_FALSE(without.has_attachment());
    // Reading an absent message field returns a shared default instance and leaves the parent
    // unchanged.
    EXPECT_EQ(without.attachment().byte_length(), 0u);
    EXPECT_FALSE(without.has_attachment()) << "reading must not make the field present";

    const auto withEmpty = parsed<wire::MessageEvent>("42 00");
    EXPECT_TRUE(withEmpty.has_attachment());
    EXPECT_EQ(withEmpty.attachment().attachment_id(), "");
    EXPECT_EQ(withEmpty.attachment().kind(), wire::ATTACHMENT_KIND_UNSPECIFIED);
    // The record of length zero must be written again, or the attachment's presence would be lost
    // on a round trip.
    EXPECT_EQ(toHex(withEmpty.SerializeAsString()), "42 00");
}

TEST(SchemaDecoding, absentMessageFieldsReadAsDefaultsWithoutPresence)
{
    const auto state = parsed<wire::ConversationAppearanceState>("08 A0 8D 06");
    EXPECT_FALSE(state.has_appearance());
    EXPECT_EQ(state.appearance().font_size_tenths(), 0u);
    EXPECT_EQ(state.appearance().preferred_font(), "");

    const auto result = parsed<wire::AttachmentResult>("30 01");
    EXPECT_TRUE(result.cancelled());
    EXPECT_FALSE(result.has_descriptor());
    EXPECT_EQ(result.descriptor().kind(), wire::ATTACHMENT_KIND_UNSPECIFIED);

    const auto preferences = parsed<wire::ServerPreferencesEvent>("");
    EXPECT_FALSE(preferences.has_preferences());
    EXPECT_FALSE(preferences.preferences().require_contact_authorization());
    EXPECT_FALSE(preferences.preferences().accept_messages_only_from_contacts());
    EXPECT_FALSE(preferences.preferences().hide_presence_outside_contacts());
    EXPECT_EQ(preferences.preferences().revision(), 0u);

    // 0A 00 and no bytes at all both read as uin 0; only has_profile() tells a default profile
    // from a missing one.
    const auto withProfile = parsed<wire::ProfileUpdateRequest>("0A 00");
    EXPECT_TRUE(withProfile.has_profile());
    EXPECT_EQ(withProfile.profile().uin(), 0u);
    const auto withoutProfile = parsed<wire::ProfileUpdateRequest>("");
    EXPECT_FALSE(withoutProfile.has_profile());
    EXPECT_EQ(withoutProfile.profile().uin(), 0u);
}

// An entry with nothing inside still adds one element. Private is the zero value of the visibility
// enum, so that is how the empty entry reads.
TEST(SchemaDecoding, emptyPrivacyRecordCountsAsOneEntry)
{
    const auto event = parsed<wire::ProfileEvent>("12 00");
    ASSERT_EQ(event.privacy_size(), 1);
    EXPECT_EQ(event.privacy(0).field(), wire::PROFILE_FIELD_UNSPECIFIED);
    EXPECT_EQ(event.privacy(0).visibility(), wire::PROFILE_VISIBILITY_PRIVATE);
}

TEST(SchemaDecoding, repeatedMessagesAndBytesKeepOrderAndDuplicates)
{
    wire::SessionListEvent sessions;
    // These ids are not in sorted order, so sorting anywhere on the round trip would show.
    for (const char* id : {"c", "a", "b"})
        sessions.add_sessions()->set_session_id(id);
    wire::SessionListEvent decodedSessions;
    ASSERT_TRUE(decodedSessions.ParseFromString(sessions.SerializeAsString()));
    ASSERT_EQ(decodedSessions.sessions_size(), 3);
    EXPECT_EQ(decodedSessions.sessions(0).session_id(), "c");
    EXPECT_EQ(decodedSessions.sessions(1).session_id(), "a");
    EXPECT_EQ(decodedSessions.sessions(2).session_id(), "b");

    const auto submit = parsed<wire::PersonalE2eeEventSubmit>("2A 01 62 2A 01 62");
    ASSERT_EQ(submit.target_bindings_size(), 2);
    EXPECT_EQ(submit.target_bindings(0), "b");
    EXPECT_EQ(submit.target_bindings(1), "b");
}

// Two records of field 1 are merged into one profile. A scalar is replaced only if the second
// record wrote it: uin stays 100000 because second leaves it at 0, which is not serialized, while
// nickname turns from old to new. Repeated values are appended, giving en, de.
TEST(SchemaDecoding, secondOccurrenceOfAMessageFieldMerges)
{
    wire::UserProfile first;
    first.set_uin(100000);
    first.set_nickname("old");
    first.add_spoken_language_ids("en");
    wire::UserProfile second;
    second.set_nickname("new");
    second.add_spoken_language_ids("de");

    wire::ProfileEvent event;
    ASSERT_TRUE(event.ParseFromString(zav::test::lengthDelimited(1, first.SerializeAsString())
        + zav::test::lengthDelimited(1, second.SerializeAsString())));
    EXPECT_EQ(event.profile().uin(), 100000u);
    EXPECT_EQ(event.profile().nickname(), "new");
    ASSERT_EQ(event.profile().spoken_language_ids_size(), 2);
    EXPECT_EQ(event.profile().spoken_language_ids(0), "en");
    EXPECT_EQ(event.profile().spoken_language_ids(1), "de");
}

} // namespace
