#pragma once

#include "domain/AttachmentDescriptor.h"
#include "domain/ConversationAppearanceState.h"
#include "domain/OutOfLineOptional.h"
#include "domain/SharedContactCard.h"
#include "platform/core/Date.h"
#include "protocol/codec/ProtocolEnums.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <set>

namespace zav {

// What the client announces when it opens a session. sessionToken is a secret: nothing
// of this record is ever put into a diagnostic text.
struct ClientHelloPayload {
    QString sessionToken{};
    QString clientName{};
    QString clientVersion{};
    AppleClientPlatform platform = AppleClientPlatform::macos;
    QString authorityServerID{};
    QString routeID{};

    friend bool operator==(const ClientHelloPayload& a, const ClientHelloPayload& b);
};

// What the server grants; the session controller validates it.
struct ServerHelloPayload {
    quint64 uin = 0;
    double heartbeatInterval = 0; // seconds
    qint64 maximumFrameBytes = 0;
    qint64 maximumMessageBytes = 0; // UTF-8 bytes of one message text
    QString authorityServerID{};
    QString accessNodeID{};
    QString selectedRouteID{};
    quint32 minimumProtocolVersion = 0;
    quint32 maximumProtocolVersion = 0;
    // Wire numbers of the granted capabilities, also numbers the client has no name for.
    std::set<qint64> capabilities{};

    friend bool operator==(const ServerHelloPayload& a, const ServerHelloPayload& b);
};

// One message as the server delivers it.
struct WireMessage {
    QString messageID{};       // the server's id
    QString clientMessageID{}; // the sender's local id
    quint64 senderUIN = 0;
    quint64 recipientUIN = 0;
    QString text{};
    Date timestamp{}; // the server's time of the message
    QList<SharedContactCard> sharedContacts{};
    // Rare and large: held out of line so that every event stays small.
    OutOfLineOptional<AttachmentDescriptor> attachment{};

    friend bool operator==(const WireMessage& a, const WireMessage& b);
};

// The server's answer to an attachment command.
struct AttachmentTransferResult {
    AttachmentDescriptor descriptor{};
    quint64 nextOffset = 0; // next byte offset to send or to fetch
    QByteArray data{};        // downloaded bytes; empty for upload steps
    QString messageID{};
    QString clientMessageID{};
    bool cancelled = false;

    friend bool operator==(const AttachmentTransferResult& a, const AttachmentTransferResult& b);
};

// The server's answer to an appearance change.
struct ConversationAppearanceResult {
    ConversationAppearanceState state{};
    bool conflict = false; // the change conflicted: the client treats it as failed
    QString acknowledgedMutationID{};

    friend bool operator==(const ConversationAppearanceResult& a, const ConversationAppearanceResult& b);
};

// The server's error report, also thrown as the failure of the operation it answers.
// what() names the type only: code and message are the server's text, not ours.
struct ProtocolFailure : std::exception {
    ProtocolFailure() = default;
    ProtocolFailure(QString code, QString message, bool retryable, QList<quint32> supportedVersions);

    QString code{};    // machine-readable
    QString message{}; // human-readable, from the server
    bool retryable = false;
    QList<quint32> supportedVersions{}; // in wire order

    const char* what() const noexcept override { return "ProtocolFailure"; }

    friend bool operator==(const ProtocolFailure& a, const ProtocolFailure& b);
};

// What a client hello frame says, without its session token.
struct ClientHelloInspection {
    qint64 platformRawValue = 0; // as received, also numbers no platform case names
    QString clientName{};
    QString clientVersion{};
    QString authorityServerID{};
    QString routeID{};
    quint32 minimumProtocolVersion = 0;
    quint32 maximumProtocolVersion = 0;
    std::set<qint64> capabilities{};
    QString resumeAfterEventID{};

    friend bool operator==(const ClientHelloInspection& a, const ClientHelloInspection& b);
};

} // namespace zav
