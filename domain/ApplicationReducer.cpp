/*
 * Applies one action to the application state, either in place through apply or on a copy through
 * reduce. Both end in std::visit, which picks the Applier overload for the case the action holds.
 * The handlers that can reject an action throw a DomainError before they write, so a rejected
 * action leaves the state as it was. Messages enter through queueing, receiving or merging, all
 * three of which pass validateMessage first; later actions find them by local or server id and
 * move their delivery forward.
 */
#include "domain/ApplicationReducer.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "domain/SyntheticData.h"
#include "domain/TextEquality.h"
#include "platform/core/UnicodeText.h"

#include <algorithm>
#include <vector>

namespace zav::ApplicationReducer {

namespace {

using Action = ApplicationAction;

qint64 atLeastOne(qint64 attempt)
{
    return std::max<qint64>(attempt, 1);
}

void requireValidUIN(quint64 uin)
{
    if (!ZAV2Limits::isValidUIN(uin))
        throw DomainError::invalidUIN();
}

// Null when the uin is not among the contacts, which callers treat as nothing to update. The
// pointer is meant for immediate use, before the contact list changes.
Contact* firstContact(ApplicationState& state, quint64 uin)
{
    return state.contactIndex.find(state.contacts, uin);
}

// Whether the text takes more UTF-8 bytes than a message may hold. A UTF-16 unit takes one
// to three bytes, so only texts between a third of the limit and the limit are converted.
bool exceedsMessageBytes(const QString& text)
{
    // Were the limit 300, a text of 301 units would fail at once, one of 100 units would pass at
    // once because it takes at most 300 bytes, and only 101 to 300 units would need the
    // conversion.
    constexpr qsizetype limit = qsizetype(ZAV2Limits::maximumMessageBytes);
    if (text.size() > limit)
        return true;
    if (text.size() * 3 <= limit)
        return false;
    return text.toUtf8().size() > limit;
}

// Every check of an action happens before its first change.
struct Applier {
    // A reference, so the const call operators can still change the caller's state.
    ApplicationState& state;

    void operator()(const Action::SignedIn& action) const
    {
        requireValidUIN(action.uin);
        // Built aside and moved in whole, so contacts, conversations and the other fields of a
        // previous account do not carry over into the new one.
        ApplicationState fresh;
        fresh.activeUIN = action.uin;
        fresh.displayName = action.displayName.isEmpty() ? QString::number(action.uin) : action.displayName;
        fresh.connection = ConnectionState::offline();
        fresh.selectedPresence = PresenceStatus::offline;
        fresh.mockMode = action.mockMode;
        state = std::move(fresh);
    }

    void operator()(const Action::SelectPresence& action) const
    {
        state.selectedPresence = action.presence;
        switch (state.connection.kind()) {
        case ConnectionState::Case::offline:
            // Choosing offline while offline changes nothing here, so the reason of an earlier
            // connection failure stays in place.
            if (action.presence != PresenceStatus::offline)
                state.connection = ConnectionState::connecting(1);
            break;
        case ConnectionState::Case::online:
            state.connection = ConnectionState::online(action.presence);
            break;
        // In the remaining states the connection runs its own course; only the stored choice
        // changes.
        default:
            break;
        }
    }

    void operator()(const Action::Connecting& action) const
    {
        state.connection = ConnectionState::connecting(atLeastOne(action.attempt));
    }

    void operator()(const Action::Connected& action) const
    {
        state.selectedPresence = action.presence;
        state.connection = ConnectionState::online(action.presence);
    }

    void operator()(const Action::ConnectionLost& action) const
    {
        state.connection = ConnectionState::waiting(atLeastOne(action.attempt), action.retryAt);
    }

    void operator()(const Action::ConnectionFailed& action) const
    {
        state.connection = ConnectionState::offline(action.reason);
    }

    void operator()(const Action::UpdateRequired& action) const
    {
        state.connection = ConnectionState::updateRequired(action.message);
    }

