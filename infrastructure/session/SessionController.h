#pragma once

#include "domain/AttachmentDescriptor.h"
#include "domain/ChatMessage.h"
#include "domain/ConversationAppearanceState.h"
#include "domain/PresenceStatus.h"
#include "domain/ServerPrivacy.h"
#include "infrastructure/session/PersistedMessageAcknowledgement.h"
#include "infrastructure/session/SessionConfiguration.h"
#include "infrastructure/session/SessionValidationError.h"
#include "platform/async/Cancellation.h"
#include "platform/async/Clock.h"
#include "platform/async/EventStream.h"
#include "platform/async/Task.h"
#include "protocol/codec/ClientCommand.h"
#include "protocol/codec/ProfileTypes.h"
#include "protocol/codec/ServerEvent.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace zav {

class WebSocketTransport;

// One live protocol session of one account over one WebSocket connection: sends the
// client hello, validates the server hello and negotiates capabilities and limits, numbers
// and frames every outgoing command, publishes every validated inbound envelope on
// events(), and keeps the connection alive with heartbeats, ending it when nothing moves on
// it any more (ConnectionLiveness says when; a slow link is not a dead one). A consumer
// that falls a whole buffer behind holds the server back rather than ending the session.
// No reconnect logic: the owner builds a new controller for every connection attempt.
//
// Lives on the main thread and is used only from there; its socket is non-blocking. The
// receive and heartbeat tasks hold the controller weakly and stop once it is gone.
// Destroying a controller that is still connected ends its tasks and closes the socket
// with 1001 (going away); the owner normally ends it with disconnect() first.
class SessionController : public QObject {
public:
    // The event stream holds at most this many envelopes that the consumer has not taken;
    // with that many waiting, no more frames are read until the consumer takes one.
    static constexpr std::size_t eventBufferCapacity = 500;
    // Heartbeats never go out more often than this, whatever the server asks for.
    static constexpr double minimumHeartbeatSeconds = 5.0;
    static constexpr qint64 maximumAttachmentChunkBytes = 49152;
    // How long the server may take to send its hello once the client's has gone out; a
    // server that never greets ends the session like a lost connection.
    static constexpr std::chrono::seconds serverHelloTimeout{15};

    // Throws SessionValidationError: invalidExpectedUIN (checked first), emptySessionToken.
    // clock drives the heartbeat and must outlive the controller and its tasks.
    explicit SessionController(SessionConfiguration configuration, async::Clock& clock = async::systemClock(),
                               QObject* parent = nullptr);
    ~SessionController() override;

    SessionController(const SessionController&) = delete;
    SessionController& operator=(const SessionController&) = delete;

    // The validated inbound envelopes in arrival order, the accepted server hello first
    // (a failure the server reports before its hello may precede it). Finished when the
    // session ends; what is buffered is still delivered. One consumer.
    const async::EventStream<InboundEnvelope>& events() const { return m_events; }
    const SessionConfiguration& configuration() const { return m_configuration; }

    // Opens the socket and sends the client hello; returns once the hello is sent, without
    // waiting for the server's. Does nothing when already connected. Throws
    // EndpointPolicyError, WebSocketTransportError, WebSocketConnectionError,
    // ProtocolCodecError or SessionValidationError; after a failure the socket stays open
    // until disconnect().
    QCoro::Task<void> connect();

    // Closes the socket with 1000 and finishes the event stream. Never fails; harmless
    // when repeated or when never connected.
    void disconnect();

    // Why the session ended by itself: "heartbeat-failed", "server-hello-timed-out",
    // "server-silent" or "server-not-reading" (the two verdicts of ConnectionLiveness), or
    // the receive loop's failure (case name, with values where the case has any, or the
    // connection's description, such as that of too much waiting to be written).
    const std::optional<QString>& terminalErrorDescription() const { return m_terminalErrorDescription; }

    bool isConnected() const { return m_transport != nullptr; }
    bool acceptedServerHello() const { return m_acceptedServerHello; }
    bool senderSyncNegotiated() const { return m_senderSyncNegotiated; }
    bool conversationAppearanceNegotiated() const { return m_conversationAppearanceNegotiated; }
    bool attachmentsNegotiated() const { return m_attachmentsNegotiated; }
    qint64 effectiveMaximumFrameBytes() const { return m_effectiveMaximumFrameBytes; }
    qint64 effectiveMaximumMessageBytes() const { return m_effectiveMaximumMessageBytes; }
    // Number of the last frame built on this controller (the first frame gets 1).
    quint64 clientSequence() const { return m_clientSequence; }

    // ---- Commands. Each returns once its frame is handed to the socket; answers arrive
    // on events(). Their own checks come first (a failed check sends nothing and changes
    // nothing); then the send core's failures apply: WebSocketTransportError::notConnected,
    // SessionValidationError::helloRequired before the server hello, ProtocolCodecError,
    // SessionValidationError::invalidServerLimit, the connection's failures.

