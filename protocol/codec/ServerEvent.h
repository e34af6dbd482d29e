/*
 * Carries one decoded server frame as a typed value: a variant holds exactly one case's struct,
 * and the envelope adds the identifiers that came with it. An event is built from a case's struct,
 * directly or through the static functions, and read by switching on kind() or by asking as() for
 * one case. The variant's index is the only record of which case is held, so the list of
 * alternatives and the enumeration must stay in step. Two bulky cases keep their payload in
 * shared, immutable storage, which makes copying such an event a matter of copying a pointer.
 */
#pragma once

#include "domain/AuthorizationRequest.h"
#include "domain/Contact.h"
#include "domain/ContactGroup.h"
#include "domain/ConversationAppearanceState.h"
#include "domain/DirectoryResult.h"
#include "domain/PresenceStatus.h"
#include "domain/ServerPrivacy.h"
#include "domain/SessionInfo.h"
#include "platform/core/Date.h"
#include "protocol/codec/ProfileTypes.h"
#include "protocol/codec/ProtocolEnums.h"
#include "protocol/codec/ProtocolRecords.h"

#include <QList>
#include <QString>

#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

namespace zav {

// What the server reported: a closed set of 20 cases, each a struct; the static functions
// named after the cases build them. Events compare by case, then payload.
struct ServerEvent {
    struct Hello {
        ServerHelloPayload payload;
        friend bool operator==(const Hello&, const Hello&) = default;
    };
    struct Heartbeat {
        Date timestamp; // the server's time
        friend bool operator==(const Heartbeat&, const Heartbeat&) = default;
    };
    struct Acknowledgement {
        ProtocolAckKind kind = ProtocolAckKind::serverAccepted;
        QString targetID;
        Date timestamp;
        // Defined in the source file because targetID is compared through text::same; the cases
        // with a defaulted operator== use their members' own.
        friend bool operator==(const Acknowledgement& a, const Acknowledgement& b);
    };
    struct Presence {
        quint64 uin = 0;
        PresenceStatus status = PresenceStatus::offline;
        bool mobileOnline = false;
        Date timestamp;
        friend bool operator==(const Presence&, const Presence&) = default;
    };
    struct Message {
        WireMessage message;
        friend bool operator==(const Message&, const Message&) = default;
    };
    struct Failure {
        ProtocolFailure failure;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    struct Contacts {
        QList<ContactGroup> groups;
        QList<Contact> contacts;
        friend bool operator==(const Contacts&, const Contacts&) = default;
    };
    struct AuthorizationRequest {
        // The namespace is needed: inside this struct the bare name means the struct itself, which
        // cannot hold a member of its own type.
        zav::AuthorizationRequest request;
        friend bool operator==(const AuthorizationRequest&, const AuthorizationRequest&) = default;
    };
    struct AuthorizationResult {
        QString requestID;
        quint64 uin = 0;
        QString displayName;
        bool accepted = false;
        friend bool operator==(const AuthorizationResult& a, const AuthorizationResult& b);
    };
    struct Sessions {
        QList<SessionInfo> sessions;
        friend bool operator==(const Sessions&, const Sessions&) = default;
    };
    struct SessionRevoked {
        QString id;
        bool current = false; // the revoked session is this one
        friend bool operator==(const SessionRevoked& a, const SessionRevoked& b);
    };
    struct BlockList {
        // A set is sorted and drops repeats, so two block lists are equal whatever order the
        // numbers were inserted in: 5, 3, 5 and 3, 5 give the same value.
        std::set<quint64> uins;
        friend bool operator==(const BlockList&, const BlockList&) = default;
    };
    struct Directory {
        QList<DirectoryResult> results;
        QString nextCursor; // empty when there is no further page
        friend bool operator==(const Directory& a, const Directory& b);
    };
    // The document is large and rare: it is held out of line, shared between copies, so
    // that every event, a presence update included, stays small.
    class Profile {
    public:
        // Moves the document into one new allocation. It is const from then on, so copies of the
        // event may share it without one changing what another reads.
        explicit Profile(UserProfileDocument document)
            : m_document(std::make_shared<const UserProfileDocument>(std::move(document)))
        {
        }
        // A document already held out of line; never null.
        explicit Profile(std::shared_ptr<const UserProfileDocument> document) : m_document(std::move(document)) {}
        // The reference lasts as long as some copy of this Profile holds the document. A Profile
        // that has been moved from holds a null pointer, so neither this nor the comparison may be
        // used on it.
        const UserProfileDocument& document() const { return *m_document; }
        // Compares what the documents contain, not the pointers, so two events decoded separately
        // from equal profiles are equal.
        friend bool operator==(const Profile& a, const Profile& b) { return a.document() == b.document(); }

