/*
 * Models one request to the server as a value: a variant of plain structs, wrapped so that it can
 * be built by name, asked which case it is and read back by type. A caller builds a command with a
 * static function and puts it into an envelope beside the header values of its frame; the codec
 * then visits the variant to fill the matching payload. The structs only hold data and check
 * nothing, so ranges and required fields are up to whoever builds them.
 */
#pragma once

#include "domain/AttachmentDescriptor.h"
#include "domain/ConversationAppearanceState.h"
#include "domain/PresenceStatus.h"
#include "domain/ServerPrivacy.h"
#include "platform/core/Date.h"
#include "protocol/codec/ProfileTypes.h"
#include "protocol/codec/ProtocolEnums.h"
#include "protocol/codec/ProtocolRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zav {

// What the client asks the server for: a closed set of 30 cases, each a struct; the static
// functions named after the cases build them. Commands define no equality: tests compare
// the bytes they encode to.
struct ClientCommand {
    // The offered capabilities and the protocol version are not taken from the payload: the
    // encoder adds them from constants of its own.
    struct Hello {
        ClientHelloPayload payload;
    };
    struct Heartbeat {
        Date timestamp; // the sending time
    };
    // The kind travels as its raw number, so a new kind needs the same number in the wire schema.
    struct Acknowledge {
        ProtocolAckKind kind = ProtocolAckKind::eventProcessed;
        QString targetID;
        Date timestamp;
    };
    struct UpdatePresence {
        PresenceStatus status = PresenceStatus::online;
        Date timestamp;
    };
    // localID goes out as the client's message id. An empty sharedContactUINs adds no entries to
    // the frame.
    struct SendMessage {
        QString localID;
        quint64 recipientUIN = 0;
        QString text;
        Date timestamp;
        QList<quint64> sharedContactUINs;
    };
    struct CreateContactGroup {
        QString name;
    };
    // The id selects the group and is not changed by this; name is the new name.
    struct RenameContactGroup {
        QString id;
        QString name;
    };
    struct DeleteContactGroup {
        QString id;
    };
    // An absent value leaves that part of the contact unchanged.
    struct UpdateContact {
        quint64 uin = 0;
        std::optional<QString> localAlias;
        // Absent and empty differ: std::nullopt keeps the present group, while an empty string is
        // sent as a change to an empty group id.
        std::optional<QString> groupID;
    };
    struct DeleteContact {
        quint64 uin = 0;
    };
    struct SendAuthorization {
        quint64 targetUIN = 0;
        QString message;
    };
    // accept starts as false, so a decision built without an answer declines.
    struct DecideAuthorization {
        QString requestID;
        bool accept = false;
    };
    struct RevokeSession {
        QString sessionID;
    };
    // One case serves both directions: true blocks the contact, false lifts the block.
    struct SetBlocked {
        quint64 uin = 0;
        bool blocked = false;
    };
    struct SearchDirectory {
        DirectoryQuery query;
    };
    struct RequestProfile {
        quint64 targetUIN = 0;
    };
    // The document brings the visibility of its fields along; the encoder splits the two into
    // separate parts of the same payload.
    struct UpdateProfile {
        UserProfileDocument document;
        quint64 expectedRevision = 0;
    };
    struct UpdateServerPreferences {
        ServerPrivacy privacy; // its own revision is not sent; expectedRevision is
        quint64 expectedRevision = 0;
    };
    // token goes out in the wire field for the installation id.
    struct UpdatePushRegistration {
        ApplePushProvider provider = ApplePushProvider::production;
        QString token;
        bool active = false;
    };
    struct GetConversationAppearance {
        quint64 peerUIN = 0;      // one conversation, or 0 for a page of all
        quint64 afterPeerUIN = 0; // where the page starts, 0 for the first
    };
    // Two revisions travel here, unlike in UpdateServerPreferences: the one inside the state, and
    // expectedRevision beside it.
    struct UpdateConversationAppearance {
        ConversationAppearanceState state;
        quint64 expectedRevision = 0;
    };
    // Only the description of the attachment goes out here; the content travels in
    // SendAttachmentChunk, and CommitAttachment then carries nothing but the id.
    struct BeginAttachment {
        QString clientMessageID;
        quint64 recipientUIN = 0;
        AttachmentDescriptor descriptor;
    };
    struct SendAttachmentChunk {
        QString id;
        quint64 offset = 0;
        QByteArray data;
    };
    struct CommitAttachment {
        QString id;
    };
    // id names the attachment and messageID the message. Both are strings, so the compiler does
    // not notice when they are swapped.
    struct FetchAttachment {
        QString id;
        quint64 offset = 0;
        QString messageID;
    };
    struct CancelAttachment {
        QString id;
    };
    // These structs are empty but must stay distinct types, because the variant and as() tell the
    // cases apart by type alone.
    struct RequestContacts {};
    struct ListSessions {};
    struct RequestBlockList {};
    struct GetServerPreferences {};

