/*
 * Turns a parsed protobuf envelope into a ServerEvent. decodePayload looks at which payload the
 * envelope holds and passes it to one helper, which copies the wire fields into Qt and domain
 * types, so the event does not depend on the envelope's lifetime. The attachment, profile and
 * appearance decoders stand outside the unnamed namespace and are shared by several of those
 * helpers. Unknown acknowledgement kinds, attachment kinds and font fallbacks throw a
 * ProtocolCodecError, so the caller gets either a complete event or none; unknown profile privacy
 * entries are merely dropped. Nothing is kept between calls.
 */
#include "protocol/codec/ProtocolCodec.h"

#include "domain/Utf8Text.h"
#include "protocol/codec/ProtocolCodecWire.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace zav::ProtocolCodec {

namespace {

// Made where it is used: most profile fields are empty, and skip the call.
[[gnu::always_inline]] inline QString text(const std::string& utf8)
{
    // Empty, not null, as every text the decoder makes.
    if (utf8.empty())
        return QStringLiteral("");
    return zav::text::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Keeps one entry per wire string, in wire order and with empty strings included, so counts and
// positions match the message. An empty field returns before the reserve and allocates nothing.
QList<QString> texts(const google::protobuf::RepeatedPtrField<std::string>& utf8)
{
    QList<QString> result;
    if (utf8.empty())
        return result;
    result.reserve(utf8.size());
    for (const std::string& text8 : utf8)
        result.append(text(text8));
    return result;
}

// Copies the bytes, so the result outlives the wire message. The explicit size matters: the data
// is binary, and a zero byte in it must not end the copy early.
QByteArray bytes(const std::string& data)
{
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

// An absent preferences message reads as all flags false and revision 0, not as the
// default privacy a fresh state holds.
ServerPrivacy decodePrivacy(const wire::ServerPreferences& preferences)
{
    // The values are matched to the members by position. The three flags are all bool, so swapping
    // two of them would still compile.
    return ServerPrivacy{preferences.require_contact_authorization(),
                         preferences.accept_messages_only_from_contacts(),
                         preferences.hide_presence_outside_contacts(), preferences.revision()};
}

// The event made first and filled where it stays: the value returned is this one, where a
// payload built beside it would be moved into it member by member.
template <class Case>
Case& emptyCase(ServerEvent& event)
{
    // The event must already hold this case, or std::get throws std::bad_variant_access. The
    // reference points into the event and stays good only while the event lives and keeps that
    // case.
    return std::get<Case>(event.value);
}

// Copies the limits and version numbers as the server sent them, with no range check at this
// point; whoever uses them has to judge values such as a heartbeat interval of 0.
ServerEvent decodeHello(const wire::ServerHello& hello)
{
    ServerEvent event = ServerEvent::Hello{};
    ServerHelloPayload& payload = emptyCase<ServerEvent::Hello>(event).payload;
    payload.uin = hello.uin();
    payload.heartbeatInterval = hello.heartbeat_interval_seconds();
    payload.maximumFrameBytes = hello.maximum_frame_bytes();
    payload.maximumMessageBytes = hello.maximum_message_bytes();
    payload.authorityServerID = text(hello.authority_server_id());
    payload.accessNodeID = text(hello.access_node_id());
    payload.selectedRouteID = text(hello.selected_route_id());
    payload.minimumProtocolVersion = hello.minimum_protocol_version();
    payload.maximumProtocolVersion = hello.maximum_protocol_version();
    // Protobuf hands out repeated enum values as plain ints. Each goes in as received, so a
    // capability number this client does not know is kept and does not make the hello fail.
    for (const int capability : hello.capabilities())
        payload.capabilities.insert(capability);
    return event;
}

// The kind is checked before the event is built, and an unknown one throws with the raw number in
// the error. That makes the dereference of the optional below valid.
ServerEvent decodeAcknowledgement(const wire::Acknowledgement& acknowledgement)
{
    const auto kind = protocolAckKindFromRawValue(acknowledgement.kind());
    if (!kind)
        throw ProtocolCodecError::invalidAcknowledgement(acknowledgement.kind());
    return ServerEvent::acknowledgement(*kind, text(acknowledgement.target_id()),
                                        date(acknowledgement.unix_milliseconds()));
}

ServerEvent decodePresenceUpdate(const wire::PresenceUpdate& update)
{
    // Decoded in a statement of its own, which fixes its place before the date conversion; the
    // order in which function arguments are evaluated is unspecified.
    const PresenceStatus status = decodePresence(update.status());
    return ServerEvent::presence(update.subject_uin(), status, update.mobile_online(),
                                 date(update.changed_unix_milliseconds()));
}

// Fills the message inside the event. A present attachment goes through
// decodeAttachmentDescriptor, which throws on an unknown kind, so one bad attachment costs the
// whole message, its text included.
ServerEvent decodeMessage(const wire::MessageEvent& event)
{
    ServerEvent decoded = ServerEvent::Message{};
    WireMessage& message = emptyCase<ServerEvent::Message>(decoded).message;
    message.messageID = text(event.message_id());
    message.clientMessageID = text(event.client_message_id());
    message.senderUIN = event.sender_uin();
    message.recipientUIN = event.recipient_uin();
    message.text = text(event.text());
    message.timestamp = date(event.server_unix_milliseconds());
    // A message without contact cards skips the reserve and leaves the list as it was made.
    if (event.shared_contacts_size() > 0)
        message.sharedContacts.reserve(event.shared_contacts_size());
    for (const wire::SharedContactCard& card : event.shared_contacts())
        message.sharedContacts.append(SharedContactCard{card.uin(), text(card.display_name())});
    // Presence of the field, not its contents, says whether the message has an attachment.
    if (event.has_attachment())
        message.attachment = decodeAttachmentDescriptor(event.attachment());
    return decoded;
}

// An error reported by the server is ordinary data and comes back as an event. It is not thrown;
// ProtocolCodecError is for payloads that cannot be decoded.
ServerEvent decodeFailure(const wire::ProtocolError& error)
{
    ServerEvent event = ServerEvent::Failure{};
    ProtocolFailure& failure = emptyCase<ServerEvent::Failure>(event).failure;
    failure.code = text(error.code());
    failure.message = text(error.message());
    failure.retryable = error.retryable();
    if (error.supported_versions_size() > 0)
        failure.supportedVersions.reserve(error.supported_versions_size());
    for (const quint32 version : error.supported_versions())
        failure.supportedVersions.append(version);
    return event;
}

// The group a contact names, found among the list's groups by its wire id: a contact list
// names few groups, each for many contacts, which then share the group's id text instead
// of each holding a copy.
class GroupIDs {
public:
    // Needs groups to hold exactly one entry per wire group, in the same order, because one index
    // reads both. The entries are views into the event's strings and pointers into the list's
    // elements, so both must outlive this object, and the list must not be appended to or
    // otherwise changed meanwhile.
    GroupIDs(const wire::ContactListEvent& event, const QList<ContactGroup>& groups)
    {
        m_byWireID.reserve(static_cast<std::size_t>(event.groups_size()));
        for (qsizetype at = 0; at < groups.size(); ++at)
            m_byWireID.emplace_back(event.groups(static_cast<int>(at)).group_id(), &groups[at].id);
        // find does a binary search and depends on this order. Pairs compare by wire id first and
        // then by pointer, so among groups with the same id the one earliest in the list comes
        // first and is the one found.
        std::sort(m_byWireID.begin(), m_byWireID.end());
    }

    // The group's id when a group has this wire id, else a text of its own.
    QString find(const std::string& wireID) const
    {
        // Gives the first entry not less than the wire id, which may be a different, larger id or
        // the end; hence both tests below. With groups "b" and "a" the sorted order is "a", "b":
        // looking up "a" yields the id of the second group, while "c" reaches the end and gets its
        // own text.
        const auto found = std::lower_bound(m_byWireID.begin(), m_byWireID.end(), std::string_view(wireID),
                                            [](const auto& entry, std::string_view id) { return entry.first < id; });
        // The returned QString shares its character data with the group's id, as Qt strings are
        // implicitly shared; only the reference count changes.
        if (found != m_byWireID.end() && found->first == wireID)
            return *found->second;
        return text(wireID);
    }

private:
    std::vector<std::pair<std::string_view, const QString*>> m_byWireID;
};

// Works in two passes, groups before contacts, since each contact's group id is looked up among
// the finished groups. Contacts that name a group absent from the list are kept, with that id.
ServerEvent decodeContactList(const wire::ContactListEvent& event)
{
    ServerEvent decoded = ServerEvent::Contacts{};
    // Names the two lists inside the event itself, so appending to them fills the value that is
    // returned.
    auto& [groups, contacts] = emptyCase<ServerEvent::Contacts>(decoded);
    groups.reserve(event.groups_size());
    for (const wire::ContactGroup& group : event.groups())
        groups.append(ContactGroup{text(group.group_id()), text(group.name()), group.sort_order()});
    // Must come after the last append to groups: a reallocation would leave its pointers dangling.
    const GroupIDs groupIDs(event, groups);
    contacts.reserve(event.contacts_size());
    for (const wire::Contact& contact : event.contacts()) {
        // An empty wire id means no group and stays an empty optional, which differs from an
        // optional holding an empty text.
        std::optional<QString> groupID;
        if (!contact.group_id().empty())
            groupID = groupIDs.find(contact.group_id());
        // The final 0 does not come from the wire; that member starts at zero for every decoded
        // contact.
        contacts.append(Contact{contact.uin(), text(contact.display_name()), text(contact.local_alias()),
                                std::move(groupID), decodePresence(contact.presence()), contact.birthday_today(),
                                contact.mobile_online(), 0});
    }
    return decoded;
}

// Keeps the sessions in wire order. The three times go to date() without a test for zero, unlike
// those of an attachment descriptor, where zero leaves the time absent.
ServerEvent decodeSessions(const wire::SessionListEvent& event)
{
    QList<SessionInfo> sessions;
    sessions.reserve(event.sessions_size());
    for (const wire::SessionInfo& session : event.sessions())
        sessions.append(SessionInfo{text(session.session_id()), text(session.client_name()),
                                    date(session.created_unix_milliseconds()),
                                    date(session.expires_unix_milliseconds()),
                                    date(session.last_seen_unix_milliseconds()), session.current()});
    return ServerEvent::sessions(std::move(sessions));
}

ServerEvent decodeBlockList(const wire::BlockListEvent& event)
{
    // The set drops repeats and sorts: contacts 9, 5, 5 become {5, 9}, so the size can be smaller
    // than the number of wire entries.
    std::set<quint64> uins;
    // A list in ascending order inserts each at the end; any other order costs what a plain
    // insert does.
    for (const wire::BlockedContact& contact : event.contacts())
        uins.insert(uins.end(), contact.uin());
    return ServerEvent::blockList(std::move(uins));
}

ServerEvent decodeDirectory(const wire::DirectorySearchEvent& event)
{
    QList<DirectoryResult> results;
    results.reserve(event.results_size());
    for (const wire::DirectoryResult& result : event.results()) {
        // A hidden presence is not looked at, whatever number it holds.
        std::optional<PresenceStatus> presence;
        // When the presence is not visible the optional stays empty. The flag is also stored in
        // the result next to it, so the two agree.
        if (result.presence_visible())
            presence = decodePresence(result.presence());
        results.append(DirectoryResult{result.uin(), text(result.nickname()), text(result.first_name()),
                                       text(result.last_name()), text(result.public_email()), presence,
                                       result.presence_visible()});
    }
    // The cursor is what a following DirectoryQuery passes as its own cursor to get the next page.
    return ServerEvent::directory(std::move(results), text(event.next_cursor()));
}

// Decodes one page of states. decodeAppearanceState throws on an unusable state, so a single bad
// entry rejects the whole page. The peer number returned beside the list is passed on unchanged.
ServerEvent decodeAppearances(const wire::ConversationAppearanceEvent& event)
{
    QList<ConversationAppearanceState> states;
    states.reserve(event.states_size());
    for (const wire::ConversationAppearanceState& state : event.states())
        states.append(decodeAppearanceState(state));
    return ServerEvent::conversationAppearances(std::move(states), event.next_after_peer_uin());
}

// The state is decoded and validated whether or not the conflict flag is set, so a conflict answer
// with an unusable appearance also throws.
ServerEvent decodeAppearanceResult(const wire::ConversationAppearanceResult& result)
{
    return ServerEvent::conversationAppearanceResult(ConversationAppearanceResult{
        decodeAppearanceState(result.state()), result.conflict(), text(result.acknowledged_mutation_id())});
}

// The descriptor is decoded for every result, a cancelled one included, so cancellation does not
// excuse an unknown attachment kind.
ServerEvent decodeAttachmentResult(const wire::AttachmentResult& result)
{
    // An absent descriptor reads as the all-default one, whose kind 0 is refused.
    return ServerEvent::attachmentResult(AttachmentTransferResult{
        decodeAttachmentDescriptor(result.descriptor()), result.next_offset(), bytes(result.data()),
        text(result.message_id()), text(result.client_message_id()), result.cancelled()});
}

// Entries naming no field or no visibility are skipped; a later entry for a field wins.
std::map<ProfileField, ProfileVisibility> decodeProfilePrivacy(const wire::ProfileEvent& event)
{
    // For example, the entries (2, 1), (35, 2), (2, 0) give just nickname as private_: 35 is no
    // known field, and the last entry replaces the first. A known field with an unknown visibility
    // is skipped too and leaves an earlier value standing.
    std::map<ProfileField, ProfileVisibility> privacy;
    for (const wire::ProfileFieldPrivacy& entry : event.privacy()) {
        const auto field = profileFieldFromRawValue(entry.field());
        const auto visibility = profileVisibilityFromRawValue(entry.visibility());
        if (field && visibility)
            privacy[*field] = *visibility;
    }
    return privacy;
}

// The document is made where the event keeps it, inside the holder's shared allocation.
ServerEvent decodeProfileEvent(const wire::ProfileEvent& event)
{
    struct Holder {
        explicit Holder(const wire::ProfileEvent& event) : document(decodeProfile(event)) {}
        // The document's texts let go in one body: most are empty, and a call for each
        // costs more than the check it makes.
        [[gnu::flatten]] ~Holder() {}
        const UserProfileDocument document;
    };
    // One allocation holds the reference count and the document. The const document is built from
    // the returned value directly, without a move, and copies of the event can share it because
    // nobody can change it.
    auto holder = std::make_shared<const Holder>(event);
    // The aliasing constructor below joins this pointer to the holder's ownership: users see only
    // the document, and releasing the last reference destroys the whole Holder. Moving the holder
    // in hands over its reference without touching the count.
    const UserProfileDocument* document = &holder->document;
    return ServerEvent::Profile(std::shared_ptr<const UserProfileDocument>(std::move(holder), document));
}

} // namespace

// The payload is a oneof, so at most one case applies. Exceptions from the helpers pass through to
// the caller. A new payload type needs a case here, or it ends in the default branch and is
// refused.
ServerEvent decodePayload(const wire::Envelope& envelope)
{
    switch (envelope.payload_case()) {
    case wire::Envelope::kServerHello:
        return decodeHello(envelope.server_hello());
    case wire::Envelope::kHeartbeat:
        return ServerEvent::heartbeat(date(envelope.heartbeat().unix_milliseconds()));
    case wire::Envelope::kAcknowledgement:
        return decodeAcknowledgement(envelope.acknowledgement());
    case wire::Envelope::kPresenceUpdate:
        return decodePresenceUpdate(envelope.presence_update());
    case wire::Envelope::kMessageEvent:
        return decodeMessage(envelope.message_event());
    case wire::Envelope::kError:
        return decodeFailure(envelope.error());
    // The braces give the reference its own scope; without them the later case labels would jump
    // past its initialisation, which C++ does not allow.
    case wire::Envelope::kContactAuthorizationEvent: {
        const wire::ContactAuthorizationEvent& event = envelope.contact_authorization_event();
        return ServerEvent::authorizationRequest(AuthorizationRequest{text(event.authorization_request_id()),
                                                                      event.requester_uin(),
                                                                      text(event.requester_display_name()),
                                                                      text(event.message())});
    }
    case wire::Envelope::kContactListEvent:
        return decodeContactList(envelope.contact_list_event());
    case wire::Envelope::kContactAuthorizationResult: {
        const wire::ContactAuthorizationResult& result = envelope.contact_authorization_result();
        return ServerEvent::authorizationResult(text(result.authorization_request_id()), result.contact_uin(),
                                                text(result.contact_display_name()), result.accepted());
    }
    case wire::Envelope::kSessionListEvent:
        return decodeSessions(envelope.session_list_event());
    case wire::Envelope::kSessionRevokedEvent:
        return ServerEvent::sessionRevoked(text(envelope.session_revoked_event().session_id()),
                                           envelope.session_revoked_event().current());
    case wire::Envelope::kBlockListEvent:
        return decodeBlockList(envelope.block_list_event());
    case wire::Envelope::kProfileEvent:
        return decodeProfileEvent(envelope.profile_event());
    case wire::Envelope::kProfileUpdateResult:
        return ServerEvent::profileUpdated(envelope.profile_update_result().revision());
    case wire::Envelope::kDirectorySearchEvent:
        return decodeDirectory(envelope.directory_search_event());
    // The current preferences and the answer to an update carry the same message and share
    // decodePrivacy, but become different events so that the receiver can tell them apart.
    case wire::Envelope::kServerPreferencesEvent:
        return ServerEvent::serverPreferences(decodePrivacy(envelope.server_preferences_event().preferences()));
    case wire::Envelope::kServerPreferencesUpdateResult:
        return ServerEvent::serverPreferencesUpdated(
            decodePrivacy(envelope.server_preferences_update_result().preferences()));
    case wire::Envelope::kConversationAppearanceEvent:
        return decodeAppearances(envelope.conversation_appearance_event());
    case wire::Envelope::kConversationAppearanceResult:
        return decodeAppearanceResult(envelope.conversation_appearance_result());
    case wire::Envelope::kAttachmentResult:
        return decodeAttachmentResult(envelope.attachment_result());
    // A payload whose field number is not in the compiled schema ends here too: protobuf treats it
    // as an unknown field and leaves the oneof unset.
    case wire::Envelope::PAYLOAD_NOT_SET:
        throw ProtocolCodecError::missingPayload();
    default:
        // The client's own requests and payloads the client takes no part in.
        throw ProtocolCodecError::unexpectedClientPayload();
    }
}

// Shared by messages and transfer results. The kind is checked first, and an unknown one throws
// before anything is copied.
AttachmentDescriptor decodeAttachmentDescriptor(const wire::AttachmentDescriptor& descriptor)
{
    const auto kind = attachmentKindFromRawValue(descriptor.kind());
    if (!kind)
        throw ProtocolCodecError::invalidAttachmentKind(descriptor.kind());
    // Zero stands for an absent time here only; negative times are dates before 1970.
    std::optional<Date> acceptedAt;
    // Tests for exactly zero, not for positive: 0 leaves the optional empty, while 1 and -1 both
    // become dates.
    if (descriptor.accepted_unix_milliseconds() != 0)
        acceptedAt = date(descriptor.accepted_unix_milliseconds());
    std::optional<Date> expiresAt;
    if (descriptor.expires_unix_milliseconds() != 0)
        expiresAt = date(descriptor.expires_unix_milliseconds());
    return AttachmentDescriptor{text(descriptor.attachment_id()), *kind, text(descriptor.filename()),
                                text(descriptor.media_type()), descriptor.byte_length(), bytes(descriptor.sha256()),
                                descriptor.duration_milliseconds(), acceptedAt, expiresAt,
                                descriptor.unavailable()};
}

// The personal values come from the nested profile message, while privacy, revision and the
// own-profile flag come from the event around it. An absent profile message reads as protobuf's
// default one, so this does not throw for it.
UserProfileDocument decodeProfile(const wire::ProfileEvent& event)
{
    // Every member is made in place: the document is large, and a built one moved into the
    // event would cost as much again.
    const wire::UserProfile& profile = event.profile();
    // Designated initialisers must follow the declaration order of the struct. A member left out
    // here compiles and silently keeps its default, so a field added to UserProfileDocument has to
    // be added by hand.
    return UserProfileDocument{
        .uin = profile.uin(),
        .publicEmail = text(profile.public_email()),
        .nickname = text(profile.nickname()),
        .firstName = text(profile.first_name()),
        .lastName = text(profile.last_name()),
        .gender = text(profile.gender()),
        .spokenLanguageIDs = texts(profile.spoken_language_ids()),
        .birthDate = text(profile.birth_date()),
        .homepage = text(profile.homepage()),
        .homeStreetAddress = text(profile.home_street_address()),
        .homeCity = text(profile.home_city()),
        .homeState = text(profile.home_state()),
        .homePostalCode = text(profile.home_postal_code()),
        .homeCountry = text(profile.home_country()),
        .homePhone = text(profile.home_phone()),
        .homeFax = text(profile.home_fax()),
        .homeCellular = text(profile.home_cellular()),
        .workCompany = text(profile.work_company()),
        .workDivisionDepartment = text(profile.work_division_department()),
        .workPosition = text(profile.work_position()),
        .workOccupation = text(profile.work_occupation()),
        .workCity = text(profile.work_city()),
        .workCountry = text(profile.work_country()),
        .workHomepage = text(profile.work_homepage()),
        .socialLinkedIn = text(profile.social_linkedin()),
        .socialFacebook = text(profile.social_facebook()),
        .socialXTwitter = text(profile.social_x_twitter()),
        .socialInstagram = text(profile.social_instagram()),
        .socialTelegram = text(profile.social_telegram()),
        .socialPlanet = text(profile.social_planet()),
        .socialWhatsApp = text(profile.social_whatsapp()),
        .socialVK = text(profile.social_vk()),
        .about = text(profile.about()),
        .socialTikTok = text(profile.social_tiktok()),
        .socialFido = text(profile.social_fido()),
        .privacy = decodeProfilePrivacy(event),
        .revision = event.revision(),
        .ownProfile = event.own_profile(),
    };
}

// Shared by the list event and the mutation result. An unknown fallback family and an appearance
// that fails isValid() raise the same error, so the caller cannot tell which it was.
ConversationAppearanceState decodeAppearanceState(const wire::ConversationAppearanceState& state)
{
    const wire::ConversationAppearance& wireAppearance = state.appearance();
    const auto family = conversationFontFallbackFromRawValue(text(wireAppearance.fallback_family()));
    if (!family)
        throw ProtocolCodecError::invalidConversationAppearance();
    // Matched by position: the six colours stand side by side, and exchanging two of them would
    // not be caught by the compiler. The object is built in full first because isValid() judges
    // the finished appearance.
    const ConversationAppearance appearance{text(wireAppearance.preferred_font()),
                                            *family,
                                            wireAppearance.font_size_tenths(),
                                            wireAppearance.incoming_text_rgb(),
                                            wireAppearance.outgoing_text_rgb(),
                                            wireAppearance.incoming_background_rgb(),
                                            wireAppearance.outgoing_background_rgb(),
                                            wireAppearance.history_background_rgb(),
                                            wireAppearance.composer_background_rgb()};
    // Also for a reset state: the server must still name a usable appearance.
    if (!appearance.isValid())
        throw ProtocolCodecError::invalidConversationAppearance();
    return ConversationAppearanceState{state.peer_uin(), state.revision(), state.reset(), appearance,
                                       text(state.mutation_id())};
}

} // namespace zav::ProtocolCodec