    private:
        // Const in the pointed-to type is what makes sharing between copies sound; a change needs
        // a new document and a new Profile.
        std::shared_ptr<const UserProfileDocument> m_document;
    };
    struct ProfileUpdated {
        quint64 revision = 0;
        friend bool operator==(const ProfileUpdated&, const ProfileUpdated&) = default;
    };
    struct ServerPreferences {
        ServerPrivacy privacy;
        friend bool operator==(const ServerPreferences&, const ServerPreferences&) = default;
    };
    // Has the same payload type as ServerPreferences but is an alternative of its own, so the two
    // never compare equal, even with the same privacy values.
    struct ServerPreferencesUpdated {
        ServerPrivacy privacy;
        friend bool operator==(const ServerPreferencesUpdated&, const ServerPreferencesUpdated&) = default;
    };
    struct ConversationAppearances {
        QList<ConversationAppearanceState> states;
        quint64 nextAfterPeerUIN = 0;
        friend bool operator==(const ConversationAppearances&, const ConversationAppearances&) = default;
    };
    struct ConversationAppearanceResult {
        // Qualified for the same reason as the authorization request: the bare name would mean
        // this struct.
        zav::ConversationAppearanceResult result;
        friend bool operator==(const ConversationAppearanceResult&, const ConversationAppearanceResult&) = default;
    };
    // Held out of line like the profile: the largest case of all, and rare.
    class AttachmentResult {
    public:
        // The only way to build one from a result, so the pointer starts out non-null; moving from
        // the object empties it, as with Profile.
        explicit AttachmentResult(AttachmentTransferResult result)
            : m_result(std::make_shared<const AttachmentTransferResult>(std::move(result)))
        {
        }
        const AttachmentTransferResult& result() const { return *m_result; }
        friend bool operator==(const AttachmentResult& a, const AttachmentResult& b)
        {
            // Goes by content, so results held in different allocations can still be equal.
            return a.result() == b.result();
        }

    private:
        std::shared_ptr<const AttachmentTransferResult> m_result;
    };

    // In declaration order; Case numbers the alternatives the same way.
    using Value = std::variant<Hello, Heartbeat, Acknowledgement, Presence, Message, Failure, Contacts,
                               AuthorizationRequest, AuthorizationResult, Sessions, SessionRevoked, BlockList,
                               Directory, Profile, ProfileUpdated, ServerPreferences, ServerPreferencesUpdated,
                               ConversationAppearances, ConversationAppearanceResult, AttachmentResult>;

    // A new case goes at the same position here and in Value, because kind() turns one into the
    // other by number alone: Presence is the fourth alternative, index 3, and presence is the
    // enumerator with value 3.
    enum class Case {
        hello,
        heartbeat,
        acknowledgement,
        presence,
        message,
        failure,
        contacts,
        authorizationRequest,
        authorizationResult,
        sessions,
        sessionRevoked,
        blockList,
        directory,
        profile,
        profileUpdated,
        serverPreferences,
        serverPreferencesUpdated,
        conversationAppearances,
        conversationAppearanceResult,
        attachmentResult,
    };
    // Stops the build when an alternative is added or removed, as a reminder to update Case and
    // the code that switches on it. It counts the alternatives; their order has to be kept by
    // hand.
    static_assert(std::variant_size_v<Value> == 20);

    // There is no default constructor, so an event starts out holding a case somebody chose rather
    // than an empty Hello.
    Value value;

    // Any case converts to an event.
    template <typename CaseType>
        requires std::is_constructible_v<Value, CaseType&&>
    ServerEvent(CaseType&& event) : value(std::forward<CaseType>(event))
    {
    }

    // A plain cast of the index, with no table between, which is why the two orders must match.
    Case kind() const { return static_cast<Case>(value.index()); }