    // In declaration order; Case numbers the alternatives the same way.
    using Value = std::variant<Hello, Heartbeat, Acknowledge, UpdatePresence, SendMessage, CreateContactGroup,
                               RenameContactGroup, DeleteContactGroup, UpdateContact, DeleteContact,
                               SendAuthorization, DecideAuthorization, RevokeSession, SetBlocked, SearchDirectory,
                               RequestProfile, UpdateProfile, UpdateServerPreferences, UpdatePushRegistration,
                               GetConversationAppearance, UpdateConversationAppearance, BeginAttachment,
                               SendAttachmentChunk, CommitAttachment, FetchAttachment, CancelAttachment,
                               RequestContacts, ListSessions, RequestBlockList, GetServerPreferences>;

    // kind() casts the variant's index to this, so a new case must be inserted at the same place
    // in both lists. Index 4, for example, is SendMessage in the variant and sendMessage here;
    // moved in one list only, the code would still compile, but kind() would name the wrong case.
    enum class Case {
        hello,
        heartbeat,
        acknowledge,
        updatePresence,
        sendMessage,
        createContactGroup,
        renameContactGroup,
        deleteContactGroup,
        updateContact,
        deleteContact,
        sendAuthorization,
        decideAuthorization,
        revokeSession,
        setBlocked,
        searchDirectory,
        requestProfile,
        updateProfile,
        updateServerPreferences,
        updatePushRegistration,
        getConversationAppearance,
        updateConversationAppearance,
        beginAttachment,
        sendAttachmentChunk,
        commitAttachment,
        fetchAttachment,
        cancelAttachment,
        requestContacts,
        listSessions,
        requestBlockList,
        getServerPreferences,
    };
    // Fails the build when an alternative is added or removed, as a reminder to bring Case along.
    // It compares the count only, not the order.
    static_assert(std::variant_size_v<Value> == 30);

    // There is no default command: a ClientCommand starts from one of the cases or from another
    // command, so it has a definite case from the start.
    Value value;

    // Any case converts to a command.
    template <typename CaseType>
        requires std::is_constructible_v<Value, CaseType&&>
    ClientCommand(CaseType&& command) : value(std::forward<CaseType>(command))
    {
    }

    // Needs no table, because index() counts the alternatives from 0 just as the enumerators are
    // counted.
    Case kind() const { return static_cast<Case>(value.index()); }

    // The case's struct, or nullptr when the command is another case.
    template <typename CaseType>
    const CaseType* as() const
    {
        // The pointer leads into this command's own storage: it must not be used once the command
        // is destroyed or given another value. A type that is not one of the alternatives does not
        // compile.
        return std::get_if<CaseType>(&value);
    }