    QCoro::Task<void> updatePresence(PresenceStatus status);
    // Only an iOS configuration may register for push; otherwise missingRequiredCapabilities.
    QCoro::Task<void> updatePushRegistration(ApplePushProvider provider, QString token, bool active);
    // The message must be outgoing (DomainError::invalidMessageDirection) and its text
    // within effectiveMaximumMessageBytes UTF-8 bytes (messageTooLarge). Request id and
    // idempotency key are both the message's id, so a resend carries the same ids.
    QCoro::Task<void> sendMessage(ChatMessage message);
    // Contact list, sessions, block list, server preferences, own profile and, when
    // negotiated, the first page of conversation appearances, in this order, each after
    // the previous send; the first failure stops the sequence.
    QCoro::Task<void> requestInitialState();
    QCoro::Task<void> getConversationAppearance(quint64 peerUIN);
    QCoro::Task<void> getConversationAppearances(quint64 afterPeerUIN);
    // Needs the capability; then the peer must be a valid UIN and the appearance valid
    // (invalidProfileDocument). Ids: the state's mutation id.
    QCoro::Task<void> updateConversationAppearance(ConversationAppearanceState state, quint64 expectedRevision);
    // The attachment operations need the negotiated capability and a non-empty attachment
    // id (missingRequiredCapabilities); a chunk holds 1 to 49152 bytes.
    QCoro::Task<void> beginAttachment(QString clientMessageID, quint64 recipientUIN, AttachmentDescriptor descriptor);
    QCoro::Task<void> sendAttachmentChunk(QString id, quint64 offset, QByteArray data);
    QCoro::Task<void> commitAttachment(QString id);
    QCoro::Task<void> fetchAttachment(QString id, quint64 offset, QString messageID);
    QCoro::Task<void> cancelAttachment(QString id);
    // An empty event id sends nothing.
    QCoro::Task<void> acknowledgeEvent(QString eventID);
    // senderSynced needs the negotiated sender sync (missingRequiredCapabilities).
    QCoro::Task<void> acknowledge(PersistedMessageAcknowledgement acknowledgement);
    // The acknowledgements of messages stored together: each its own frame, in order, all
    // handed to the socket at once (one write), returning once the last has left it.
    // Nothing is sent when a check fails for any of them.
    QCoro::Task<void> acknowledge(QList<PersistedMessageAcknowledgement> acknowledgements);
    QCoro::Task<void> decideAuthorization(QString requestID, bool accept);
    QCoro::Task<void> sendAuthorization(quint64 targetUIN, QString message);
    QCoro::Task<void> setBlocked(quint64 uin, bool blocked);
    QCoro::Task<void> createContactGroup(QString name);
    QCoro::Task<void> renameContactGroup(QString id, QString name);
    QCoro::Task<void> deleteContactGroup(QString id);
    QCoro::Task<void> updateContact(quint64 uin, std::optional<QString> localAlias, std::optional<QString> groupID);
    QCoro::Task<void> deleteContact(quint64 uin);
    QCoro::Task<void> revokeSession(QString id);
    QCoro::Task<void> listSessions();
    QCoro::Task<void> searchDirectory(DirectoryQuery query);
    // 0 asks for the account's own profile.
    QCoro::Task<void> requestProfile(quint64 targetUIN);
    // The document must be the account's own with a revision other than 0
    // (invalidProfileDocument); its revision goes out as the expected revision.
    QCoro::Task<void> updateProfile(UserProfileDocument document);
    // requestID is the caller's, kept to match the server's confirmation.
    QCoro::Task<void> updateServerPreferences(ServerPrivacy privacy, QString requestID);

private:
    // Numbers, encodes and sends one frame. Steps up to the hand-over to the socket run
    // without suspending, so numbers follow the order in which frames are built.
    QCoro::Task<void> send(ClientCommand command, QString requestID, QString idempotencyKey);
    QCoro::Task<void> sendFresh(ClientCommand command);
    // Hands one frame with a fresh request id to the socket without waiting for it to leave.
    void post(ClientCommand command);
    // The send core up to the hand-over: checks, numbers and encodes one frame.
    QByteArray frame(ClientCommand command, QString requestID, QString idempotencyKey);

    void validate(const InboundEnvelope& envelope);
    void acceptServerHello(const ServerHelloPayload& hello);
    void startHeartbeat(double intervalSeconds);
    void awaitServerHello(const std::shared_ptr<WebSocketTransport>& transport);
    void cancelServerHelloDeadline();
    // How a session that ends by itself lets go of its connection: closed with 1001 (going
    // away), or, given up as dead, reset, so that what it still held to send never reaches
    // the server after the next session has sent the same again.
    enum class Release { close, reset };
    void endAfterReceiveFailure(const QString& description, const std::shared_ptr<WebSocketTransport>& transport,
                                Release release = Release::close);
    void requireAttachments(const QString& id) const;

    static QCoro::Task<void> receiveLoop(QPointer<SessionController> self, async::CancellationToken token);
    static QCoro::Task<void> heartbeatLoop(QPointer<SessionController> self, async::CancellationToken token,
                                           async::Clock* clock, async::Clock::Duration interval);

    const SessionConfiguration m_configuration;
    async::Clock& m_clock;
    const async::EventStream<InboundEnvelope> m_events{eventBufferCapacity};

    std::shared_ptr<WebSocketTransport> m_transport;
    async::TaskHandle m_receiveTask;
    async::TaskHandle m_heartbeatTask;
    async::Clock::TimerId m_serverHelloDeadline = 0;
    quint64 m_clientSequence = 0;
    qint64 m_effectiveMaximumFrameBytes;
    qint64 m_effectiveMaximumMessageBytes;
    bool m_acceptedServerHello = false;
    bool m_senderSyncNegotiated = false;
    bool m_conversationAppearanceNegotiated = false;
    bool m_attachmentsNegotiated = false;
    std::optional<QString> m_terminalErrorDescription;
};

} // namespace zav
