// The Envelope's payload choice: every case sits at its own field number and
// round-trips, and a frame that repeats or switches the payload is read the
// way the peer expects.

#include "tests/protocol/WireBytes.h"
#include "zav/protocol/v1/envelope.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace wire = zav::protocol::v1;
using zav::test::fromHex;
using zav::test::toHex;

namespace {

// Checks how the Envelope's oneof payload behaves on the wire. A table gives each payload its
// field number, a name and a function that selects and fills it; one parameterized test serializes
// each row, checks the header and tag bytes, parses them back and compares. The tests after it
// feed hand-made bytes and joined records to the parser, to show what happens when header fields
// or payloads occur twice or change. A row's number is both the expected payload_case() and the
// source of the expected tag.
struct PayloadCase {
    int number;
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing and
    // convert to it.
    void (*fill)(wire::Envelope&);
};

// GCC 12 at -O3 inlines the assignment of "b" into the freshly added string and warns that
// its memcpy may overlap itself, which a new string cannot (a new std::string assigned "b"
// draws the same warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
void fillEventSubmit(wire::Envelope& e)
{
    e.mutable_personal_e2ee_event_submit()->add_target_bindings("b");
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Rows run from 10 to 67 without gaps, and a new payload is covered only once it has a row here.
// The mutable_ call selects the payload, so row 21, which sets nothing inside, still yields a
// case. The values -5 and -2 exercise ten-byte varints, and the three zero bytes of row 63 are
// built with a count because a string made from a literal would end at the first one.
const PayloadCase payloadCases[] = {
    {10, "client_hello", [](wire::Envelope& e) { e.mutable_client_hello()->set_session_token("t"); }},
    {11, "server_hello", [](wire::Envelope& e) { e.mutable_server_hello()->set_uin(100000); }},
    {12, "heartbeat", [](wire::Envelope& e) { e.mutable_heartbeat()->set_unix_milliseconds(-5); }},
    {13, "acknowledgement", [](wire::Envelope& e) { e.mutable_acknowledgement()->set_target_id("x"); }},
    {14, "presence_update",
     [](wire::Envelope& e) { e.mutable_presence_update()->set_status(wire::PRESENCE_STATUS_AWAY); }},
    {15, "message_send", [](wire::Envelope& e) { e.mutable_message_send()->add_shared_contact_uins(7); }},
    {16, "message_event", [](wire::Envelope& e) { e.mutable_message_event()->mutable_attachment(); }},
    {17, "error", [](wire::Envelope& e) { e.mutable_error()->set_code("denied"); }},
    {18, "contact_authorization_send",
     [](wire::Envelope& e) { e.mutable_contact_authorization_send()->set_target_uin(100000); }},
    {19, "contact_authorization_decision",
     [](wire::Envelope& e) { e.mutable_contact_authorization_decision()->set_accept(true); }},
    {20, "contact_authorization_event",
     [](wire::Envelope& e) { e.mutable_contact_authorization_event()->set_message("m"); }},
    {21, "contact_list_request", [](wire::Envelope& e) { e.mutable_contact_list_request(); }},
    {22, "contact_list_event",
     [](wire::Envelope& e) { e.mutable_contact_list_event()->add_groups()->set_sort_order(-2); }},
    {23, "contact_authorization_result",
     [](wire::Envelope& e) { e.mutable_contact_authorization_result()->set_accepted(true); }},
    {24, "session_list_request", [](wire::Envelope& e) { e.mutable_session_list_request(); }},
    {25, "session_list_event",
     [](wire::Envelope& e) { e.mutable_session_list_event()->add_sessions()->set_current(true); }},
    {26, "session_revoke_request", [](wire::Envelope& e) { e.mutable_session_revoke_request()->set_session_id("s"); }},
    {27, "session_revoked_event", [](wire::Envelope& e) { e.mutable_session_revoked_event()->set_current(true); }},
    {28, "contact_group_create", [](wire::Envelope& e) { e.mutable_contact_group_create()->set_name("n"); }},
    {29, "contact_group_rename", [](wire::Envelope& e) { e.mutable_contact_group_rename()->set_group_id("g"); }},
    {30, "contact_group_delete", [](wire::Envelope& e) { e.mutable_contact_group_delete()->set_group_id("g"); }},
    {31, "contact_update", [](wire::Envelope& e) { e.mutable_contact_update()->set_update_group(true); }},
    {32, "contact_delete", [](wire::Envelope& e) { e.mutable_contact_delete()->set_contact_uin(100000); }},
    {33, "block_update", [](wire::Envelope& e) { e.mutable_block_update()->set_blocked(true); }},
    {34, "block_list_request", [](wire::Envelope& e) { e.mutable_block_list_request(); }},
    {35, "block_list_event", [](wire::Envelope& e) { e.mutable_block_list_event()->add_contacts()->set_uin(1); }},
    {36, "profile_get_request", [](wire::Envelope& e) { e.mutable_profile_get_request()->set_target_uin(100000); }},
    {37, "profile_event", [](wire::Envelope& e) { e.mutable_profile_event()->mutable_profile()->set_about("a"); }},
    {38, "profile_update_request",
     [](wire::Envelope& e) { e.mutable_profile_update_request()->add_privacy()->set_field(wire::PROFILE_FIELD_ABOUT); }},
    {39, "profile_update_result", [](wire::Envelope& e) { e.mutable_profile_update_result()->set_revision(2); }},
    {40, "directory_search_request",
     [](wire::Envelope& e) { e.mutable_directory_search_request()->add_criteria()->set_value("v"); }},
    {41, "directory_search_event",
     [](wire::Envelope& e) { e.mutable_directory_search_event()->add_results()->set_presence_visible(true); }},
    {42, "server_preferences_get_request", [](wire::Envelope& e) { e.mutable_server_preferences_get_request(); }},
    {43, "server_preferences_event",
     [](wire::Envelope& e) { e.mutable_server_preferences_event()->mutable_preferences()->set_revision(1); }},
    {44, "server_preferences_update_request",
     [](wire::Envelope& e) { e.mutable_server_preferences_update_request()->set_expected_revision(1); }},
    {45, "server_preferences_update_result",
     [](wire::Envelope& e) { e.mutable_server_preferences_update_result()->mutable_preferences(); }},
    {46, "friend_invitation_send",
     [](wire::Envelope& e) { e.mutable_friend_invitation_send()->set_recipient_email("a@b.c"); }},
    {47, "push_registration_update",
     [](wire::Envelope& e) { e.mutable_push_registration_update()->set_provider(wire::PUSH_PROVIDER_FCM); }},
    {48, "personal_e2ee_room_ensure",
     [](wire::Envelope& e) { e.mutable_personal_e2ee_room_ensure()->set_peer_uin(100000); }},
    {49, "personal_e2ee_room_state", [](wire::Envelope& e) { e.mutable_personal_e2ee_room_state()->set_cursor(1); }},
    {50, "personal_e2ee_event_submit", fillEventSubmit},
    {51, "personal_e2ee_event_accepted",
     [](wire::Envelope& e) { e.mutable_personal_e2ee_event_accepted()->set_signed_event("s"); }},
    {52, "personal_e2ee_fetch_request", [](wire::Envelope& e) { e.mutable_personal_e2ee_fetch_request()->set_limit(5); }},
    {53, "personal_e2ee_fetch_page",
     [](wire::Envelope& e) { e.mutable_personal_e2ee_fetch_page()->add_events()->set_cursor(1); }},
    {54, "personal_e2ee_ack", [](wire::Envelope& e) { e.mutable_personal_e2ee_ack()->set_proof_id("p"); }},
    {55, "personal_e2ee_ack_result", [](wire::Envelope& e) { e.mutable_personal_e2ee_ack_result()->set_cursor(2); }},
    {56, "personal_e2ee_proof_offer",
     [](wire::Envelope& e) {
         e.mutable_personal_e2ee_proof_offer()->set_purpose(wire::PERSONAL_E2EE_PROOF_PURPOSE_FETCH);
     }},
    {57, "personal_e2ee_proof_ready", [](wire::Envelope& e) { e.mutable_personal_e2ee_proof_ready()->set_proof_id("p"); }},
    {58, "conversation_appearance_get",
     [](wire::Envelope& e) { e.mutable_conversation_appearance_get()->set_after_peer_uin(1); }},
    {59, "conversation_appearance_event",
     [](wire::Envelope& e) { e.mutable_conversation_appearance_event()->add_states()->set_reset(true); }},
    {60, "conversation_appearance_update",
     [](wire::Envelope& e) { e.mutable_conversation_appearance_update()->mutable_state()->set_mutation_id("m"); }},
    {61, "conversation_appearance_result",
     [](wire::Envelope& e) { e.mutable_conversation_appearance_result()->set_conflict(true); }},
    {62, "attachment_begin",
     [](wire::Envelope& e) { e.mutable_attachment_begin()->mutable_descriptor()->set_kind(wire::ATTACHMENT_KIND_IMAGE); }},
    {63, "attachment_chunk", [](wire::Envelope& e) { e.mutable_attachment_chunk()->set_data(std::string(3, '\0')); }},
    {64, "attachment_commit", [](wire::Envelope& e) { e.mutable_attachment_commit()->set_attachment_id("a"); }},
    {65, "attachment_fetch", [](wire::Envelope& e) { e.mutable_attachment_fetch()->set_offset(9); }},
    {66, "attachment_cancel", [](wire::Envelope& e) { e.mutable_attachment_cancel()->set_attachment_id("a"); }},
    {67, "attachment_result", [](wire::Envelope& e) { e.mutable_attachment_result()->set_cancelled(true); }},
};

class SchemaEnvelopePayload : public testing::TestWithParam<PayloadCase> {};

TEST_P(SchemaEnvelopePayload, caseSitsAtItsFieldNumberAndRoundTrips)
{
    const PayloadCase& c = GetParam();
    wire::Envelope envelope;
    // The header fields get known nonzero values so that they are written, which puts the
    // payload's tag at a fixed position right after them.
    envelope.set_protocol_version(1);
    envelope.set_request_id("r");
    envelope.set_client_sequence(2);
    c.fill(envelope);
    // The oneof's enum values equal the field numbers, so the case compares directly with the
    // number. A fill function that selected a different payload stops the test here.
    ASSERT_EQ(static_cast<int>(envelope.payload_case()), c.number);

    const std::string bytes = envelope.SerializeAsString();
    // Version 1 (field 1), request id r (field 2) and sequence 2 (field 5) take seven bytes;
    // payload numbers start at 10 and so are written after them.
    const std::string header = fromHex("08 01 12 01 72 28 02");
    // Must hold before the next substr: it proves that bytes is at least as long as the header,
    // and substr throws if its start lies past the end.
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    // Field number times 8 plus wire type 2. For 15 that is 122, the single byte 7A; for 16 it is
    // 130, the two bytes 82 01. Hence the comparison below uses tag.size() rather than a fixed
    // width.
    const std::string tag = zav::test::varint((static_cast<std::uint64_t>(c.number) << 3) | 2);
    EXPECT_EQ(toHex(bytes.substr(header.size(), tag.size())), toHex(tag));

    wire::Envelope decoded;
    ASSERT_TRUE(decoded.ParseFromString(bytes));
    EXPECT_EQ(static_cast<int>(decoded.payload_case()), c.number);
    EXPECT_EQ(decoded.protocol_version(), 1u);
    EXPECT_EQ(decoded.request_id(), "r");
    EXPECT_EQ(decoded.client_sequence(), 2u);
    // The payload's own values are not compared one by one; getting the same bytes from the
    // decoded message covers them for each row.
    EXPECT_EQ(toHex(decoded.SerializeAsString()), toHex(bytes));
}

// Underscores are allowed in test names, so the payload names can be used unchanged, as long as
// they stay unique.
INSTANTIATE_TEST_SUITE_P(EveryCase, SchemaEnvelopePayload, testing::ValuesIn(payloadCases),
    [](const testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

// Zero bytes are a valid frame, so parsing succeeds, and only payload_case() tells a caller that
// no payload was chosen.
TEST(SchemaEnvelope, emptyFrameDecodesToDefaults)
{
    wire::Envelope envelope;
    ASSERT_TRUE(envelope.ParseFromString(""));
    EXPECT_EQ(envelope.protocol_version(), 0u);
    EXPECT_EQ(envelope.request_id(), "");
    EXPECT_EQ(envelope.event_id(), "");
    EXPECT_EQ(envelope.idempotency_key(), "");
    EXPECT_EQ(envelope.client_sequence(), 0u);
    EXPECT_EQ(envelope.payload_case(), wire::Envelope::PAYLOAD_NOT_SET);
}

TEST(SchemaEnvelope, headerFieldsLastOccurrenceWins)
{
    wire::Envelope envelope;
    // Reads as version 2, id a, sequence 5, then version 1, id b, sequence 7. The version goes
    // down, so keeping the larger value would fail too.
    ASSERT_TRUE(envelope.ParseFromString(fromHex("08 02 12 01 61 28 05 08 01 12 01 62 28 07")));
    EXPECT_EQ(envelope.protocol_version(), 1u);
    EXPECT_EQ(envelope.request_id(), "b");
    EXPECT_EQ(envelope.client_sequence(), 7u);
}

TEST(SchemaEnvelope, laterDifferentPayloadReplacesTheEarlierWhole)
{
    wire::Envelope envelope;
    // 08 01 is the version, 62 02 08 05 a heartbeat (field 12) with the time 5, and AA 01 00 an
    // empty contact list request (field 21).
    ASSERT_TRUE(envelope.ParseFromString(fromHex("08 01 62 02 08 05 AA 01 00")));
    EXPECT_EQ(envelope.payload_case(), wire::Envelope::kContactListRequest);
    EXPECT_FALSE(envelope.has_heartbeat());
    // Reading a payload that is not the current case gives a default instance: the 5 is gone, and
    // the read does not switch the case back.
    EXPECT_EQ(envelope.heartbeat().unix_milliseconds(), 0);
    // The dropped heartbeat is not kept among the retained bytes either.
    EXPECT_EQ(toHex(envelope.SerializeAsString()), "08 01 AA 01 00");
}

TEST(SchemaEnvelope, settingAPayloadReplacesTheCaseHeldBefore)
{
    wire::Envelope envelope;
    envelope.mutable_heartbeat()->set_unix_milliseconds(5);
    // Selecting another payload discards the one held, so a pointer from the earlier
    // mutable_heartbeat() must not be used after this.
    envelope.mutable_block_list_request();
    EXPECT_EQ(envelope.payload_case(), wire::Envelope::kBlockListRequest);
    EXPECT_EQ(toHex(envelope.SerializeAsString()), "92 02 00");

    // Clearing the oneof removes the payload together with its presence, so not even an empty
    // record is written.
    envelope.clear_payload();
    EXPECT_EQ(envelope.payload_case(), wire::Envelope::PAYLOAD_NOT_SET);
    EXPECT_EQ(envelope.SerializeAsString(), "");
}

// Unlike a switch to a different payload, a second record of the same one is merged field by
// field: text becomes b, sender_uin survives because second does not write it, and shared contacts
// are appended as 1, then 2. The rule applies again inside attachment, which ends with filename f
// from the first and byte length 10 from the second.
TEST(SchemaEnvelope, repeatedSamePayloadMerges)
{
    wire::MessageEvent first;
    first.set_text("a");
    first.set_sender_uin(100000);
    first.add_shared_contacts()->set_uin(1);
    first.mutable_attachment()->set_filename("f");
    wire::MessageEvent second;
    second.set_text("b");
    second.add_shared_contacts()->set_uin(2);
    second.mutable_attachment()->set_byte_length(10);

    wire::Envelope envelope;
    ASSERT_TRUE(envelope.ParseFromString(zav::test::lengthDelimited(16, first.SerializeAsString())
        + zav::test::lengthDelimited(16, second.SerializeAsString())));
    ASSERT_EQ(envelope.payload_case(), wire::Envelope::kMessageEvent);
    const wire::MessageEvent& merged = envelope.message_event();
    EXPECT_EQ(merged.text(), "b");
    EXPECT_EQ(merged.sender_uin(), 100000u);
    ASSERT_EQ(merged.shared_contacts_size(), 2);
    EXPECT_EQ(merged.shared_contacts(0).uin(), 1u);
    EXPECT_EQ(merged.shared_contacts(1).uin(), 2u);
    EXPECT_EQ(merged.attachment().filename(), "f");
    EXPECT_EQ(merged.attachment().byte_length(), 10u);
}

// Both records are field 21 with a two-byte body, 08 01 and 08 02. Fields the message does not
// declare are kept as they came, so merging joins them; a declared single number would have ended
// as 08 02 alone.
TEST(SchemaEnvelope, repeatedSamePayloadAppendsRetainedBytes)
{
    wire::Envelope envelope;
    ASSERT_TRUE(envelope.ParseFromString(fromHex("AA 01 02 08 01 AA 01 02 08 02")));
    ASSERT_EQ(envelope.payload_case(), wire::Envelope::kContactListRequest);
    EXPECT_EQ(toHex(envelope.contact_list_request().SerializeAsString()), "08 01 08 02");
}

// The wire carries field numbers and wire types but no message name, so one byte string can be
// valid for two messages. Here proof_id and signed_event have the same number, and the p written
// as one is read as the other. Only the enclosing payload number, 54 or 51, tells the receiver
// which message was meant.
TEST(SchemaEnvelope, sameBytesReadAsAckOrAcceptedEventByCaseOnly)
{
    wire::PersonalE2eeAck ack;
    ack.set_room_id("r");
    ack.set_cursor(4);
    ack.set_event_hash("h");
    ack.set_proof_id("p");
    const std::string bytes = ack.SerializeAsString();

    wire::PersonalE2eeEventAccepted accepted;
    ASSERT_TRUE(accepted.ParseFromString(bytes));
    EXPECT_EQ(accepted.signed_event(), "p");
    // Equal bytes show that reading them as the other message dropped and reordered nothing.
    EXPECT_EQ(accepted.SerializeAsString(), bytes);

    wire::Envelope asAck;
    ASSERT_TRUE(asAck.ParseFromString(zav::test::lengthDelimited(54, bytes)));
    EXPECT_EQ(asAck.payload_case(), wire::Envelope::kPersonalE2EeAck);
    wire::Envelope asAccepted;
    ASSERT_TRUE(asAccepted.ParseFromString(zav::test::lengthDelimited(51, bytes)));
    EXPECT_EQ(asAccepted.payload_case(), wire::Envelope::kPersonalE2EeEventAccepted);
}

} // namespace