    void operator()(const Action::ReplaceContacts& action) const
    {
        // The server's list is the whole truth, unread counts included.
        state.groups = sortedGroups(action.groups);
        state.contacts = action.contacts;
        // The index belongs to the list just replaced. Kept, it could lead a lookup by uin to the
        // wrong entry of the new list.
        state.contactIndex.invalidate();
    }

    void operator()(const Action::ReplaceOwnProfile& action) const
    {
        // Without an account there is no number to fall back on, and the dereference below relies
        // on this check.
        if (!state.activeUIN)
            return;
        // Spaces alone count as no name: "  " becomes the account's number, while " sky " becomes
        // "sky".
        const QString trimmed = action.displayName.trimmed();
        state.displayName = trimmed.isEmpty() ? QString::number(*state.activeUIN) : trimmed;
    }

    void operator()(const Action::UpdatePresence& action) const
    {
        Contact* contact = firstContact(state, action.uin);
        if (!contact)
            return;
        contact->presence = action.presence;
        // A contact shown as offline or invisible must not appear reachable by mobile, whatever
        // the action says.
        const bool hidden = action.presence == PresenceStatus::offline || action.presence == PresenceStatus::invisible;
        contact->mobileOnline = hidden ? false : action.mobileOnline;
    }

    void operator()(const Action::SelectConversation& action) const
    {
        requireValidUIN(action.uin);
        // The peer need not be a contact: any valid uin can be selected, and only the unread count
        // depends on finding one.
        state.selectedPeerUIN = action.uin;
        if (Contact* contact = firstContact(state, action.uin))
            contact->unreadCount = 0;
    }

    void operator()(const Action::CloseConversation& action) const
    {
        if (state.selectedPeerUIN == action.uin)
            state.selectedPeerUIN.reset();
    }

    void operator()(const Action::QueueMessage& action) const
    {
        if (!action.message.outgoing)
            throw DomainError::invalidMessageDirection();
        validateMessage(action.message, state.activeUIN);
        state.conversations.append(action.message);
    }

    void operator()(const Action::MarkServerAccepted& action) const
    {
        // An unknown localID gives no positions, so the loop does nothing and no error is raised.
        for (const Conversations::Position position : state.conversations.positionsOfID(action.localID)) {
            const ChatMessage& stored = state.conversations.at(position);
            if (!stored.outgoing)
                continue;
            ChatMessage updated = stored;
            updated.serverID = action.serverID;
            // Acceptance never lowers a delivered message, but it does override a failure:
            // permanentlyFailed becomes serverAccepted when the server answers after all. The
            // server id is stored in either case.
            if (updated.delivery != DeliveryState::recipientDelivered)
                updated.delivery = DeliveryState::serverAccepted;
            state.conversations.replace(position, updated);
        }
    }

    void operator()(const Action::MarkRecipientDelivered& action) const
    {
        for (const Conversations::Position position : state.conversations.positionsOfServerID(action.serverID)) {
            const ChatMessage& stored = state.conversations.at(position);
            // A repeated receipt finds the message already delivered and skips the copy and the
            // replacement.
            if (stored.delivery == DeliveryState::recipientDelivered)
                continue;
            ChatMessage updated = stored;
            updated.delivery = DeliveryState::recipientDelivered;
            state.conversations.replace(position, updated);
        }
    }

    void operator()(const Action::MarkPermanentlyFailed& action) const
    {
        for (const Conversations::Position position : state.conversations.positionsOfID(action.localID)) {
            const ChatMessage& stored = state.conversations.at(position);
            // A failure reported late must not undo progress: once the message is serverAccepted
            // or recipientDelivered it is left alone.
            if (!stored.outgoing || stored.delivery != DeliveryState::queued)
                continue;
            ChatMessage updated = stored;
            updated.delivery = DeliveryState::permanentlyFailed;
            state.conversations.replace(position, updated);
        }
    }

