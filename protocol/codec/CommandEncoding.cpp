/*
 * Turns client commands and the records inside them into protobuf messages. encodeCommand visits
 * the command's variant, and the overload for its case fills the one matching payload of a fresh
 * envelope, calling the record encoders further down for profiles, appearances, attachments and
 * search criteria. Those encoders stand outside the unnamed namespace and can be used without a
 * command. Nothing is shared between calls, and values are passed on as they are, without checks.
 * Most enumerations cross over by their raw number, so those numbers must agree with the wire
 * schema; platform and push provider are mapped by name instead.
 */
#include "protocol/codec/ProtocolCodec.h"
#include "protocol/codec/ProtocolCodecWire.h"

#include <array>

namespace zav::ProtocolCodec {

namespace {

// toStdString converts to UTF-8, the encoding protobuf requires for its string fields. A null and
// an empty QString both become an empty string, so the difference between them does not reach the
// wire.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The explicit length keeps zero bytes inside the data: 4 bytes 01 00 02 03 stay 4, whereas a
// string built from the pointer alone would end after the first. Binary fields must come through
// here and not through utf8().
std::string bytes(const QByteArray& data)
{
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// Offered in this order; iOS appends push registration.
constexpr std::array<wire::ProtocolCapability, 6> offeredCapabilities = {
    wire::PROTOCOL_CAPABILITY_ROUTE_PROBE_V1,        wire::PROTOCOL_CAPABILITY_IDEMPOTENT_MESSAGE_V1,
    wire::PROTOCOL_CAPABILITY_TECHNICAL_NODE_IDS_V1, wire::PROTOCOL_CAPABILITY_SENDER_SYNC_V1,
    wire::PROTOCOL_CAPABILITY_CONVERSATION_APPEARANCE_V1, wire::PROTOCOL_CAPABILITY_ATTACHMENTS_V1,
};

// Mapped name by name, so the numbers of the two enumerations are free to differ. The switch has
// no default label, which lets compilers warn when a new platform is not handled.
wire::ClientPlatform wirePlatform(AppleClientPlatform platform)
{
    switch (platform) {
    case AppleClientPlatform::macos:
        return wire::CLIENT_PLATFORM_MACOS;
    case AppleClientPlatform::ios:
        return wire::CLIENT_PLATFORM_IOS;
    case AppleClientPlatform::linux_:
        return wire::CLIENT_PLATFORM_LINUX;
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number.
    return wire::CLIENT_PLATFORM_UNSPECIFIED;
}

// Works as wirePlatform does: by name, with the unspecified value for a number outside the
// enumeration.
wire::PushProvider wireProvider(ApplePushProvider provider)
{
    switch (provider) {
    case ApplePushProvider::sandbox:
        return wire::PUSH_PROVIDER_APNS_SANDBOX;
    case ApplePushProvider::production:
        return wire::PUSH_PROVIDER_APNS_PRODUCTION;
    }
    return wire::PUSH_PROVIDER_UNSPECIFIED;
}

// Fills the one payload case of the envelope that a command becomes.
struct CommandEncoder {
    // A reference, so the operators can be const and still write. The envelope must outlive the
    // encoder. std::visit needs an overload for every alternative, so a case added to
    // ClientCommand does not compile until it is given one here.
    wire::Envelope& envelope;

    void operator()(const ClientCommand::Hello& command) const
    {
        const ClientHelloPayload& hello = command.payload;
        // The mutable_ accessor creates the payload and makes it the envelope's current case; the
        // setters then write straight into the envelope. The other overloads work the same way.
        wire::ClientHello* message = envelope.mutable_client_hello();
        message->set_session_token(utf8(hello.sessionToken));
        message->set_client_name(utf8(hello.clientName));
        message->set_client_version(utf8(hello.clientVersion));
        message->set_client_platform(wirePlatform(hello.platform));
        message->set_authority_server_id(utf8(hello.authorityServerID));
        message->set_route_id(utf8(hello.routeID));
        for (const wire::ProtocolCapability capability : offeredCapabilities)
            message->add_capabilities(capability);
        if (hello.platform == AppleClientPlatform::ios)
            message->add_capabilities(wire::PROTOCOL_CAPABILITY_PUSH_REGISTRATION_V1);
        // Minimum and maximum are the same constant, so the client offers exactly one version and
        // leaves the server no range to choose from.
        message->set_minimum_protocol_version(protocolVersion);
        message->set_maximum_protocol_version(protocolVersion);
    }

    void operator()(const ClientCommand::Heartbeat& command) const
    {
        envelope.mutable_heartbeat()->set_unix_milliseconds(unixMilliseconds(command.timestamp));
    }

    void operator()(const ClientCommand::Acknowledge& command) const
    {
        wire::Acknowledgement* message = envelope.mutable_acknowledgement();
        // A plain cast of the raw number, with no mapping in between: the numbers of
        // ProtocolAckKind must equal those of wire::AckKind, or the server would read another
        // kind.
        message->set_kind(static_cast<wire::AckKind>(rawValue(command.kind)));
        message->set_target_id(utf8(command.targetID));
        message->set_unix_milliseconds(unixMilliseconds(command.timestamp));
    }

    void operator()(const ClientCommand::UpdatePresence& command) const
    {
        wire::PresenceUpdate* message = envelope.mutable_presence_update();
        // The same rule holds for the presence numbers: they are cast, not mapped.
        message->set_status(static_cast<wire::PresenceStatus>(rawValue(command.status)));
        message->set_changed_unix_milliseconds(unixMilliseconds(command.timestamp));
    }

    void operator()(const ClientCommand::SendMessage& command) const
    {
        wire::MessageSend* message = envelope.mutable_message_send();
        // The id is the one the client gave the message; the request id and the idempotency key
        // belong to the envelope and are not set here.
        message->set_client_message_id(utf8(command.localID));
        message->set_recipient_uin(command.recipientUIN);
        message->set_text(utf8(command.text));
        message->set_client_unix_milliseconds(unixMilliseconds(command.timestamp));
        for (const quint64 uin : command.sharedContactUINs)
            message->add_shared_contact_uins(uin);
    }

    void operator()(const ClientCommand::CreateContactGroup& command) const
    {
        envelope.mutable_contact_group_create()->set_name(utf8(command.name));
    }

    void operator()(const ClientCommand::RenameContactGroup& command) const
    {
        wire::ContactGroupRename* message = envelope.mutable_contact_group_rename();
        message->set_group_id(utf8(command.id));
        message->set_name(utf8(command.name));
    }

    void operator()(const ClientCommand::DeleteContactGroup& command) const
    {
        envelope.mutable_contact_group_delete()->set_group_id(utf8(command.id));
    }

    void operator()(const ClientCommand::UpdateContact& command) const
    {
        // Each flag says whether its value applies, so a present empty value clears it.
        wire::ContactUpdate* message = envelope.mutable_contact_update();
        message->set_contact_uin(command.uin);
        // An absent alias is written as an empty string, so the text alone cannot tell "leave it"
        // from "clear it". An absent alias sends "" with update_alias false; a present but empty
        // one sends "" with true. The group below follows the same pattern.
        message->set_local_alias(utf8(command.localAlias.value_or(QString())));
        message->set_update_alias(command.localAlias.has_value());
        message->set_group_id(utf8(command.groupID.value_or(QString())));
        message->set_update_group(command.groupID.has_value());
    }

    void operator()(const ClientCommand::DeleteContact& command) const
    {
        envelope.mutable_contact_delete()->set_contact_uin(command.uin);
    }

    void operator()(const ClientCommand::SendAuthorization& command) const
    {
        wire::ContactAuthorizationSend* message = envelope.mutable_contact_authorization_send();
        message->set_target_uin(command.targetUIN);
        message->set_message(utf8(command.message));
    }

    void operator()(const ClientCommand::DecideAuthorization& command) const
    {
        wire::ContactAuthorizationDecision* message = envelope.mutable_contact_authorization_decision();
        message->set_authorization_request_id(utf8(command.requestID));
        message->set_accept(command.accept);
    }

    void operator()(const ClientCommand::RevokeSession& command) const
    {
        envelope.mutable_session_revoke_request()->set_session_id(utf8(command.sessionID));
    }

    void operator()(const ClientCommand::SetBlocked& command) const
    {
        wire::BlockUpdate* message = envelope.mutable_block_update();
        message->set_contact_uin(command.uin);
        message->set_blocked(command.blocked);
    }

    void operator()(const ClientCommand::SearchDirectory& command) const
    {
        const DirectoryQuery& query = command.query;
        wire::DirectorySearchRequest* message = envelope.mutable_directory_search_request();
        // Sent whether or not criteria are present: the number and the text criteria are
        // independent parts of one request, and nothing here makes them exclude each other.
        message->set_exact_uin(query.exactUIN);
        *message->mutable_criteria() = directoryCriteria(query);
        // Passed through untouched, so a cursor has to come from the caller; an empty one is sent
        // as an empty string.
        message->set_cursor(utf8(query.cursor));
        message->set_page_size(query.pageSize);
        message->set_online_only(query.onlineOnly);
    }

    void operator()(const ClientCommand::RequestProfile& command) const
    {
        envelope.mutable_profile_get_request()->set_target_uin(command.targetUIN);
    }

    void operator()(const ClientCommand::UpdateProfile& command) const
    {
        // Profile and privacy come from the same document but are separate parts of the payload.
        // encodeProfile leaves the privacy out, so both must be filled here, or the visibilities
        // would be lost.
        wire::ProfileUpdateRequest* message = envelope.mutable_profile_update_request();
        *message->mutable_profile() = encodeProfile(command.document);
        *message->mutable_privacy() = encodeProfilePrivacy(command.document.privacy);
        message->set_expected_revision(command.expectedRevision);
    }

    void operator()(const ClientCommand::UpdateServerPreferences& command) const
    {
        // The privacy record's own revision travels only as the expected revision.
        wire::ServerPreferencesUpdateRequest* message = envelope.mutable_server_preferences_update_request();
        // Creates the nested record inside the message, so the three flags are written in place
        // and count as present even when all are false.
        wire::ServerPreferences* preferences = message->mutable_preferences();
        preferences->set_require_contact_authorization(command.privacy.requireContactAuthorization);
        preferences->set_accept_messages_only_from_contacts(command.privacy.acceptMessagesOnlyFromContacts);
        preferences->set_hide_presence_outside_contacts(command.privacy.hidePresenceOutsideContacts);
        message->set_expected_revision(command.expectedRevision);
    }

    void operator()(const ClientCommand::UpdatePushRegistration& command) const
    {
        wire::PushRegistrationUpdate* message = envelope.mutable_push_registration_update();
        message->set_provider(wireProvider(command.provider));
        // The wire calls this an installation id, but it is the command's token that goes in, as
        // text.
        message->set_installation_id(utf8(command.token));
        message->set_active(command.active);
    }

    void operator()(const ClientCommand::GetConversationAppearance& command) const
    {
        wire::ConversationAppearanceGet* message = envelope.mutable_conversation_appearance_get();
        // Both numbers are written in every case; the meaning of 0 is left to the receiver, and no
        // check stops a command that sets both.
        message->set_peer_uin(command.peerUIN);
        message->set_after_peer_uin(command.afterPeerUIN);
    }

    void operator()(const ClientCommand::UpdateConversationAppearance& command) const
    {
        wire::ConversationAppearanceUpdate* message = envelope.mutable_conversation_appearance_update();
        *message->mutable_state() = encodeAppearanceState(command.state);
        // Goes out beside the revision that encodeAppearanceState has already written into the
        // state; the two are separate fields and may differ.
        message->set_expected_revision(command.expectedRevision);
    }

    void operator()(const ClientCommand::BeginAttachment& command) const
    {
        wire::AttachmentBegin* message = envelope.mutable_attachment_begin();
        // Fills the same kind of field as localID does for a text message, so a message with an
        // attachment is also known by an id the client chose.
        message->set_client_message_id(utf8(command.clientMessageID));
        message->set_recipient_uin(command.recipientUIN);
        *message->mutable_descriptor() = encodeAttachmentDescriptor(command.descriptor);
    }

    void operator()(const ClientCommand::SendAttachmentChunk& command) const
    {
        wire::AttachmentChunk* message = envelope.mutable_attachment_chunk();
        message->set_attachment_id(utf8(command.id));
        message->set_offset(command.offset);
        // Copied as raw bytes, since a chunk may hold zero bytes and need not be valid UTF-8. The
        // size of a chunk is not limited here, so the caller must cut the content into suitable
        // pieces.
        message->set_data(bytes(command.data));
    }

    void operator()(const ClientCommand::CommitAttachment& command) const
    {
        envelope.mutable_attachment_commit()->set_attachment_id(utf8(command.id));
    }

    void operator()(const ClientCommand::FetchAttachment& command) const
    {
        wire::AttachmentFetch* message = envelope.mutable_attachment_fetch();
        message->set_attachment_id(utf8(command.id));
        // Handed on as given: a caller that fetches in several steps has to advance the offset
        // itself.
        message->set_offset(command.offset);
        message->set_message_id(utf8(command.messageID));
    }

    void operator()(const ClientCommand::CancelAttachment& command) const
    {
        envelope.mutable_attachment_cancel()->set_attachment_id(utf8(command.id));
    }

    // Requests without fields are still present payloads: the frame names their case.
    void operator()(const ClientCommand::RequestContacts&) const { envelope.mutable_contact_list_request(); }
    void operator()(const ClientCommand::ListSessions&) const { envelope.mutable_session_list_request(); }
    void operator()(const ClientCommand::RequestBlockList&) const { envelope.mutable_block_list_request(); }
    void operator()(const ClientCommand::GetServerPreferences&) const
    {
        // The returned pointer is not needed; the call is made for its effect of selecting the
        // case. Without it the envelope would go out with no payload at all.
        envelope.mutable_server_preferences_get_request();
    }
};

} // namespace

// Fills the payload only. The request id, idempotency key and sequence number of an
// OutboundEnvelope are not known here, so the caller has to add them to the result.
wire::Envelope encodeCommand(const ClientCommand& command)
{
    wire::Envelope envelope;
    // The encoder is a temporary that refers to the local envelope, which lives until the visit is
    // over.
    std::visit(CommandEncoder{envelope}, command.value);
    return envelope;
}

// Turns the filled text fields of a query into a list of field and value pairs. A query with only
// a nickname and an e-mail gives two entries, nickname first; one with no text gives an empty
// list, which is valid here.
google::protobuf::RepeatedPtrField<wire::DirectoryCriterion> directoryCriteria(const DirectoryQuery& query)
{
    // A fixed order in which e-mail comes last although its number is the lowest.
    const std::pair<wire::ProfileField, const QString*> candidates[] = {
        {wire::PROFILE_FIELD_NICKNAME, &query.nickname},
        {wire::PROFILE_FIELD_FIRST_NAME, &query.firstName},
        {wire::PROFILE_FIELD_LAST_NAME, &query.lastName},
        {wire::PROFILE_FIELD_PUBLIC_EMAIL, &query.publicEmail},
    };
    google::protobuf::RepeatedPtrField<wire::DirectoryCriterion> criteria;
    // The candidates hold pointers into the query rather than copies, which is fine because the
    // query outlives this loop.
    for (const auto& [field, value] : candidates) {
        // Only a truly empty field is skipped. Nothing is trimmed, so a value of a single space
        // still becomes a criterion.
        if (value->isEmpty())
            continue;
        // Add() appends an empty entry and returns a pointer to it; the list stays its owner.
        wire::DirectoryCriterion* criterion = criteria.Add();
        criterion->set_field(field);
        criterion->set_value(utf8(*value));
    }
    return criteria;
}

// Copies the document field by field. Empty fields are written as empty strings and not left out
// by any test, so the result stands for the whole profile and not for a set of changes. The
// visibilities are not included; encodeProfilePrivacy handles them.
wire::UserProfile encodeProfile(const UserProfileDocument& document)
{
    wire::UserProfile profile;
    profile.set_uin(document.uin);
    profile.set_public_email(utf8(document.publicEmail));
    profile.set_nickname(utf8(document.nickname));
    profile.set_first_name(utf8(document.firstName));
    profile.set_last_name(utf8(document.lastName));
    profile.set_gender(utf8(document.gender));
    // A repeated field: the ids keep the order of the list, and duplicates in it are sent as they
    // are.
    for (const QString& language : document.spokenLanguageIDs)
        profile.add_spoken_language_ids(utf8(language));
    // The date is text in the document and goes out as that same text, neither parsed nor
    // reformatted.
    profile.set_birth_date(utf8(document.birthDate));
    profile.set_homepage(utf8(document.homepage));
    profile.set_home_street_address(utf8(document.homeStreetAddress));
    profile.set_home_city(utf8(document.homeCity));
    profile.set_home_state(utf8(document.homeState));
    profile.set_home_postal_code(utf8(document.homePostalCode));
    profile.set_home_country(utf8(document.homeCountry));
    profile.set_home_phone(utf8(document.homePhone));
    profile.set_home_fax(utf8(document.homeFax));
    profile.set_home_cellular(utf8(document.homeCellular));
    profile.set_work_company(utf8(document.workCompany));
    profile.set_work_division_department(utf8(document.workDivisionDepartment));
    profile.set_work_position(utf8(document.workPosition));
    profile.set_work_occupation(utf8(document.workOccupation));
    profile.set_work_city(utf8(document.workCity));
    profile.set_work_country(utf8(document.workCountry));
    profile.set_work_homepage(utf8(document.workHomepage));
    profile.set_social_linkedin(utf8(document.socialLinkedIn));
    profile.set_social_facebook(utf8(document.socialFacebook));
    profile.set_social_x_twitter(utf8(document.socialXTwitter));
    profile.set_social_instagram(utf8(document.socialInstagram));
    profile.set_social_telegram(utf8(document.socialTelegram));
    profile.set_social_planet(utf8(document.socialPlanet));
    profile.set_social_whatsapp(utf8(document.socialWhatsApp));
    profile.set_social_vk(utf8(document.socialVK));
    profile.set_about(utf8(document.about));
    profile.set_social_tiktok(utf8(document.socialTikTok));
    profile.set_social_fido(utf8(document.socialFido));
    return profile;
}

google::protobuf::RepeatedPtrField<wire::ProfileFieldPrivacy>
encodeProfilePrivacy(const std::map<ProfileField, ProfileVisibility>& privacy)
{
    // The map is ordered by field, which is the order the entries travel in.
    google::protobuf::RepeatedPtrField<wire::ProfileFieldPrivacy> entries;
    // Being a map, it yields each field at most once. A field without an entry is not sent, and no
    // default visibility is filled in for it.
    for (const auto& [field, visibility] : privacy) {
        wire::ProfileFieldPrivacy* entry = entries.Add();
        // Both numbers are cast unchanged, so ProfileField and ProfileVisibility must keep the
        // numbering of the wire schema.
        entry->set_field(static_cast<wire::ProfileField>(rawValue(field)));
        entry->set_visibility(static_cast<wire::ProfileVisibility>(rawValue(visibility)));
    }
    return entries;
}

wire::ConversationAppearance encodeAppearance(const ConversationAppearance& appearance)
{
    wire::ConversationAppearance message;
    message.set_preferred_font(utf8(appearance.preferredFont));
    // The raw value of this enumeration is text, not a number as in the casts elsewhere, so it is
    // converted like any other string.
    message.set_fallback_family(utf8(rawValue(appearance.fallbackFamily)));
    message.set_font_size_tenths(appearance.fontSizeTenths);
    message.set_incoming_text_rgb(appearance.incomingTextRGB);
    message.set_outgoing_text_rgb(appearance.outgoingTextRGB);
    message.set_incoming_background_rgb(appearance.incomingBackgroundRGB);
    message.set_outgoing_background_rgb(appearance.outgoingBackgroundRGB);
    message.set_history_background_rgb(appearance.historyBackgroundRGB);
    message.set_composer_background_rgb(appearance.composerBackgroundRGB);
    return message;
}

// Writes the complete state whatever its reset flag says: a state with reset true still carries
// its appearance, so the receiver has to look at the flag to know which applies.
wire::ConversationAppearanceState encodeAppearanceState(const ConversationAppearanceState& state)
{
    wire::ConversationAppearanceState message;
    message.set_peer_uin(state.peerUIN);
    // This is the state's own revision; the revision an update expects is added by the encoder of
    // that command.
    message.set_revision(state.revision);
    message.set_reset(state.reset);
    *message.mutable_appearance() = encodeAppearance(state.appearance);
    message.set_mutation_id(utf8(state.mutationID));
    return message;
}

wire::AttachmentDescriptor encodeAttachmentDescriptor(const AttachmentDescriptor& descriptor)
{
    wire::AttachmentDescriptor message;
    message.set_attachment_id(utf8(descriptor.id));
    // Cast by number like the other enumerations, so the attachment kinds must match the wire
    // schema.
    message.set_kind(static_cast<wire::AttachmentKind>(rawValue(descriptor.kind)));
    message.set_filename(utf8(descriptor.filename));
    message.set_media_type(utf8(descriptor.mediaType));
    message.set_byte_length(descriptor.byteLength);
    // The digest is binary, so it goes through bytes() as it stands and is not turned into
    // hexadecimal text. Its length is not checked here.
    message.set_sha256(bytes(descriptor.sha256));
    message.set_duration_milliseconds(descriptor.durationMilliseconds);
    // An absent time travels as 0.
    message.set_accepted_unix_milliseconds(descriptor.acceptedAt ? unixMilliseconds(*descriptor.acceptedAt) : 0);
    // Tested before it is dereferenced, because reading an absent optional is undefined behaviour.
    message.set_expires_unix_milliseconds(descriptor.expiresAt ? unixMilliseconds(*descriptor.expiresAt) : 0);
    message.set_unavailable(descriptor.unavailable);
    return message;
}

} // namespace zav::ProtocolCodec