    // The case's struct, or nullptr when the event is another case.
    template <typename CaseType>
    const CaseType* as() const
    {
        // The pointer leads into this event: it is good only while the event lives and value is
        // not assigned another case. Asking by type also requires that type to appear once in
        // Value, or the call does not compile.
        return std::get_if<CaseType>(&value);
    }

    // The functions from here on return a case's struct and let the converting constructor wrap
    // it. Larger arguments are taken by value and moved on, so a caller that passes a temporary or
    // moves its own value avoids copying the contents.
    static ServerEvent hello(ServerHelloPayload payload) { return Hello{std::move(payload)}; }
    static ServerEvent heartbeat(Date timestamp) { return Heartbeat{timestamp}; }
    static ServerEvent acknowledgement(ProtocolAckKind kind, QString targetID, Date timestamp)
    {
        return Acknowledgement{kind, std::move(targetID), timestamp};
    }
    static ServerEvent presence(quint64 uin, PresenceStatus status, bool mobileOnline, Date timestamp)
    {
        return Presence{uin, status, mobileOnline, timestamp};
    }
    static ServerEvent message(WireMessage message) { return Message{std::move(message)}; }
    static ServerEvent failure(ProtocolFailure failure) { return Failure{std::move(failure)}; }
    static ServerEvent contacts(QList<ContactGroup> groups, QList<Contact> contacts)
    {
        return Contacts{std::move(groups), std::move(contacts)};
    }
    static ServerEvent authorizationRequest(zav::AuthorizationRequest request)
    {
        return AuthorizationRequest{std::move(request)};
    }
    static ServerEvent authorizationResult(QString requestID, quint64 uin, QString displayName, bool accepted)
    {
        return AuthorizationResult{std::move(requestID), uin, std::move(displayName), accepted};
    }
    static ServerEvent sessions(QList<SessionInfo> sessions) { return Sessions{std::move(sessions)}; }
    static ServerEvent sessionRevoked(QString id, bool current) { return SessionRevoked{std::move(id), current}; }
    static ServerEvent blockList(std::set<quint64> uins) { return BlockList{std::move(uins)}; }
    static ServerEvent directory(QList<DirectoryResult> results, QString nextCursor)
    {
        return Directory{std::move(results), std::move(nextCursor)};
    }
    // Takes a whole document and therefore allocates. A caller that already has a shared document
    // can build a Profile from the pointer and let it convert to an event, which reuses that
    // allocation.
    static ServerEvent profile(UserProfileDocument document) { return Profile(std::move(document)); }
    static ServerEvent profileUpdated(quint64 revision) { return ProfileUpdated{revision}; }
    static ServerEvent serverPreferences(ServerPrivacy privacy) { return ServerPreferences{privacy}; }
    static ServerEvent serverPreferencesUpdated(ServerPrivacy privacy) { return ServerPreferencesUpdated{privacy}; }
    static ServerEvent conversationAppearances(QList<ConversationAppearanceState> states, quint64 nextAfterPeerUIN)
    {
        return ConversationAppearances{std::move(states), nextAfterPeerUIN};
    }
    static ServerEvent conversationAppearanceResult(zav::ConversationAppearanceResult result)
    {
        return ConversationAppearanceResult{std::move(result)};
    }
    // Moves the result into its shared allocation; later copies of the event copy the pointer
    // only.
    static ServerEvent attachmentResult(AttachmentTransferResult result)
    {
        return AttachmentResult(std::move(result));
    }

    // Variant equality checks the index first and then calls the held struct's operator==, so a
    // new alternative must bring one of its own.
    friend bool operator==(const ServerEvent&, const ServerEvent&) = default;
};

// One received frame.
struct InboundEnvelope {
    // As an event has no default constructor, an envelope cannot be created empty and filled
    // later; the event has to be given at initialization.
    ServerEvent event;
    QString requestID;      // the client request it answers, or empty
    QString eventID;        // the server's event id, or empty
    QString idempotencyKey;
    quint64 clientSequence = 0;

    // Defined in the source file, where the three identifiers are compared through text::same.
    friend bool operator==(const InboundEnvelope& a, const InboundEnvelope& b);
};

} // namespace zav
