/*
 * Describes one change to the application state as a plain value, without checking or applying it.
 * A static function moves its arguments into a case struct, the converting constructor wraps that
 * struct in the variant, and the reducer visits the variant and runs the handler for the type it
 * holds. A new case therefore needs its struct, an entry in Value and a handler in the reducer,
 * since std::visit does not compile with an alternative left unhandled.
 */
#pragma once

#include "domain/AuthorizationRequest.h"
#include "domain/ChatMessage.h"
#include "domain/Contact.h"
#include "domain/ContactGroup.h"
#include "domain/DirectoryResult.h"
#include "domain/PresenceStatus.h"
#include "domain/ServerPrivacy.h"
#include "domain/SessionInfo.h"
#include "platform/core/Date.h"

#include <QList>
#include <QString>

#include <set>
#include <variant>

namespace zav {

// The closed set of changes the reducer knows. Each case is a struct; the static
// functions named after the cases build them.
struct ApplicationAction {
    // Starts a new state for the account rather than editing the old one. An empty displayName is
    // replaced by the number: uin 12345 with no name shows as "12345".
    struct SignedIn {
        quint64 uin = 0;
        QString displayName;
        bool mockMode = false;
    };
    // Also starts connection attempt 1 when the state is offline and the chosen presence is not.
    struct SelectPresence {
        PresenceStatus presence = PresenceStatus::offline;
    };
    // Attempts count from 1; the reducer raises 0 or a negative number to 1.
    struct Connecting {
        qint64 attempt = 1;
    };
    struct Connected {
        PresenceStatus presence = PresenceStatus::online;
    };
    struct ConnectionLost {
        qint64 attempt = 1;
        Date retryAt;
    };
    struct ConnectionFailed {
        QString reason;
    };
    struct UpdateRequired {
        QString message;
    };
    // Both lists are complete, not a difference: a contact left out of them is gone from the state
    // afterwards.
    struct ReplaceContacts {
        QList<ContactGroup> groups;
        QList<Contact> contacts;
    };
    struct ReplaceOwnProfile {
        QString displayName;
    };
    // Ignored when no contact has this uin. The reducer drops mobileOnline when the presence is
    // offline or invisible.
    struct UpdatePresence {
        quint64 uin = 0;
        PresenceStatus presence = PresenceStatus::offline;
        bool mobileOnline = false;
    };
    struct SelectConversation {
        quint64 uin = 0;
    };
    // Names the conversation to close, so that a late close of one peer does not close another
    // selected in the meantime.
    struct CloseConversation {
        quint64 uin = 0;
    };
    // The message must be marked outgoing and ReceiveMessage's must not; the reducer throws on the
    // wrong direction.
    struct QueueMessage {
        ChatMessage message;
    };
    // Ties the two ids together: localID finds the queued message, and serverID is stored in it
    // for MarkRecipientDelivered to find it by.
    struct MarkServerAccepted {
        QString localID;
        QString serverID;
    };
    struct MarkRecipientDelivered {
        QString serverID;
    };
    // Takes effect only while the message is still queued; one the server has accepted stays
    // accepted.
    struct MarkPermanentlyFailed {
        QString localID;
    };
    struct ReceiveMessage {
        ChatMessage message;
    };
    // Takes messages of both directions, replaces the copy already held or appends a new one, and
    // leaves unread counts alone.
    struct MergePersistedMessage {
        ChatMessage message;
    };
    struct ReplacePrivacy {
        ServerPrivacy privacy;
    };
    struct ReplaceAuthorizationRequests {
        QList<AuthorizationRequest> requests;
    };
    // Removes the request whichever way it is decided; accept only controls whether the requester
    // becomes a contact.
    struct DecideAuthorization {
        QString requestID;
        bool accept = false;
    };
    struct ReplaceSessions {
        QList<SessionInfo> sessions;
    };
    // Revoking the session marked as current signs this client out instead of just shortening the
    // list.
    struct RevokeSession {
        QString sessionID;
    };
    struct SetBlocked {
        quint64 uin = 0;
        bool blocked = false;
    };
    struct ReplaceBlocked {
        std::set<quint64> uins;
    };
    struct ReplaceDirectoryResults {
        QList<DirectoryResult> results;
    };
    // Does nothing unless an account is signed in.
    struct LoadSyntheticData {};
    struct SignOut {};

