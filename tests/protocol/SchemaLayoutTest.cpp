// Pins the wire contract of every message: its full name and, with every field
// set, the number and wire type of each record it writes. A wrong field number,
// a fixed-width or zigzag type, or a list packed when it must not be (or the
// reverse) shows up as a different layout.

#include "tests/protocol/WireBytes.h"
#include "zav/protocol/v1/envelope.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace wire = zav::protocol::v1;

namespace {

using MessagePtr = std::shared_ptr<google::protobuf::MessageLite>;

// One row of the message table. A row doesn't hold a message but a recipe for one: the
// SchemaLayout tests call make() to get a filled message through its MessageLite base, then
// compare its type name and its bytes with the other two members. Keeping only the base type here
// lets unrelated generated classes share one array.
struct LayoutCase {
    // Used twice: appended to "zav.protocol.v1." it must equal the protobuf type name, and it is
    // also the test's parameter name. GoogleTest therefore needs it to be unique within the table
    // and made of letters, digits or underscores.
    std::string name;
    // Builds a new filled message on each call, so tests that run on the same row share no message
    // state.
    std::function<MessagePtr()> make;
    // Expected top-level records as "field:type", separated by spaces in ascending field number.
    // "v" is a varint, "l" a length-delimited record, and "v10" marks the ten-byte varint expected
    // wherever a fill stores -1. Other varints carry no length: 100000 takes three bytes and is
    // still written as "v". A nested message appears as a single "l", without its inner fields.
    std::string layout;
};

// Turns a fill function into a factory for Message. Message is named by the caller because it
// can't be deduced from the argument, while Fill is deduced, so both the generic lambdas in the
// table and plain functions such as fillDescriptor fit. The fill must set non-default values: a
// scalar without presence tracking is left out of the output when it is 0, false or empty, and its
// record would then be missing from the layout.
template <class Message, class Fill>
std::function<MessagePtr()> filled(Fill fill)
{
    // The fill is captured by value because the returned function outlives this call. The closure
    // isn't mutable, so the fill is called as a const object.
    return [fill] {
        auto message = std::make_shared<Message>();
        fill(*message);
        // Upcasts to the shared base type. The shared pointer keeps the deleter made for the
        // concrete Message.
        return MessagePtr(message);
    };
}

// Sets each of the ten fields in the AttachmentDescriptor row. The function is shared, so the
// messages that embed a descriptor carry the same full content through the round-trip test,
// although their own layouts show it only as one "l" record.
void fillDescriptor(wire::AttachmentDescriptor& d)
{
    d.set_attachment_id("a");
    d.set_kind(wire::ATTACHMENT_KIND_VOICE);
    d.set_filename("f.m4a");
    d.set_media_type("audio/mp4");
    d.set_byte_length(1024);
    // The string constructor takes a count and a character, giving 32 bytes of 0x11, which is the
    // length of a SHA-256 digest. The byte is plain ASCII, so it would also pass the UTF-8 check
    // that protobuf applies to text fields.
    d.set_sha256(std::string(32, '\x11'));
    d.set_duration_milliseconds(1500);
    // A value of -1 tells the integer encodings apart. As int64 it has all 64 bits set, and at
    // seven bits per byte that takes ten bytes, hence "v10". A zigzag type would map -1 to 1 and
    // write one byte, and a fixed-width type would use another wire type. A small positive time
    // would not separate int64 from sint64.
    d.set_accepted_unix_milliseconds(-1);
    d.set_expires_unix_milliseconds(-1);
    d.set_unavailable(true);
}

// Fills the state used by its own row and by the appearance event, update and result rows. The
// nested appearance gets only one field here, because the full set is pinned by the
// ConversationAppearance row.
void fillAppearanceState(wire::ConversationAppearanceState& s)
{
    s.set_peer_uin(100000);
    s.set_revision(2);
    s.set_reset(true);
    // mutable_appearance() creates the nested message and marks it present, which is what puts
    // record 4 in the layout.
    s.mutable_appearance()->set_font_size_tenths(120);
    s.set_mutation_id("m");
}

// Sets two fields only, enough to give the wrapping preference messages a non-empty nested record.
// The ServerPreferences row has its own fill that sets all four, so don't reuse this function
// there.
void fillPreferences(wire::ServerPreferences& p)
{
    p.set_require_contact_authorization(true);
    p.set_revision(4);
}

// Writes fields 1 to 35 of the profile. It is shared by the UserProfile row and by the event and
// update messages that nest a profile. A new profile field needs a setter here and a record in the
// UserProfile layout, since an unset field leaves no trace that the layout test could compare.
void fillProfile(wire::UserProfile& p)
{
    p.set_uin(100000);
    p.set_public_email("a@b.c");
    p.set_nickname("n");
    p.set_first_name("f");
    p.set_last_name("l");
    p.set_gender("g");
    // Two entries, because strings can't be packed: each element becomes its own record, giving
    // "7:l 7:l". A single entry would look the same as a non-repeated string field.
    p.add_spoken_language_ids("en");
    p.add_spoken_language_ids("de");
    p.set_birth_date("2000-01-01");
    p.set_homepage("h");
    p.set_home_street_address("s");
    p.set_home_city("c");
    p.set_home_state("st");
    p.set_home_postal_code("p");
    p.set_home_country("co");
    p.set_home_phone("ph");
    p.set_home_fax("fx");
    p.set_home_cellular("ce");
    p.set_work_company("wc");
    p.set_work_division_department("wd");
    p.set_work_position("wp");
    p.set_work_occupation("wo");
    p.set_work_city("wci");
    p.set_work_country("wco");
    p.set_work_homepage("wh");
    p.set_social_linkedin("li");
    p.set_social_facebook("fb");
    p.set_social_x_twitter("x");
    p.set_social_instagram("ig");
    p.set_social_telegram("tg");
    p.set_social_planet("pl");
    p.set_social_whatsapp("wa");
    p.set_social_vk("vk");
    p.set_about("ab");
    p.set_social_tiktok("tt");
    p.set_social_fido("fi");
}

// Each row pairs a fill with the layout it must produce. When a message gains a field, extend both
// together: a setter without a record makes the comparison fail, while a field left out of both
// goes unnoticed. Setter order doesn't matter to the layout, which follows field numbers.
const LayoutCase layoutCases[] = {
    // Handshake, heartbeat, acknowledgement, presence and messages.
    {"ClientHello", filled<wire::ClientHello>([](auto& m) {
         m.set_session_token("t");
         m.set_client_name("n");
         m.set_client_version("1.0");
         m.set_resume_after_event_id("e");
         // An enum travels as a varint, so it shows as "5:v". CLIENT_PLATFORM_LINUX is number 5,
         // and the UNSPECIFIED value is number 0, which would not be written for a field without
         // presence tracking.
         m.set_client_platform(wire::CLIENT_PLATFORM_LINUX);
         m.set_authority_server_id("a");
         m.set_route_id("r");
         // Repeated enums are expected packed: both capabilities share one length-delimited
         // record, "8:l". Written unpacked, the same two values would give "8:v 8:v".
         m.add_capabilities(wire::PROTOCOL_CAPABILITY_ROUTE_PROBE_V1);
         m.add_capabilities(wire::PROTOCOL_CAPABILITY_IDEMPOTENT_MESSAGE_V1);
         m.set_minimum_protocol_version(1);
         m.set_maximum_protocol_version(1);
         // This second packed list has its own field number, 11, and holds other values than the
         // first, so exchanging the contents of the two lists would change the bytes.
         m.add_required_capabilities(wire::PROTOCOL_CAPABILITY_SENDER_SYNC_V1);
         m.add_required_capabilities(wire::PROTOCOL_CAPABILITY_ATTACHMENTS_V1);
     }),
     "1:l 2:l 3:l 4:l 5:v 6:l 7:l 8:l 9:v 10:v 11:l"},
    {"ServerHello", filled<wire::ServerHello>([](auto& m) {
         m.set_uin(100000);
         m.set_heartbeat_interval_seconds(30);
         m.set_maximum_frame_bytes(65536);
         m.set_maximum_message_bytes(4096);
         m.set_authority_server_id("a");
         m.set_access_node_id("n");
         m.set_selected_route_id("r");
         m.add_capabilities(wire::PROTOCOL_CAPABILITY_ROUTE_PROBE_V1);
         m.add_capabilities(wire::PROTOCOL_CAPABILITY_ATTACHMENTS_V1);
         m.set_minimum_protocol_version(1);
         m.set_maximum_protocol_version(2);
     }),
     "1:v 2:v 3:v 4:v 5:l 6:l 7:l 8:l 9:v 10:v"},
    {"Heartbeat", filled<wire::Heartbeat>([](auto& m) { m.set_unix_milliseconds(-1); }), "1:v10"},
    {"Acknowledgement", filled<wire::Acknowledgement>([](auto& m) {
         m.set_kind(wire::ACK_KIND_RECIPIENT_DELIVERED);
         m.set_target_id("t");
         m.set_unix_milliseconds(-1);
     }),
     "1:v 2:l 3:v10"},
    {"PresenceUpdate", filled<wire::PresenceUpdate>([](auto& m) {
         m.set_subject_uin(100000);
         m.set_status(wire::PRESENCE_STATUS_AWAY);
         // Field number 3 does not occur in this layout, which goes from 2 to 4. The records must
         // keep their numbers and not be renumbered to close the gap, because peers identify a
         // field by its number alone.
         m.set_changed_unix_milliseconds(-1);
         m.set_mobile_online(true);
     }),
     "1:v 2:v 4:v10 5:v"},
    {"SharedContactCard", filled<wire::SharedContactCard>([](auto& m) {
         m.set_uin(100000);
         m.set_display_name("d");
     }),
     "1:v 2:l"},
    {"MessageSend", filled<wire::MessageSend>([](auto& m) {
         m.set_client_message_id("c");
         m.set_recipient_uin(100000);
         m.set_text("hi");
         m.set_client_unix_milliseconds(-1);
         // Two numbers in a packed list give the single record "5:l". Compare the shared contacts
         // of MessageEvent, which are messages and so can't be packed.
         m.add_shared_contact_uins(100001);
         m.add_shared_contact_uins(100002);
     }),
     "1:l 2:v 3:l 4:v10 5:l"},
    {"MessageEvent", filled<wire::MessageEvent>([](auto& m) {
         m.set_message_id("m");
         m.set_client_message_id("c");
         m.set_sender_uin(100000);
         m.set_recipient_uin(100001);
         m.set_text("hi");
         m.set_server_unix_milliseconds(-1);
         // Each element of a repeated message is a record of its own, hence "7:l 7:l". The
         // different uins let the layout and round-trip tests work on two distinct elements, so a
         // changed order would alter the bytes.
         m.add_shared_contacts()->set_uin(1);
         m.add_shared_contacts()->set_uin(2);
         fillDescriptor(*m.mutable_attachment());
     }),
     "1:l 2:l 3:v 4:v 5:l 6:v10 7:l 7:l 8:l"},

    // Appearance and attachments.
    {"ConversationAppearance", filled<wire::ConversationAppearance>([](auto& m) {
         m.set_preferred_font("Arial");
         m.set_fallback_family("sans");
         m.set_font_size_tenths(120);
         // The six colours use the small numbers 1 to 6. None is 0, since black as 0 would be
         // dropped from the output of a field without presence tracking, and the different values
         // keep the colours distinguishable in a hex dump.
         m.set_incoming_text_rgb(1);
         m.set_outgoing_text_rgb(2);
         m.set_incoming_background_rgb(3);
         m.set_outgoing_background_rgb(4);
         m.set_history_background_rgb(5);
         m.set_composer_background_rgb(6);
     }),
     "1:l 2:l 3:v 4:v 5:v 6:v 7:v 8:v 9:v"},
    {"ConversationAppearanceState", filled<wire::ConversationAppearanceState>(fillAppearanceState),
     "1:v 2:v 3:v 4:l 5:l"},
    {"ConversationAppearanceGet", filled<wire::ConversationAppearanceGet>([](auto& m) {
         m.set_peer_uin(100000);
         m.set_after_peer_uin(100001);
     }),
     "1:v 2:v"},
    {"ConversationAppearanceEvent", filled<wire::ConversationAppearanceEvent>([](auto& m) {
         // Adding two equal states is enough here: the layout counts records, so "1:l 1:l" shows
         // that the field repeats. The inner layout is pinned by the ConversationAppearanceState
         // row.
         fillAppearanceState(*m.add_states());
         fillAppearanceState(*m.add_states());
         m.set_next_after_peer_uin(100000);
     }),
     "1:l 1:l 2:v"},
    {"ConversationAppearanceUpdate", filled<wire::ConversationAppearanceUpdate>([](auto& m) {
         fillAppearanceState(*m.mutable_state());
         m.set_expected_revision(1);
     }),
     "1:l 2:v"},
    {"ConversationAppearanceResult", filled<wire::ConversationAppearanceResult>([](auto& m) {
         fillAppearanceState(*m.mutable_state());
         m.set_conflict(true);
         m.set_acknowledged_mutation_id("m");
     }),
     "1:l 2:v 3:l"},
    {"AttachmentDescriptor", filled<wire::AttachmentDescriptor>(fillDescriptor),
     "1:l 2:v 3:l 4:l 5:v 6:l 7:v 8:v10 9:v10 10:v"},
    {"AttachmentBegin", filled<wire::AttachmentBegin>([](auto& m) {
         m.set_client_message_id("c");
         m.set_recipient_uin(100000);
         fillDescriptor(*m.mutable_descriptor());
     }),
     "1:l 2:v 3:l"},
    {"AttachmentChunk", filled<wire::AttachmentChunk>([](auto& m) {
         m.set_attachment_id("a");
         // A non-zero offset is needed for record 2 to appear. The first chunk of a transfer, at
         // offset 0, would leave that record out if the field has no presence tracking, and a
         // reader would then see the default 0.
         m.set_offset(49152);
         m.set_data("xyz");
     }),
     "1:l 2:v 3:l"},
    {"AttachmentCommit", filled<wire::AttachmentCommit>([](auto& m) { m.set_attachment_id("a"); }), "1:l"},
    {"AttachmentFetch", filled<wire::AttachmentFetch>([](auto& m) {
         m.set_attachment_id("a");
         m.set_offset(1);
         m.set_message_id("m");
     }),
     "1:l 2:v 3:l"},
    {"AttachmentCancel", filled<wire::AttachmentCancel>([](auto& m) { m.set_attachment_id("a"); }), "1:l"},
    {"AttachmentResult", filled<wire::AttachmentResult>([](auto& m) {
         fillDescriptor(*m.mutable_descriptor());
         m.set_next_offset(1);
         m.set_data("d");
         m.set_message_id("m");
         m.set_client_message_id("c");
         m.set_cancelled(true);
     }),
     "1:l 2:v 3:l 4:l 5:l 6:v"},

    // Contact list and authorization.
    {"ContactAuthorizationSend", filled<wire::ContactAuthorizationSend>([](auto& m) {
         m.set_target_uin(100000);
         m.set_message("please");
     }),
     "1:v 2:l"},
    {"ContactAuthorizationDecision", filled<wire::ContactAuthorizationDecision>([](auto& m) {
         m.set_authorization_request_id("r");
         m.set_accept(true);
     }),
     "1:l 2:v"},
    {"ContactAuthorizationEvent", filled<wire::ContactAuthorizationEvent>([](auto& m) {
         m.set_authorization_request_id("r");
         m.set_requester_uin(100000);
         m.set_requester_display_name("d");
         m.set_message("please");
         m.set_created_unix_milliseconds(-1);
     }),
     "1:l 2:v 3:l 4:l 5:v10"},
    {"ContactListRequest", filled<wire::ContactListRequest>([](auto&) {}), ""},
    {"Contact", filled<wire::Contact>([](auto& m) {
         m.set_uin(100000);
         m.set_display_name("d");
         m.set_local_alias("a");
         m.set_presence(wire::PRESENCE_STATUS_ONLINE);
         // The group id is record 6, and number 5 does not occur in the layout. As in
         // PresenceUpdate, the gap is part of the contract being pinned.
         m.set_group_id("g");
         m.set_birthday_today(true);
         m.set_mobile_online(true);
     }),
     "1:v 2:l 3:l 4:v 6:l 7:v 8:v"},
    {"ContactListEvent", filled<wire::ContactListEvent>([](auto& m) {
         // Contacts and groups each get two elements, giving "1:l 1:l 2:l 2:l". All elements of
         // field 1 come before those of field 2, because the records are grouped by field number.
         m.add_contacts()->set_uin(1);
         m.add_contacts()->set_uin(2);
         m.add_groups()->set_group_id("g1");
         m.add_groups()->set_group_id("g2");
     }),
     "1:l 1:l 2:l 2:l"},
    {"ContactAuthorizationResult", filled<wire::ContactAuthorizationResult>([](auto& m) {
         m.set_authorization_request_id("r");
         m.set_contact_uin(100000);
         m.set_contact_display_name("d");
         m.set_accepted(true);
     }),
     "1:l 2:v 3:l 4:v"},

    // Sessions, contact groups, contact edits and blocking.
    {"SessionListRequest", filled<wire::SessionListRequest>([](auto&) {}), ""},
    {"SessionInfo", filled<wire::SessionInfo>([](auto& m) {
         m.set_session_id("s");
         m.set_client_name("n");
         // The three times are all -1, so each of the records 3, 4 and 5 has to show the ten-byte
         // form by itself. One of them changed to a zigzag or fixed-width type would alter only
         // its own entry.
         m.set_created_unix_milliseconds(-1);
         m.set_expires_unix_milliseconds(-1);
         m.set_last_seen_unix_milliseconds(-1);
         m.set_current(true);
         m.set_client_product("p");
         m.set_client_version("v");
         m.set_client_platform(wire::CLIENT_PLATFORM_IOS);
     }),
     "1:l 2:l 3:v10 4:v10 5:v10 6:v 7:l 8:l 9:v"},
    {"SessionListEvent", filled<wire::SessionListEvent>([](auto& m) {
         m.add_sessions()->set_session_id("a");
         m.add_sessions()->set_session_id("b");
     }),
     "1:l 1:l"},
    {"SessionRevokeRequest", filled<wire::SessionRevokeRequest>([](auto& m) { m.set_session_id("s"); }),
     "1:l"},
    {"SessionRevokedEvent", filled<wire::SessionRevokedEvent>([](auto& m) {
         m.set_session_id("s");
         m.set_current(true);
     }),
     "1:l 2:v"},
    {"ContactGroup", filled<wire::ContactGroup>([](auto& m) {
         m.set_group_id("g");
         m.set_name("n");
         // A negative order is used for the same reason as the times. A protobuf int32 is
         // sign-extended to 64 bits before it is written, so -1 takes ten bytes here as well. The
         // layout therefore can't tell int32 from int64, and a static_assert further down settles
         // that.
         m.set_sort_order(-1);
     }),
     "1:l 2:l 3:v10"},
    {"ContactGroupCreate", filled<wire::ContactGroupCreate>([](auto& m) { m.set_name("n"); }), "1:l"},
    {"ContactGroupRename", filled<wire::ContactGroupRename>([](auto& m) {
         m.set_group_id("g");
         m.set_name("n");
     }),
     "1:l 2:l"},
    {"ContactGroupDelete", filled<wire::ContactGroupDelete>([](auto& m) { m.set_group_id("g"); }), "1:l"},
    {"ContactUpdate", filled<wire::ContactUpdate>([](auto& m) {
         m.set_contact_uin(100000);
         m.set_local_alias("a");
         m.set_group_id("g");
         m.set_update_alias(true);
         m.set_update_group(true);
     }),
     "1:v 2:l 3:l 4:v 5:v"},
    {"ContactDelete", filled<wire::ContactDelete>([](auto& m) { m.set_contact_uin(100000); }), "1:v"},
    {"BlockUpdate", filled<wire::BlockUpdate>([](auto& m) {
         m.set_contact_uin(100000);
         m.set_blocked(true);
     }),
     "1:v 2:v"},
    {"BlockListRequest", filled<wire::BlockListRequest>([](auto&) {}), ""},
    {"BlockedContact", filled<wire::BlockedContact>([](auto& m) {
         m.set_uin(100000);
         m.set_display_name("d");
     }),
     "1:v 2:l"},
    {"BlockListEvent", filled<wire::BlockListEvent>([](auto& m) {
         m.add_contacts()->set_uin(1);
         m.add_contacts()->set_uin(2);
     }),
     "1:l 1:l"},

    // Profile and directory.
    {"UserProfile", filled<wire::UserProfile>(fillProfile),
     "1:v 2:l 3:l 4:l 5:l 6:l 7:l 7:l 8:l 9:l 10:l 11:l 12:l 13:l 14:l 15:l 16:l 17:l 18:l 19:l 20:l "
     "21:l 22:l 23:l 24:l 25:l 26:l 27:l 28:l 29:l 30:l 31:l 32:l 33:l 34:l 35:l"},
    {"ProfileFieldPrivacy", filled<wire::ProfileFieldPrivacy>([](auto& m) {
         m.set_field(wire::PROFILE_FIELD_NICKNAME);
         // PROFILE_VISIBILITY_PRIVATE is number 0 in this enum, a real setting and not an
         // UNSPECIFIED placeholder. PUBLIC, number 2, is used so that record 2 is written. A
         // reader that finds no visibility record gets PRIVATE.
         m.set_visibility(wire::PROFILE_VISIBILITY_PUBLIC);
     }),
     "1:v 2:v"},
    {"ProfileGetRequest", filled<wire::ProfileGetRequest>([](auto& m) { m.set_target_uin(100000); }), "1:v"},
    {"ProfileEvent", filled<wire::ProfileEvent>([](auto& m) {
         // The nested profile holds 36 records of its own, yet it counts as one "1:l" here. Its
         // content is still exercised by the round trip, which compares the complete bytes.
         fillProfile(*m.mutable_profile());
         m.add_privacy()->set_field(wire::PROFILE_FIELD_NICKNAME);
         m.add_privacy()->set_field(wire::PROFILE_FIELD_ABOUT);
         m.set_revision(3);
         m.set_own_profile(true);
     }),
     "1:l 2:l 2:l 3:v 4:v"},
    {"ProfileUpdateRequest", filled<wire::ProfileUpdateRequest>([](auto& m) {
         fillProfile(*m.mutable_profile());
         m.add_privacy()->set_field(wire::PROFILE_FIELD_NICKNAME);
         m.add_privacy()->set_field(wire::PROFILE_FIELD_ABOUT);
         m.set_expected_revision(3);
     }),
     "1:l 2:l 2:l 3:v"},
    {"ProfileUpdateResult", filled<wire::ProfileUpdateResult>([](auto& m) { m.set_revision(4); }), "1:v"},
    {"DirectoryCriterion", filled<wire::DirectoryCriterion>([](auto& m) {
         m.set_field(wire::PROFILE_FIELD_HOME_CITY);
         m.set_value("Berlin");
     }),
     "1:v 2:l"},
    {"DirectorySearchRequest", filled<wire::DirectorySearchRequest>([](auto& m) {
         m.set_exact_uin(100000);
         // Only the value of each criterion is set, since the inner fields have their own row. The
         // two criteria become two records under field 2.
         m.add_criteria()->set_value("a");
         m.add_criteria()->set_value("b");
         m.set_minimum_age(18);
         m.set_maximum_age(99);
         m.set_cursor("c");
         m.set_page_size(20);
         m.set_online_only(true);
     }),
     "1:v 2:l 2:l 3:v 4:v 5:l 6:v 7:v"},
    {"DirectoryResult", filled<wire::DirectoryResult>([](auto& m) {
         m.set_uin(100000);
         m.set_nickname("n");
         m.set_first_name("f");
         m.set_last_name("l");
         m.set_public_email("e");
         m.set_presence(wire::PRESENCE_STATUS_ONLINE);
         m.set_presence_visible(true);
     }),
     "1:v 2:l 3:l 4:l 5:l 6:v 7:v"},
    {"DirectorySearchEvent", filled<wire::DirectorySearchEvent>([](auto& m) {
         m.add_results()->set_uin(1);
         m.add_results()->set_uin(2);
         m.set_next_cursor("c");
     }),
     "1:l 1:l 2:l"},

    // Server preferences, push registration, friend invitation, protocol error.
    {"ServerPreferences", filled<wire::ServerPreferences>([](auto& m) {
         m.set_require_contact_authorization(true);
         m.set_accept_messages_only_from_contacts(true);
         m.set_hide_presence_outside_contacts(true);
         m.set_revision(9);
     }),
     "1:v 2:v 3:v 4:v"},
    {"ServerPreferencesGetRequest", filled<wire::ServerPreferencesGetRequest>([](auto&) {}), ""},
    {"ServerPreferencesEvent", filled<wire::ServerPreferencesEvent>([](auto& m) {
         fillPreferences(*m.mutable_preferences());
     }),
     "1:l"},
    {"ServerPreferencesUpdateRequest", filled<wire::ServerPreferencesUpdateRequest>([](auto& m) {
         fillPreferences(*m.mutable_preferences());
         m.set_expected_revision(3);
     }),
     "1:l 2:v"},
    {"ServerPreferencesUpdateResult", filled<wire::ServerPreferencesUpdateResult>([](auto& m) {
         fillPreferences(*m.mutable_preferences());
     }),
     "1:l"},
    {"FriendInvitationSend", filled<wire::FriendInvitationSend>([](auto& m) {
         m.set_recipient_email("a@b.c");
         m.set_personal_message("hi");
     }),
     "1:l 2:l"},
    {"PushRegistrationUpdate", filled<wire::PushRegistrationUpdate>([](auto& m) {
         m.set_provider(wire::PUSH_PROVIDER_APNS_PRODUCTION);
         m.set_installation_id("i");
         m.set_active(true);
     }),
     "1:v 2:l 3:v"},
    {"ProtocolError", filled<wire::ProtocolError>([](auto& m) {
         m.set_code("c");
         m.set_message("m");
         m.set_retryable(true);
         // Two version numbers in one packed record, "4:l". Their element type is checked by the
         // last static_assert, since a varint doesn't tell its declared width.
         m.add_supported_versions(1);
         m.add_supported_versions(2);
     }),
     "1:l 2:l 3:v 4:l"},

    // Personal end-to-end encryption.
    {"PersonalE2eeRoomEnsure", filled<wire::PersonalE2eeRoomEnsure>([](auto& m) {
         m.set_peer_uin(100000);
         m.set_own_account_generation(1);
         m.set_peer_account_generation(2);
     }),
     "1:v 2:v 3:v"},
    {"PersonalE2eeRoomState", filled<wire::PersonalE2eeRoomState>([](auto& m) {
         m.set_room_id("r");
         m.set_participant_low_uin(100000);
         m.set_participant_low_generation(1);
         m.set_participant_high_uin(100001);
         m.set_participant_high_generation(2);
         m.set_authority_server_id("a");
         m.set_authority_source_id("s");
         m.set_space_id("p");
         m.set_ordering_version(1);
         m.set_sequencer_key_id("k");
         m.set_sequencer_public_key("K");
         m.set_cursor(7);
         m.set_event_hash("h");
     }),
     "1:l 2:v 3:v 4:v 5:v 6:l 7:l 8:l 9:v 10:l 11:l 12:v 13:l"},
    {"PersonalE2eeEventSubmit", filled<wire::PersonalE2eeEventSubmit>([](auto& m) {
         m.set_room_id("r");
         m.set_operation_id("o");
         m.set_kind(wire::PERSONAL_E2EE_EVENT_KIND_APPLICATION);
         m.set_actor_binding("a");
         // Like other length-delimited elements, the bindings can't be packed, so two of them give
         // "5:l 5:l" in the middle of the layout.
         m.add_target_bindings("t1");
         m.add_target_bindings("t2");
         m.set_trust_heads_hash("h");
         m.set_opaque_payload("p");
         m.set_expected_cursor(3);
         m.set_expected_parent_hash("e");
         m.set_proof_id("i");
     }),
     "1:l 2:l 3:v 4:l 5:l 5:l 6:l 7:l 8:v 9:l 10:l"},
    {"PersonalE2eeEventAccepted", filled<wire::PersonalE2eeEventAccepted>([](auto& m) {
         m.set_room_id("r");
         m.set_cursor(1);
         m.set_event_hash("h");
         m.set_signed_event("s");
     }),
     "1:l 2:v 3:l 4:l"},
    {"PersonalE2eeFetchRequest", filled<wire::PersonalE2eeFetchRequest>([](auto& m) {
         m.set_room_id("r");
         m.set_after_cursor(1);
         m.set_limit(50);
         m.set_proof_id("i");
     }),
     "1:l 2:v 3:v 4:l"},
    {"PersonalE2eeFetchPage", filled<wire::PersonalE2eeFetchPage>([](auto& m) {
         m.set_room_id("r");
         // The events carry only a cursor. The cursors 1 and 2 make the two records different, and
         // 3 for the next cursor keeps it apart from both.
         m.add_events()->set_cursor(1);
         m.add_events()->set_cursor(2);
         m.set_next_cursor(3);
         m.set_has_more(true);
     }),
     "1:l 2:l 2:l 3:v 4:v"},
    {"PersonalE2eeAck", filled<wire::PersonalE2eeAck>([](auto& m) {
         m.set_room_id("r");
         m.set_cursor(1);
         m.set_event_hash("h");
         m.set_proof_id("i");
     }),
     "1:l 2:v 3:l 4:l"},
    {"PersonalE2eeAckResult", filled<wire::PersonalE2eeAckResult>([](auto& m) {
         m.set_room_id("r");
         m.set_cursor(1);
         m.set_event_hash("h");
     }),
     "1:l 2:v 3:l"},
    {"PersonalE2eeProofOffer", filled<wire::PersonalE2eeProofOffer>([](auto& m) {
         m.set_room_id("r");
         m.set_purpose(wire::PERSONAL_E2EE_PROOF_PURPOSE_ACK);
         m.set_native_request("q");
         m.set_native_response("s");
     }),
     "1:l 2:v 3:l 4:l"},
    {"PersonalE2eeProofReady", filled<wire::PersonalE2eeProofReady>([](auto& m) { m.set_proof_id("i"); }),
     "1:l"},

    // The frame itself.
    {"Envelope", filled<wire::Envelope>([](auto& m) {
         m.set_protocol_version(1);
         m.set_request_id("r");
         m.set_event_id("e");
         m.set_idempotency_key("k");
         m.set_client_sequence(3);
         // Calling mutable_heartbeat() without setting anything is enough: it marks the nested
         // message as present, and a present but empty message is written as a tag and a length of
         // 0. That is why "12:l" appears although the heartbeat has no content. A plain read
         // through heartbeat() would not create it.
         m.mutable_heartbeat();
     }),
     "1:v 2:l 3:l 4:l 5:v 12:l"},
};

// Needs no fixture state. Each TEST_P below runs once per table row, and GetParam() returns that
// row.
class SchemaLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(SchemaLayout, fullNameAndRecordLayoutWithEveryFieldSet)
{
    const LayoutCase& c = GetParam();
    const MessagePtr message = c.make();
    // The full name is compared as well as the bytes because the bytes never contain it: two
    // messages with the same fields would encode alike.
    EXPECT_EQ(message->GetTypeName(), "zav.protocol.v1." + c.name);
    const std::string bytes = message->SerializeAsString();
    // On a mismatch the hex dump is printed beside the two layouts, so the offending record can be
    // found in the raw bytes.
    EXPECT_EQ(zav::test::wireLayout(bytes), c.layout) << zav::test::toHex(bytes);
}

TEST_P(SchemaLayout, everyFieldSurvivesARoundTrip)
{
    const MessagePtr message = GetParam().make();
    const std::string bytes = message->SerializeAsString();
    // New() makes an empty message of the same concrete type through the base pointer. It returns
    // an owning raw pointer, which the unique_ptr takes over.
    std::unique_ptr<google::protobuf::MessageLite> decoded(message->New());
    // ASSERT rather than EXPECT, because after a failed parse the message may be partly filled and
    // comparing it would only add noise.
    ASSERT_TRUE(decoded->ParseFromString(bytes));
    // The base class has no field-by-field comparison, so equality is judged by encoding again.
    // Hex text keeps a failure readable when the bytes are not printable.
    EXPECT_EQ(zav::test::toHex(decoded->SerializeAsString()), zav::test::toHex(bytes));
}

TEST_P(SchemaLayout, defaultMessageIsZeroBytesAndZeroBytesParse)
{
    // The filled message serves only to reach its concrete type. The one under test is the fresh
    // object from New().
    const MessagePtr message = GetParam().make();
    std::unique_ptr<google::protobuf::MessageLite> empty(message->New());
    EXPECT_EQ(empty->SerializeAsString(), "");
    // Parsing no bytes succeeds only if the message has no required fields. The second
    // serialization then confirms that the parse didn't set anything.
    EXPECT_TRUE(empty->ParseFromString(""));
    EXPECT_EQ(empty->SerializeAsString(), "");
}

// ValuesIn turns each row into a parameter, and the lambda replaces the default numeric suffix
// with the message name, so a failure reads as, for example,
// EveryMessage/SchemaLayout.everyFieldSurvivesARoundTrip/Heartbeat.
INSTANTIATE_TEST_SUITE_P(EveryMessage, SchemaLayout, testing::ValuesIn(layoutCases),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// The C++ types of the numeric fields whose width or sign the wire cannot
// show: signed times and sort order (a uint64 would read -1 as 2^64 - 1) and
// 32-bit fields (a wider type would not drop the high bits of a long varint).
template <class Expected, class Message, class Actual>
constexpr bool returns(Actual (Message::*)() const)
{
    // Message and Actual are deduced from the getter's address, so a call names only the expected
    // type. is_same_v allows no conversion: an int64 getter doesn't pass as uint64. The pointer
    // itself is never used, which lets the check run at compile time.
    return std::is_same_v<Actual, Expected>;
}

static_assert(returns<std::int64_t>(&wire::Heartbeat::unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::Acknowledgement::unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::PresenceUpdate::changed_unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::MessageSend::client_unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::MessageEvent::server_unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::AttachmentDescriptor::accepted_unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::AttachmentDescriptor::expires_unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::ContactAuthorizationEvent::created_unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::SessionInfo::created_unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::SessionInfo::expires_unix_milliseconds));
static_assert(returns<std::int64_t>(&wire::SessionInfo::last_seen_unix_milliseconds));
// int32, unlike the times above: -1 gives the same ten bytes for both widths, so only the getter's
// type shows the difference.
static_assert(returns<std::int32_t>(&wire::ContactGroup::sort_order));

// Example of the difference: a varint holding 4294967297, which is 2^32 + 1, is read as 1 by a
// uint32 field but kept whole by a uint64 field. Small values such as those in the table give the
// same bytes for both.
static_assert(returns<std::uint32_t>(&wire::Envelope::protocol_version));
static_assert(returns<std::uint32_t>(&wire::ClientHello::minimum_protocol_version));
static_assert(returns<std::uint32_t>(&wire::ClientHello::maximum_protocol_version));
static_assert(returns<std::uint32_t>(&wire::ServerHello::heartbeat_interval_seconds));
static_assert(returns<std::uint32_t>(&wire::ServerHello::maximum_frame_bytes));
static_assert(returns<std::uint32_t>(&wire::ServerHello::maximum_message_bytes));
static_assert(returns<std::uint32_t>(&wire::ServerHello::minimum_protocol_version));
static_assert(returns<std::uint32_t>(&wire::ServerHello::maximum_protocol_version));
static_assert(returns<std::uint32_t>(&wire::ConversationAppearance::font_size_tenths));
static_assert(returns<std::uint32_t>(&wire::ConversationAppearance::incoming_text_rgb));
static_assert(returns<std::uint32_t>(&wire::ConversationAppearance::outgoing_text_rgb));
static_assert(returns<std::uint32_t>(&wire::ConversationAppearance::incoming_background_rgb));
static_assert(returns<std::uint32_t>(&wire::ConversationAppearance::outgoing_background_rgb));
static_assert(returns<std::uint32_t>(&wire::ConversationAppearance::history_background_rgb));
static_assert(returns<std::uint32_t>(&wire::ConversationAppearance::composer_background_rgb));
static_assert(returns<std::uint32_t>(&wire::AttachmentDescriptor::duration_milliseconds));
static_assert(returns<std::uint32_t>(&wire::DirectorySearchRequest::minimum_age));
static_assert(returns<std::uint32_t>(&wire::DirectorySearchRequest::maximum_age));
static_assert(returns<std::uint32_t>(&wire::DirectorySearchRequest::page_size));
static_assert(returns<std::uint32_t>(&wire::PersonalE2eeRoomState::ordering_version));
static_assert(returns<std::uint32_t>(&wire::PersonalE2eeFetchRequest::limit));
// A repeated field has a getter that takes an index, and its getter without arguments returns the
// whole container, so returns() would see the wrong type. decltype examines the indexed call
// without running it, so no element 0 has to exist.
static_assert(std::is_same_v<decltype(std::declval<const wire::ProtocolError&>().supported_versions(0)), std::uint32_t>);

// Enumerations: numbered from 0 without a gap, with exactly these names.
struct EnumCase {
    // Serves only as the test's parameter name and isn't compared with the schema.
    std::string name;
    // Takes a plain int so that enums of different types fit in one struct.
    std::function<std::string(int)> nameOf;
    std::function<bool(int)> isNamed;
    // The position is the expected number: values[0] is the name of 0, values[1] the name of 1,
    // and so on.
    std::vector<std::string> values;
};

// Wraps the two generated functions of one enum. Enum is deduced from the name function, which is
// why the table passes it with its template argument spelled out. The validity function already
// takes an int and is stored as it is.
template <class Enum>
EnumCase enumCase(std::string name, const std::string& (*nameOf)(Enum), bool (*isValid)(int),
    std::vector<std::string> values)
{
    // The cast gives the name function its own enum type, and the returned reference is copied
    // into a string.
    return {std::move(name), [nameOf](int n) { return nameOf(static_cast<Enum>(n)); }, isValid,
        std::move(values)};
}

// Names stand in numeric order, so a new value goes at the end of its list. Inserting one in the
// middle shifts the expected number of each name after it. ProfileVisibility is the one enum here
// whose 0 is a usable setting instead of UNSPECIFIED.
const EnumCase enumCases[] = {
    enumCase("ClientPlatform", wire::ClientPlatform_Name<wire::ClientPlatform>, wire::ClientPlatform_IsValid,
        {"CLIENT_PLATFORM_UNSPECIFIED", "CLIENT_PLATFORM_WINDOWS", "CLIENT_PLATFORM_MACOS", "CLIENT_PLATFORM_IOS",
            "CLIENT_PLATFORM_ANDROID", "CLIENT_PLATFORM_LINUX"}),
    enumCase("ProtocolCapability", wire::ProtocolCapability_Name<wire::ProtocolCapability>,
        wire::ProtocolCapability_IsValid,
        {"PROTOCOL_CAPABILITY_UNSPECIFIED", "PROTOCOL_CAPABILITY_ROUTE_PROBE_V1",
            "PROTOCOL_CAPABILITY_ROUTE_DIAGNOSTICS_V1", "PROTOCOL_CAPABILITY_IDEMPOTENT_MESSAGE_V1",
            "PROTOCOL_CAPABILITY_TECHNICAL_NODE_IDS_V1", "PROTOCOL_CAPABILITY_PUSH_REGISTRATION_V1",
            "PROTOCOL_CAPABILITY_SENDER_SYNC_V1", "PROTOCOL_CAPABILITY_PERSONAL_E2EE_ORDERING_V1",
            "PROTOCOL_CAPABILITY_PERSONAL_E2EE_ROLE_MIRROR_V1", "PROTOCOL_CAPABILITY_CONVERSATION_APPEARANCE_V1",
            "PROTOCOL_CAPABILITY_ATTACHMENTS_V1"}),
    enumCase("AckKind", wire::AckKind_Name<wire::AckKind>, wire::AckKind_IsValid,
        {"ACK_KIND_UNSPECIFIED", "ACK_KIND_SERVER_ACCEPTED", "ACK_KIND_RECIPIENT_DELIVERED",
            "ACK_KIND_EVENT_PROCESSED", "ACK_KIND_SENDER_SYNCED"}),
    enumCase("PresenceStatus", wire::PresenceStatus_Name<wire::PresenceStatus>, wire::PresenceStatus_IsValid,
        {"PRESENCE_STATUS_UNSPECIFIED", "PRESENCE_STATUS_OFFLINE", "PRESENCE_STATUS_ONLINE", "PRESENCE_STATUS_AWAY",
            "PRESENCE_STATUS_NOT_AVAILABLE", "PRESENCE_STATUS_OCCUPIED", "PRESENCE_STATUS_DO_NOT_DISTURB",
            "PRESENCE_STATUS_FREE_FOR_CHAT", "PRESENCE_STATUS_INVISIBLE"}),
    enumCase("AttachmentKind", wire::AttachmentKind_Name<wire::AttachmentKind>, wire::AttachmentKind_IsValid,
        {"ATTACHMENT_KIND_UNSPECIFIED", "ATTACHMENT_KIND_FILE", "ATTACHMENT_KIND_IMAGE", "ATTACHMENT_KIND_VOICE"}),
    enumCase("ProfileField", wire::ProfileField_Name<wire::ProfileField>, wire::ProfileField_IsValid,
        {"PROFILE_FIELD_UNSPECIFIED", "PROFILE_FIELD_PUBLIC_EMAIL", "PROFILE_FIELD_NICKNAME",
            "PROFILE_FIELD_FIRST_NAME", "PROFILE_FIELD_LAST_NAME", "PROFILE_FIELD_GENDER", "PROFILE_FIELD_BIRTH_DATE",
            "PROFILE_FIELD_SPOKEN_LANGUAGE", "PROFILE_FIELD_HOMEPAGE", "PROFILE_FIELD_HOME_STREET_ADDRESS",
            "PROFILE_FIELD_HOME_CITY", "PROFILE_FIELD_HOME_STATE", "PROFILE_FIELD_HOME_POSTAL_CODE",
            "PROFILE_FIELD_HOME_COUNTRY", "PROFILE_FIELD_HOME_PHONE", "PROFILE_FIELD_HOME_FAX",
            "PROFILE_FIELD_HOME_CELLULAR", "PROFILE_FIELD_WORK_COMPANY", "PROFILE_FIELD_WORK_DIVISION_DEPARTMENT",
            "PROFILE_FIELD_WORK_POSITION", "PROFILE_FIELD_WORK_OCCUPATION", "PROFILE_FIELD_WORK_CITY",
            "PROFILE_FIELD_WORK_COUNTRY", "PROFILE_FIELD_WORK_HOMEPAGE", "PROFILE_FIELD_SOCIAL_LINKEDIN",
            "PROFILE_FIELD_SOCIAL_FACEBOOK", "PROFILE_FIELD_SOCIAL_X_TWITTER", "PROFILE_FIELD_SOCIAL_INSTAGRAM",
            "PROFILE_FIELD_SOCIAL_TELEGRAM", "PROFILE_FIELD_SOCIAL_PLANET", "PROFILE_FIELD_SOCIAL_WHATSAPP",
            "PROFILE_FIELD_SOCIAL_VK", "PROFILE_FIELD_ABOUT", "PROFILE_FIELD_SOCIAL_TIKTOK",
            "PROFILE_FIELD_SOCIAL_FIDO"}),
    enumCase("ProfileVisibility", wire::ProfileVisibility_Name<wire::ProfileVisibility>,
        wire::ProfileVisibility_IsValid,
        {"PROFILE_VISIBILITY_PRIVATE", "PROFILE_VISIBILITY_CONTACTS", "PROFILE_VISIBILITY_PUBLIC"}),
    enumCase("PushProvider", wire::PushProvider_Name<wire::PushProvider>, wire::PushProvider_IsValid,
        {"PUSH_PROVIDER_UNSPECIFIED", "PUSH_PROVIDER_FCM", "PUSH_PROVIDER_APNS_SANDBOX",
            "PUSH_PROVIDER_APNS_PRODUCTION"}),
    enumCase("PersonalE2eeEventKind", wire::PersonalE2eeEventKind_Name<wire::PersonalE2eeEventKind>,
        wire::PersonalE2eeEventKind_IsValid,
        {"PERSONAL_E2EE_EVENT_KIND_UNSPECIFIED", "PERSONAL_E2EE_EVENT_KIND_ADD", "PERSONAL_E2EE_EVENT_KIND_REMOVE",
            "PERSONAL_E2EE_EVENT_KIND_APPLICATION"}),
    enumCase("PersonalE2eeProofPurpose", wire::PersonalE2eeProofPurpose_Name<wire::PersonalE2eeProofPurpose>,
        wire::PersonalE2eeProofPurpose_IsValid,
        {"PERSONAL_E2EE_PROOF_PURPOSE_UNSPECIFIED", "PERSONAL_E2EE_PROOF_PURPOSE_SUBMIT",
            "PERSONAL_E2EE_PROOF_PURPOSE_FETCH", "PERSONAL_E2EE_PROOF_PURPOSE_ACK"}),
};

class SchemaEnumeration : public testing::TestWithParam<EnumCase> {};

TEST_P(SchemaEnumeration, valuesAreNumberedFromZeroWithoutGap)
{
    const EnumCase& c = GetParam();
    // Both checks are EXPECTs, so one wrong entry doesn't hide the later ones, and the number is
    // printed with each failure.
    for (std::size_t number = 0; number < c.values.size(); ++number) {
        EXPECT_TRUE(c.isNamed(static_cast<int>(number))) << number;
        EXPECT_EQ(c.nameOf(static_cast<int>(number)), c.values[number]) << number;
    }
    // The list must also end where the enum does. AckKind has five names, so 0 to 4 are valid and
    // 5 must not be. Appending a value to the schema makes this fail until its name is added to
    // the table.
    EXPECT_FALSE(c.isNamed(static_cast<int>(c.values.size())));
    EXPECT_FALSE(c.isNamed(-1));
}

INSTANTIATE_TEST_SUITE_P(EveryEnumeration, SchemaEnumeration, testing::ValuesIn(enumCases),
    [](const testing::TestParamInfo<EnumCase>& info) { return info.param.name; });

} // namespace