    // Each of these functions returns a case struct, which the converting constructor turns into a
    // command. The braces fill the fields by position, so the arguments must keep the order in
    // which the struct declares them.
    static ClientCommand hello(ClientHelloPayload payload) { return Hello{std::move(payload)}; }
    static ClientCommand heartbeat(Date timestamp) { return Heartbeat{timestamp}; }
    static ClientCommand acknowledge(ProtocolAckKind kind, QString targetID, Date timestamp)
    {
        return Acknowledge{kind, std::move(targetID), timestamp};
    }
    static ClientCommand updatePresence(PresenceStatus status, Date timestamp)
    {
        return UpdatePresence{status, timestamp};
    }
    static ClientCommand sendMessage(QString localID, quint64 recipientUIN, QString text, Date timestamp,
                                     QList<quint64> sharedContactUINs)
    {
        return SendMessage{std::move(localID), recipientUIN, std::move(text), timestamp,
                           std::move(sharedContactUINs)};
    }
    static ClientCommand createContactGroup(QString name) { return CreateContactGroup{std::move(name)}; }
    static ClientCommand renameContactGroup(QString id, QString name)
    {
        return RenameContactGroup{std::move(id), std::move(name)};
    }
    static ClientCommand deleteContactGroup(QString id) { return DeleteContactGroup{std::move(id)}; }
    // To clear the alias and leave the group alone, pass an empty QString and std::nullopt; two
    // std::nullopt values make a command that changes nothing.
    static ClientCommand updateContact(quint64 uin, std::optional<QString> localAlias,
                                       std::optional<QString> groupID)
    {
        return UpdateContact{uin, std::move(localAlias), std::move(groupID)};
    }
    static ClientCommand deleteContact(quint64 uin) { return DeleteContact{uin}; }
    static ClientCommand sendAuthorization(quint64 targetUIN, QString message)
    {
        return SendAuthorization{targetUIN, std::move(message)};
    }
    static ClientCommand decideAuthorization(QString requestID, bool accept)
    {
        return DecideAuthorization{std::move(requestID), accept};
    }
    static ClientCommand revokeSession(QString sessionID) { return RevokeSession{std::move(sessionID)}; }
    static ClientCommand setBlocked(quint64 uin, bool blocked) { return SetBlocked{uin, blocked}; }
    static ClientCommand searchDirectory(DirectoryQuery query) { return SearchDirectory{std::move(query)}; }
    static ClientCommand requestProfile(quint64 targetUIN) { return RequestProfile{targetUIN}; }
    static ClientCommand updateProfile(UserProfileDocument document, quint64 expectedRevision)
    {
        return UpdateProfile{std::move(document), expectedRevision};
    }
    static ClientCommand updateServerPreferences(ServerPrivacy privacy, quint64 expectedRevision)
    {
        return UpdateServerPreferences{privacy, expectedRevision};
    }
    static ClientCommand updatePushRegistration(ApplePushProvider provider, QString token, bool active)
    {
        return UpdatePushRegistration{provider, std::move(token), active};
    }
    // (0, 0) asks for the first page of all conversations, (0, n) for the page that starts from n,
    // and (n, 0) for the one conversation with n.
    static ClientCommand getConversationAppearance(quint64 peerUIN, quint64 afterPeerUIN)
    {
        return GetConversationAppearance{peerUIN, afterPeerUIN};
    }
    static ClientCommand updateConversationAppearance(ConversationAppearanceState state, quint64 expectedRevision)
    {
        return UpdateConversationAppearance{std::move(state), expectedRevision};
    }
    static ClientCommand beginAttachment(QString clientMessageID, quint64 recipientUIN,
                                         AttachmentDescriptor descriptor)
    {
        return BeginAttachment{std::move(clientMessageID), recipientUIN, std::move(descriptor)};
    }
    // Takes its strings and bytes by value and moves them on, so a caller that moves its buffer in
    // avoids a copy of the data.
    static ClientCommand sendAttachmentChunk(QString id, quint64 offset, QByteArray data)
    {
        return SendAttachmentChunk{std::move(id), offset, std::move(data)};
    }
    static ClientCommand commitAttachment(QString id) { return CommitAttachment{std::move(id)}; }
    static ClientCommand fetchAttachment(QString id, quint64 offset, QString messageID)
    {
        return FetchAttachment{std::move(id), offset, std::move(messageID)};
    }
    static ClientCommand cancelAttachment(QString id) { return CancelAttachment{std::move(id)}; }
    static ClientCommand requestContacts() { return RequestContacts{}; }
    static ClientCommand listSessions() { return ListSessions{}; }
    static ClientCommand requestBlockList() { return RequestBlockList{}; }
    static ClientCommand getServerPreferences() { return GetServerPreferences{}; }
};

// One frame to send. The codec copies the header values unchanged.
struct OutboundEnvelope {
    // Has no default, so an envelope cannot be created without a command; the other fields may be
    // left out and are then empty or 0.
    ClientCommand command;
    QString requestID;
    QString idempotencyKey; // empty for most commands
    // Nothing here counts it up: whoever fills the envelope supplies the number.
    quint64 clientSequence = 0;
};

} // namespace zav