    using Value = std::variant<SignedIn, SelectPresence, Connecting, Connected, ConnectionLost, ConnectionFailed,
                               UpdateRequired, ReplaceContacts, ReplaceOwnProfile, UpdatePresence,
                               SelectConversation, CloseConversation, QueueMessage, MarkServerAccepted,
                               MarkRecipientDelivered, MarkPermanentlyFailed, ReceiveMessage, MergePersistedMessage,
                               ReplacePrivacy, ReplaceAuthorizationRequests, DecideAuthorization, ReplaceSessions,
                               RevokeSession, SetBlocked, ReplaceBlocked, ReplaceDirectoryResults,
                               LoadSyntheticData, SignOut>;

    // Declaring the converting constructor leaves the struct without a default one, so an action
    // cannot be created without choosing a case.
    Value value;

    // Any case converts to an action.
    template <typename Case>
        requires std::is_constructible_v<Value, Case&&>
    ApplicationAction(Case&& action) : value(std::forward<Case>(action))
    {
    }

    // Parameters taken by value are moved on into the case, so a caller handing over a temporary
    // pays for no extra copy of the text or list.
    static ApplicationAction signedIn(quint64 uin, QString displayName, bool mockMode)
    {
        return SignedIn{uin, std::move(displayName), mockMode};
    }
    static ApplicationAction selectPresence(PresenceStatus presence) { return SelectPresence{presence}; }
    static ApplicationAction connecting(qint64 attempt) { return Connecting{attempt}; }
    static ApplicationAction connected(PresenceStatus presence) { return Connected{presence}; }
    static ApplicationAction connectionLost(qint64 attempt, Date retryAt) { return ConnectionLost{attempt, retryAt}; }
    static ApplicationAction connectionFailed(QString reason) { return ConnectionFailed{std::move(reason)}; }
    static ApplicationAction updateRequired(QString message) { return UpdateRequired{std::move(message)}; }
    static ApplicationAction replaceContacts(QList<ContactGroup> groups, QList<Contact> contacts)
    {
        return ReplaceContacts{std::move(groups), std::move(contacts)};
    }
    static ApplicationAction replaceOwnProfile(QString displayName)
    {
        return ReplaceOwnProfile{std::move(displayName)};
    }
    static ApplicationAction updatePresence(quint64 uin, PresenceStatus presence, bool mobileOnline)
    {
        return UpdatePresence{uin, presence, mobileOnline};
    }
    static ApplicationAction selectConversation(quint64 uin) { return SelectConversation{uin}; }
    static ApplicationAction closeConversation(quint64 uin) { return CloseConversation{uin}; }
    static ApplicationAction queueMessage(ChatMessage message) { return QueueMessage{std::move(message)}; }
    static ApplicationAction markServerAccepted(QString localID, QString serverID)
    {
        // The braces fill the fields in their declared order. Both are QStrings, so swapping the
        // declarations in the struct would exchange the ids without a compile error.
        return MarkServerAccepted{std::move(localID), std::move(serverID)};
    }
    static ApplicationAction markRecipientDelivered(QString serverID)
    {
        return MarkRecipientDelivered{std::move(serverID)};
    }
    static ApplicationAction markPermanentlyFailed(QString localID)
    {
        return MarkPermanentlyFailed{std::move(localID)};
    }
    static ApplicationAction receiveMessage(ChatMessage message) { return ReceiveMessage{std::move(message)}; }
    static ApplicationAction mergePersistedMessage(ChatMessage message)
    {
        return MergePersistedMessage{std::move(message)};
    }
    static ApplicationAction replacePrivacy(ServerPrivacy privacy) { return ReplacePrivacy{privacy}; }
    static ApplicationAction replaceAuthorizationRequests(QList<AuthorizationRequest> requests)
    {
        return ReplaceAuthorizationRequests{std::move(requests)};
    }
    static ApplicationAction decideAuthorization(QString requestID, bool accept)
    {
        return DecideAuthorization{std::move(requestID), accept};
    }
    static ApplicationAction replaceSessions(QList<SessionInfo> sessions)
    {
        return ReplaceSessions{std::move(sessions)};
    }
    static ApplicationAction revokeSession(QString sessionID) { return RevokeSession{std::move(sessionID)}; }
    static ApplicationAction setBlocked(quint64 uin, bool blocked) { return SetBlocked{uin, blocked}; }
    static ApplicationAction replaceBlocked(std::set<quint64> uins) { return ReplaceBlocked{std::move(uins)}; }
    static ApplicationAction replaceDirectoryResults(QList<DirectoryResult> results)
    {
        return ReplaceDirectoryResults{std::move(results)};
    }
    static ApplicationAction loadSyntheticData() { return LoadSyntheticData{}; }
    static ApplicationAction signOut() { return SignOut{}; }
};

} // namespace zav