    void operator()(const Action::ReceiveMessage& action) const
    {
        const ChatMessage& message = action.message;
        if (message.outgoing)
            throw DomainError::invalidMessageDirection();
        validateMessage(message, state.activeUIN);
        // Checking for the server id and appending are one step, and it comes before the unread
        // count, so a message delivered twice is counted once.
        if (!state.conversations.appendUnlessServerIDHeld(message))
            return; // delivered twice
        // The message is already appended at this point; the open conversation just does not count
        // it as unread.
        if (state.selectedPeerUIN == message.peerUIN)
            return;
        if (Contact* contact = firstContact(state, message.peerUIN))
            contact->unreadCount += 1;
    }

    void operator()(const Action::MergePersistedMessage& action) const
    {
        const ChatMessage& message = action.message;
        validateMessage(message, state.activeUIN);
        // The first message of the peer's list with the same id, or with both server ids
        // present and equal.
        std::optional<Conversations::Position> match;
        // Keeps the lowest index over both lookups. If the id matches at index 7 and the server id
        // at index 3, the message at 3 is replaced. Positions in other peers' conversations are
        // passed over.
        const auto consider = [&](const QList<Conversations::Position>& positions) {
            for (const Conversations::Position position : positions) {
                if (position.peerUIN == message.peerUIN && (!match || position.index < match->index))
                    match = position;
            }
        };
        consider(state.conversations.positionsOfID(message.id));
        if (message.serverID)
            consider(state.conversations.positionsOfServerID(*message.serverID));
        if (!match) {
            state.conversations.append(message);
            return;
        }
        // The persisted copy may be older than what is held. Its content wins, but a delivered
        // message stays delivered: held recipientDelivered merged with serverAccepted gives the
        // new content, still recipientDelivered.
        if (state.conversations.at(*match).delivery == DeliveryState::recipientDelivered &&
            message.delivery != DeliveryState::recipientDelivered) {
            ChatMessage kept = message;
            kept.delivery = DeliveryState::recipientDelivered;
            state.conversations.replace(*match, kept);
        } else {
            state.conversations.replace(*match, message);
        }
    }

    void operator()(const Action::ReplacePrivacy& action) const { state.privacy = action.privacy; }

    void operator()(const Action::ReplaceAuthorizationRequests& action) const
    {
        state.authorizationRequests = action.requests;
    }

    void operator()(const Action::DecideAuthorization& action) const
    {
        const auto matches = [&action](const AuthorizationRequest& request) {
            return text::same(request.id, action.requestID);
        };
        const auto first =
            std::find_if(state.authorizationRequests.cbegin(), state.authorizationRequests.cend(), matches);
        if (first == state.authorizationRequests.cend())
            return;
        // Copied before the removal, which invalidates the iterator; the requester's uin and name
        // are still needed below.
        const AuthorizationRequest decided = *first;
        // Removes every request with this id, while only the first one found supplies the contact.
        state.authorizationRequests.removeIf(matches);
        // A requester who is already a contact is not added again, so the existing entry keeps its
        // alias, group and unread count.
        if (!action.accept || firstContact(state, decided.requesterUIN))
            return;
        state.contacts.append(Contact{decided.requesterUIN, decided.requesterDisplayName, QString(), std::nullopt,
                                      PresenceStatus::offline, false, false, 0});
    }

    void operator()(const Action::ReplaceSessions& action) const { state.sessions = action.sessions; }

    void operator()(const Action::RevokeSession& action) const
    {
        const auto matches = [&action](const SessionInfo& session) { return text::same(session.id, action.sessionID); };
        const auto first = std::find_if(state.sessions.cbegin(), state.sessions.cend(), matches);
        if (first == state.sessions.cend())
            return;
        // Signing out replaces the whole state, the session list included, so the iterator must
        // not be used afterwards. Only mockMode is carried over.
        if (first->current) {
            // This client's own session ended.
            state = ApplicationState::signedOut(state.mockMode);
            return;
        }
        state.sessions.removeIf(matches);
    }

