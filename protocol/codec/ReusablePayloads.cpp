#include "protocol/codec/ReusablePayloads.h"

#include <string>
#include <type_traits>

namespace zav::ProtocolCodec {

namespace {

using google::protobuf::MessageLite;

void clearWhole(MessageLite& payload)
{
    payload.Clear();
}

// Whether the parser kept fields this client does not know. The runtime keeps them where
// only its derived classes may look, so the member is named through one; asking costs a
// load, where measuring the whole message to find them cost a tenth of a profile's decoding.
struct UnknownFields : MessageLite {
    static bool present(const MessageLite& message)
    {
        return (message.*&UnknownFields::_internal_metadata_).have_unknown_fields();
    }
};

// A text of the profile message: how it is read and how it is emptied.
struct ProfileText {
    const std::string& (wire::UserProfile::*read)() const;
    void (wire::UserProfile::*clear)();
};

// Empties the texts a frame filled. The runtime's own clearing makes a call into the library
// for each of the profile's texts, most of which no frame fills, and the decoder pays for
// it after every profile frame.
template <ProfileText text>
void clearIfFilled(wire::UserProfile& profile)
{
    if (!(profile.*text.read)().empty())
        (profile.*text.clear)();
}

template <ProfileText... texts>
void clearFilledTexts(wire::UserProfile& profile)
{
    (clearIfFilled<texts>(profile), ...);
}

using P = wire::UserProfile;

// Every field of the profile, then the fields this client does not know, which would
// otherwise pile up frame after frame.
void clearProfile(wire::UserProfile& profile)
{
    clearFilledTexts<
        ProfileText{&P::public_email, &P::clear_public_email},
        ProfileText{&P::nickname, &P::clear_nickname},
        ProfileText{&P::first_name, &P::clear_first_name},
        ProfileText{&P::last_name, &P::clear_last_name},
        ProfileText{&P::gender, &P::clear_gender},
        ProfileText{&P::birth_date, &P::clear_birth_date},
        ProfileText{&P::homepage, &P::clear_homepage},
        ProfileText{&P::home_street_address, &P::clear_home_street_address},
        ProfileText{&P::home_city, &P::clear_home_city},
        ProfileText{&P::home_state, &P::clear_home_state},
        ProfileText{&P::home_postal_code, &P::clear_home_postal_code},
        ProfileText{&P::home_country, &P::clear_home_country},
        ProfileText{&P::home_phone, &P::clear_home_phone},
        ProfileText{&P::home_fax, &P::clear_home_fax},
        ProfileText{&P::home_cellular, &P::clear_home_cellular},
        ProfileText{&P::work_company, &P::clear_work_company},
        ProfileText{&P::work_division_department, &P::clear_work_division_department},
        ProfileText{&P::work_position, &P::clear_work_position},
        ProfileText{&P::work_occupation, &P::clear_work_occupation},
        ProfileText{&P::work_city, &P::clear_work_city},
        ProfileText{&P::work_country, &P::clear_work_country},
        ProfileText{&P::work_homepage, &P::clear_work_homepage},
        ProfileText{&P::social_linkedin, &P::clear_social_linkedin},
        ProfileText{&P::social_facebook, &P::clear_social_facebook},
        ProfileText{&P::social_x_twitter, &P::clear_social_x_twitter},
        ProfileText{&P::social_instagram, &P::clear_social_instagram},
        ProfileText{&P::social_telegram, &P::clear_social_telegram},
        ProfileText{&P::social_planet, &P::clear_social_planet},
        ProfileText{&P::social_whatsapp, &P::clear_social_whatsapp},
        ProfileText{&P::social_vk, &P::clear_social_vk},
        ProfileText{&P::about, &P::clear_about},
        ProfileText{&P::social_tiktok, &P::clear_social_tiktok},
        ProfileText{&P::social_fido, &P::clear_social_fido}>(profile);
    if (profile.spoken_language_ids_size() > 0)
        profile.clear_spoken_language_ids();
    profile.clear_uin();
    if (UnknownFields::present(profile))
        profile.Clear();
}

// Clearing a message drops its singular message fields, and the texts in them. The profile
// of a profile event is read whether or not the frame holds one (an absent profile reads as
// an empty one), so an emptied profile may stay in place for the next frame to fill.
void clearKeepingProfile(MessageLite& payload)
{
    auto& event = static_cast<wire::ProfileEvent&>(payload);
    wire::UserProfile* profile = event.has_profile() ? event.unsafe_arena_release_profile() : nullptr;
    event.Clear();
    if (profile) {
        clearProfile(*profile);
        event.unsafe_arena_set_allocated_profile(profile);
    }
}

// The kept envelope and messages live on the heap, never on an arena, so the runtime's
// arena-blind accessors hand messages over as they are.
template <auto Release, auto Adopt>
constexpr PayloadKind payloadKind(wire::Envelope::PayloadCase payloadCase, void (*clear)(MessageLite&) = clearWhole)
{
    using Payload = std::remove_pointer_t<std::invoke_result_t<decltype(Release), wire::Envelope&>>;
    return PayloadKind{
        payloadCase, [](wire::Envelope& envelope) -> MessageLite* { return (envelope.*Release)(); },
        [](wire::Envelope& envelope, MessageLite* payload) { (envelope.*Adopt)(static_cast<Payload*>(payload)); },
        clear};
}

using E = wire::Envelope;

// The events the client receives; the client's own requests are refused when received and
// need no kept message.
constexpr PayloadKind receivedKinds[] = {
    payloadKind<&E::unsafe_arena_release_server_hello,
                &E::unsafe_arena_set_allocated_server_hello>(E::kServerHello),
    payloadKind<&E::unsafe_arena_release_heartbeat,
                &E::unsafe_arena_set_allocated_heartbeat>(E::kHeartbeat),
    payloadKind<&E::unsafe_arena_release_acknowledgement,
                &E::unsafe_arena_set_allocated_acknowledgement>(E::kAcknowledgement),
    payloadKind<&E::unsafe_arena_release_presence_update,
                &E::unsafe_arena_set_allocated_presence_update>(E::kPresenceUpdate),
    payloadKind<&E::unsafe_arena_release_message_event,
                &E::unsafe_arena_set_allocated_message_event>(E::kMessageEvent),
    payloadKind<&E::unsafe_arena_release_error,
                &E::unsafe_arena_set_allocated_error>(E::kError),
    payloadKind<&E::unsafe_arena_release_contact_authorization_event,
                &E::unsafe_arena_set_allocated_contact_authorization_event>(E::kContactAuthorizationEvent),
    payloadKind<&E::unsafe_arena_release_contact_list_event,
                &E::unsafe_arena_set_allocated_contact_list_event>(E::kContactListEvent),
    payloadKind<&E::unsafe_arena_release_contact_authorization_result,
                &E::unsafe_arena_set_allocated_contact_authorization_result>(E::kContactAuthorizationResult),
    payloadKind<&E::unsafe_arena_release_session_list_event,
                &E::unsafe_arena_set_allocated_session_list_event>(E::kSessionListEvent),
    payloadKind<&E::unsafe_arena_release_session_revoked_event,
                &E::unsafe_arena_set_allocated_session_revoked_event>(E::kSessionRevokedEvent),
    payloadKind<&E::unsafe_arena_release_block_list_event,
                &E::unsafe_arena_set_allocated_block_list_event>(E::kBlockListEvent),
    payloadKind<&E::unsafe_arena_release_profile_event,
                &E::unsafe_arena_set_allocated_profile_event>(E::kProfileEvent, clearKeepingProfile),
    payloadKind<&E::unsafe_arena_release_profile_update_result,
                &E::unsafe_arena_set_allocated_profile_update_result>(E::kProfileUpdateResult),
    payloadKind<&E::unsafe_arena_release_directory_search_event,
                &E::unsafe_arena_set_allocated_directory_search_event>(E::kDirectorySearchEvent),
    payloadKind<&E::unsafe_arena_release_server_preferences_event,
                &E::unsafe_arena_set_allocated_server_preferences_event>(E::kServerPreferencesEvent),
    payloadKind<&E::unsafe_arena_release_server_preferences_update_result,
                &E::unsafe_arena_set_allocated_server_preferences_update_result>(E::kServerPreferencesUpdateResult),
    payloadKind<&E::unsafe_arena_release_conversation_appearance_event,
                &E::unsafe_arena_set_allocated_conversation_appearance_event>(E::kConversationAppearanceEvent),
    payloadKind<&E::unsafe_arena_release_conversation_appearance_result,
                &E::unsafe_arena_set_allocated_conversation_appearance_result>(E::kConversationAppearanceResult),
    payloadKind<&E::unsafe_arena_release_attachment_result,
                &E::unsafe_arena_set_allocated_attachment_result>(E::kAttachmentResult),
};

constexpr int firstPayloadField = E::kClientHello;
constexpr int lastPayloadField = E::kAttachmentResult;

// The received kind of each payload field number, or nullptr.
constexpr auto kindsByField = [] {
    std::array<const PayloadKind*, lastPayloadField + 1> byField{};
    for (const PayloadKind& kind : receivedKinds)
        byField[static_cast<std::size_t>(kind.fieldNumber)] = &kind;
    return byField;
}();

bool readLongVarint(const quint8*& at, const quint8* end, quint64& value)
{
    value = 0;
    for (int shift = 0; shift < 64 && at < end; shift += 7) {
        const quint8 byte = *at++;
        value |= quint64(byte & 0x7F) << shift;
        if (byte < 0x80)
            return true;
    }
    return false;
}

inline bool readVarint(const quint8*& at, const quint8* end, quint64& value)
{
    // Tags and lengths of a short frame mostly take one byte.
    if (at < end && *at < 0x80) {
        value = *at++;
        return true;
    }
    return readLongVarint(at, end, value);
}

bool skip(const quint8*& at, const quint8* end, quint64 count)
{
    if (count > quint64(end - at))
        return false;
    at += count;
    return true;
}

// 0 when the walk cannot tell.
int lastPayloadRecord(const quint8* at, const quint8* end)
{
    enum WireType : quint64 { varint = 0, fixed64 = 1, lengthDelimited = 2, fixed32 = 5 };
    int last = 0;
    while (at < end) {
        quint64 tag = 0;
        if (!readVarint(at, end, tag))
            return 0;
        quint64 value = 0;
        switch (tag & 7) {
        case varint:
            if (!readVarint(at, end, value))
                return 0;
            break;
        case fixed64:
            if (!skip(at, end, 8))
                return 0;
            break;
        case fixed32:
            if (!skip(at, end, 4))
                return 0;
            break;
        case lengthDelimited: {
            if (!readVarint(at, end, value) || !skip(at, end, value))
                return 0;
            const quint64 field = tag >> 3;
            if (field >= firstPayloadField && field <= lastPayloadField)
                last = static_cast<int>(field);
            break;
        }
        default:
            // Groups would need a walk of their own, and the other types are malformed.
            return 0;
        }
    }
    return last;
}

} // namespace

const PayloadKind* reusablePayloadKind(const QByteArray& frame)
{
    const auto* begin = reinterpret_cast<const quint8*>(frame.constData());
    const int field = lastPayloadRecord(begin, begin + frame.size());
    return field == 0 ? nullptr : kindsByField[static_cast<std::size_t>(field)];
}

wire::Envelope& ReusablePayloads::lend(const PayloadKind& kind)
{
    // With no message kept yet the parser makes one, which takeBack then keeps.
    if (std::unique_ptr<MessageLite>& payload = m_payloads[static_cast<std::size_t>(kind.fieldNumber)])
        kind.adopt(m_envelope, payload.release());
    return m_envelope;
}

void ReusablePayloads::takeBack(const PayloadKind& kind) noexcept
{
    // A parse that stopped early may have left another kind's message, or none: that goes
    // with the envelope's clearing.
    MessageLite* payload = kind.release(m_envelope);
    m_envelope.Clear();
    if (payload) {
        kind.clear(*payload);
        m_payloads[static_cast<std::size_t>(kind.fieldNumber)].reset(payload);
    }
}

} // namespace zav::ProtocolCodec