    void operator()(const Action::SetBlocked& action) const
    {
        requireValidUIN(action.uin);
        // Blocking twice, or unblocking a uin that is not blocked, leaves the set unchanged.
        if (action.blocked)
            state.blockedUINs.insert(action.uin);
        else
            state.blockedUINs.erase(action.uin);
    }

    void operator()(const Action::ReplaceBlocked& action) const
    {
        // The whole set is checked first, so one invalid uin rejects the replacement and the
        // previous set stays.
        for (quint64 uin : action.uins)
            requireValidUIN(uin);
        state.blockedUINs = action.uins;
    }

    void operator()(const Action::ReplaceDirectoryResults& action) const { state.directoryResults = action.results; }

    void operator()(const Action::LoadSyntheticData&) const
    {
        if (!state.activeUIN)
            return;
        // Account, connection, privacy, blocked uins and the selected peer are kept; only the
        // lists below are overwritten.
        state.groups = SyntheticData::groups();
        state.contacts = SyntheticData::contacts();
        state.contactIndex.invalidate();
        state.authorizationRequests = SyntheticData::authorizationRequests();
        state.sessions = SyntheticData::sessions();
        state.directoryResults = SyntheticData::directoryResults();
        state.conversations = SyntheticData::conversations();
    }

    void operator()(const Action::SignOut&) const { state = ApplicationState::signedOut(state.mockMode); }
};

} // namespace

// Works on its own copy of the state, so the caller's original survives a throw; apply avoids that
// copy by changing the state in place.
ApplicationState reduce(ApplicationState state, const ApplicationAction& action)
{
    apply(state, action);
    return state;
}

void apply(ApplicationState& state, const ApplicationAction& action)
{
    std::visit(Applier{state}, action.value);
}

// Requires a signed-in account and a valid peer other than the account itself, so nobody can hold
// a conversation with their own number.
void validateMessage(const ChatMessage& message, std::optional<quint64> activeUIN)
{
    if (!activeUIN || !ZAV2Limits::isValidUIN(*activeUIN))
        throw DomainError::invalidUIN();
    if (!ZAV2Limits::isValidUIN(message.peerUIN) || message.peerUIN == *activeUIN)
        throw DomainError::invalidUIN();
    if (exceedsMessageBytes(message.text))
        throw DomainError::invalidMessageLength();
    // Empty text is fine when a shared contact or an attachment comes with it. The text is not
    // trimmed, so a single space counts as content.
    if (message.text.isEmpty() && message.sharedContacts.isEmpty() && !message.attachment)
        throw DomainError::invalidMessageLength();
}

bool containsServerID(const Conversations& conversations, const QString& serverID)
{
    return conversations.containsServerID(serverID);
}

QList<ContactGroup> sortedGroups(QList<ContactGroup> groups)
{
    // Holds the canonical name beside the group, so it is computed once per group rather than in
    // each comparison.
    struct Keyed {
        QString name;
        ContactGroup group;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(groups.size()));
    // Braces evaluate from left to right, so the key is read from the name before the group is
    // moved away.
    for (ContactGroup& group : groups)
        keyed.push_back(Keyed{text::canonicalKey(group.name), std::move(group)});
    // Orders by sortOrder, then by name: (2, "b"), (1, "z"), (2, "a") comes out as z, a, b. The
    // sort is stable, so groups equal in both keep the order they arrived in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.group.sortOrder != b.group.sortOrder)
            return a.group.sortOrder < b.group.sortOrder;
        return unicode::compareByScalars(a.name, b.name) < 0;
    });
    QList<ContactGroup> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (Keyed& entry : keyed)
        sorted.append(std::move(entry.group));
    return sorted;
}

} // namespace zav::ApplicationReducer
