#include "infrastructure/session/SessionController.h"

#include "domain/Limits.h"
#include "infrastructure/session/ConnectionLiveness.h"
#include "infrastructure/session/SessionFailureDescription.h"
#include "infrastructure/session/SessionTextSupport.h"
#include "infrastructure/transport/WebSocketConnectionError.h"
#include "infrastructure/transport/WebSocketTransport.h"
#include "infrastructure/transport/WebSocketTransportError.h"
#include "platform/async/TeardownScope.h"
#include "platform/core/Date.h"
#include "platform/core/Uuid.h"
#include "protocol/codec/ProtocolCodec.h"
#include "protocol/codec/ProtocolCodecError.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

namespace zav {
namespace {

// Capabilities the server must offer, and the optional ones that become negotiated flags.
constexpr qint64 capabilityRouteProbe = 1;
constexpr qint64 capabilityIdempotentMessage = 3;
constexpr qint64 capabilityTechnicalNodeIDs = 4;
constexpr qint64 capabilitySenderSync = 6;
constexpr qint64 capabilityConversationAppearance = 9;
constexpr qint64 capabilityAttachments = 10;

// The transport's own limit is always the protocol's, whatever the server granted before.
constexpr qint64 transportFrameLimit = static_cast<qint64>(ZAV2Limits::maximumFrameBytes);

// Longest heartbeat interval honoured; far beyond anything the wire can ask for, it only
// keeps the conversion to the clock's duration well defined.
constexpr double maximumHeartbeatSeconds = 4294967295.0;

// The name the client greets the server with, which the account's session list shows.
QString clientName(AppleClientPlatform platform)
{
    switch (platform) {
    case AppleClientPlatform::ios:
        return QStringLiteral("Murvale for iOS");
    case AppleClientPlatform::macos:
        return QStringLiteral("Murvale for macOS");
    case AppleClientPlatform::linux_:
        break;
    }
    return QStringLiteral("Murvale for Linux");
}

// What the heartbeat reads of the connection to judge whether it still lives.
ConnectionReading readingOf(const WebSocketTransport& transport, const async::Clock& clock)
{
    return ConnectionReading{transport.framesHeard(), transport.isHoldingPeerBack(), transport.delivery(),
                             clock.now()};
}

// The connection took so little of what was written that the session was given up on it.
bool endedByBacklog(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const WebSocketConnectionError& error) {
        return error.kind() == WebSocketConnectionError::Case::backlogExceeded;
    } catch (...) {
        return false;
    }
}

} // namespace

SessionController::SessionController(SessionConfiguration configuration, async::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_clock(clock)
    , m_effectiveMaximumFrameBytes(static_cast<qint64>(ZAV2Limits::maximumFrameBytes))
    , m_effectiveMaximumMessageBytes(static_cast<qint64>(ZAV2Limits::maximumMessageBytes))
{
    if (!ZAV2Limits::isValidUIN(m_configuration.expectedUIN))
        throw SessionValidationError::invalidExpectedUIN();
    if (m_configuration.sessionToken.isEmpty())
        throw SessionValidationError::emptySessionToken();
}

SessionController::~SessionController()
{
    // A controller dropped without disconnect() must not leave its tasks, its heartbeat
    // timer or its socket behind. The tokens go first, so a wait that the close below
    // ends finds its task cancelled and touches nothing here. The loops run to their end
    // before the scope closes: nothing may be left suspended if the event loop never
    // turns again.
    {
        async::TeardownScope teardown;
        cancelServerHelloDeadline();
        m_receiveTask.cancel();
        m_heartbeatTask.cancel();
        if (m_transport) {
            m_transport->close(1001);
            m_transport.reset();
        }
    }
    m_events.finish();
}

// ---- connection ----

QCoro::Task<void> SessionController::connect()
{
    if (m_transport)
        co_return;

    m_terminalErrorDescription.reset();
    m_acceptedServerHello = false;
    m_senderSyncNegotiated = false;
    m_conversationAppearanceNegotiated = false;
    m_attachmentsNegotiated = false;

    auto transport = std::make_shared<WebSocketTransport>(m_configuration.endpoints.sessionURL(), transportFrameLimit);
    m_transport = transport;
    transport->connect();

    ClientHelloPayload hello{
        m_configuration.sessionToken,
        clientName(m_configuration.platform),
        m_configuration.clientVersion,
        m_configuration.platform,
        m_configuration.endpoints.authorityServerID(),
        m_configuration.endpoints.routeID(),
    };

    QPointer<SessionController> self(this);
    co_await send(ClientCommand::hello(std::move(hello)), makeLowercaseUuid(), QString());
    if (!self)
        co_return;

    self->m_receiveTask = async::spawn(
        self.data(), [self](async::CancellationToken token) { return receiveLoop(self, std::move(token)); });
    if (self->m_transport == transport && !self->m_acceptedServerHello)
        self->awaitServerHello(transport);
}

void SessionController::awaitServerHello(const std::shared_ptr<WebSocketTransport>& transport)
{
    cancelServerHelloDeadline();
    QPointer<SessionController> self(this);
    const std::weak_ptr<WebSocketTransport> awaited = transport;
    m_serverHelloDeadline = m_clock.startTimer(serverHelloTimeout, [self, awaited] {
        if (!self)
            return;
        self->m_serverHelloDeadline = 0;
        const std::shared_ptr<WebSocketTransport> current = awaited.lock();
        if (!current || self->m_transport != current || self->m_acceptedServerHello)
            return;
        // The receive loop ends quietly: the session ends here, for this reason.
        self->m_receiveTask.cancel();
        self->m_receiveTask = {};
        self->endAfterReceiveFailure(QStringLiteral("server-hello-timed-out"), current);
    });
}

void SessionController::cancelServerHelloDeadline()
{
    if (m_serverHelloDeadline != 0)
        m_clock.cancelTimer(std::exchange(m_serverHelloDeadline, 0));
}

void SessionController::disconnect()
{
    cancelServerHelloDeadline();
    m_receiveTask.cancel();
    m_receiveTask = {};
    m_heartbeatTask.cancel();
    m_heartbeatTask = {};
    if (m_transport) {
        // Keep the transport alive through close(): waits it ends may resume inline.
        const std::shared_ptr<WebSocketTransport> transport = std::move(m_transport);
        m_transport.reset();
        transport->close(1000);
    }
    m_acceptedServerHello = false;
    m_events.finish();
}

// ---- send core ----

QByteArray SessionController::frame(ClientCommand command, QString requestID, QString idempotencyKey)
{
    if (!m_transport)
        throw WebSocketTransportError::notConnected();
    if (!m_acceptedServerHello && command.kind() != ClientCommand::Case::hello)
        throw SessionValidationError::helloRequired();

    // The number is spent even when encoding or the limit refuses the frame below.
    const quint64 sequence = ++m_clientSequence;
    QByteArray encoded = ProtocolCodec::encode(
        OutboundEnvelope{std::move(command), std::move(requestID), std::move(idempotencyKey), sequence});
    if (encoded.size() > m_effectiveMaximumFrameBytes)
        throw SessionValidationError::invalidServerLimit();
    return encoded;
}

QCoro::Task<void> SessionController::send(ClientCommand command, QString requestID, QString idempotencyKey)
{
    QByteArray encoded = frame(std::move(command), std::move(requestID), std::move(idempotencyKey));
    const std::shared_ptr<WebSocketTransport> transport = m_transport;
    co_await transport->send(std::move(encoded));
}

QCoro::Task<void> SessionController::sendFresh(ClientCommand command)
{
    return send(std::move(command), makeLowercaseUuid(), QString());
}

void SessionController::post(ClientCommand command)
{
    QByteArray encoded = frame(std::move(command), makeLowercaseUuid(), QString());
    m_transport->post(std::move(encoded));
}

// ---- receive loop and inbound validation ----

QCoro::Task<void> SessionController::receiveLoop(QPointer<SessionController> self, async::CancellationToken token)
{
    if (!self || !self->m_transport)
        co_return;
    const std::shared_ptr<WebSocketTransport> transport = self->m_transport;
    const async::EventStream<InboundEnvelope> events = self->m_events;

    std::exception_ptr failure;
    try {
        while (!token.isCancelled()) {
            // A consumer that is a whole buffer behind holds the server back: no frame is
            // taken until it has taken an envelope, and the transport meanwhile stops
            // reading, so what the server sends waits in the network rather than here.
            auto room = events.room(token);
            co_await room;
            if (token.isCancelled() || !self)
                co_return;
            QByteArray frame = co_await transport->receive();
            if (token.isCancelled() || !self)
                co_return;
            InboundEnvelope envelope = ProtocolCodec::decode(frame, self->m_effectiveMaximumFrameBytes);
            self->validate(envelope);
            // A finished stream means the consumer is gone: the envelope is dropped and the
            // loop goes on until the session ends.
            if (events.push(std::move(envelope)) == async::PushResult::overflow)
                throw SessionValidationError::eventBufferOverflow();
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // A cancelled loop (disconnect, destruction) ends quietly: the session did not end by itself.
    if (!failure || token.isCancelled() || !self)
        co_return;
    self->endAfterReceiveFailure(describeSessionFailure(failure), transport,
                                 endedByBacklog(failure) ? Release::reset : Release::close);
}

void SessionController::endAfterReceiveFailure(const QString& description,
                                               const std::shared_ptr<WebSocketTransport>& transport, Release release)
{
    m_terminalErrorDescription = description;
    cancelServerHelloDeadline();
    m_heartbeatTask.cancel();
    m_heartbeatTask = {};
    if (release == Release::reset)
        transport->reset();
    else
        transport->close(1001);
    if (m_transport == transport)
        m_transport.reset();
    m_events.finish();
}

void SessionController::validate(const InboundEnvelope& envelope)
{
    const ServerEvent& event = envelope.event;
    if (!m_acceptedServerHello) {
        // A failure the server reports before its hello reaches the store.
        if (event.kind() == ServerEvent::Case::failure)
            return;
        const auto* hello = event.as<ServerEvent::Hello>();
        if (hello == nullptr)
            throw SessionValidationError::unsupportedProtocol();
        acceptServerHello(hello->payload);
        return;
    }

    if (const auto* message = event.as<ServerEvent::Message>()) {
        if (session_detail::utf8Length(message->message.text) > m_effectiveMaximumMessageBytes)
            throw SessionValidationError::messageTooLarge();
    }
}

void SessionController::acceptServerHello(const ServerHelloPayload& hello)
{
    if (hello.uin != m_configuration.expectedUIN)
        throw SessionValidationError::unexpectedUIN();
    if (hello.authorityServerID != m_configuration.endpoints.authorityServerID())
        throw SessionValidationError::unexpectedAuthority();
    if (hello.selectedRouteID != m_configuration.endpoints.routeID())
        throw SessionValidationError::unexpectedRoute();
    if (hello.minimumProtocolVersion > ProtocolCodec::protocolVersion || hello.maximumProtocolVersion == 0)
        throw SessionValidationError::unsupportedProtocol();
    if (hello.maximumFrameBytes < 1 || hello.maximumMessageBytes < 1)
        throw SessionValidationError::invalidServerLimit();
    const auto& offered = hello.capabilities;
    if (!offered.contains(capabilityRouteProbe) || !offered.contains(capabilityIdempotentMessage) ||
        !offered.contains(capabilityTechnicalNodeIDs))
        throw SessionValidationError::missingRequiredCapabilities();

    m_senderSyncNegotiated = offered.contains(capabilitySenderSync);
    m_conversationAppearanceNegotiated = offered.contains(capabilityConversationAppearance);
    m_attachmentsNegotiated = offered.contains(capabilityAttachments);

    // The server may lower the client's limits, never raise them.
    m_effectiveMaximumFrameBytes =
        std::min(hello.maximumFrameBytes, static_cast<qint64>(ZAV2Limits::maximumFrameBytes));
    m_effectiveMaximumMessageBytes =
        std::min(hello.maximumMessageBytes, static_cast<qint64>(ZAV2Limits::maximumMessageBytes));

    m_acceptedServerHello = true;
    cancelServerHelloDeadline();
    startHeartbeat(hello.heartbeatInterval);
}

// ---- heartbeat ----

void SessionController::startHeartbeat(double intervalSeconds)
{
    // Not a number, zero, negative or too short: the floor applies.
    double seconds = intervalSeconds >= minimumHeartbeatSeconds ? intervalSeconds : minimumHeartbeatSeconds;
    seconds = std::min(seconds, maximumHeartbeatSeconds);
    const auto interval = std::chrono::duration_cast<async::Clock::Duration>(std::chrono::duration<double>(seconds));

    m_heartbeatTask.cancel();
    QPointer<SessionController> self(this);
    async::Clock* clock = &m_clock;
    m_heartbeatTask = async::spawn(this, [self, clock, interval](async::CancellationToken token) {
        return heartbeatLoop(self, std::move(token), clock, interval);
    });
}

QCoro::Task<void> SessionController::heartbeatLoop(QPointer<SessionController> self, async::CancellationToken token,
                                                   async::Clock* clock, async::Clock::Duration interval)
{
    if (!self || !self->m_transport)
        co_return;
    ConnectionLiveness liveness(readingOf(*self->m_transport, *clock));

    bool failed = false;
    try {
        while (!token.isCancelled()) {
            co_await async::sleep(interval, token, *clock);
            if (token.isCancelled())
                co_return;
            // Without its controller there is nobody left to keep alive: waiting again would
            // keep a timer armed forever.
            if (!self)
                co_return;
            const std::shared_ptr<WebSocketTransport> transport = self->m_transport;
            if (transport) {
                const ConnectionLiveness::Verdict verdict = liveness.atBeat(readingOf(*transport, *clock));
                if (verdict != ConnectionLiveness::Verdict::alive) {
                    // The receive loop ends quietly: the session ends here, for this reason.
                    self->m_receiveTask.cancel();
                    self->m_receiveTask = {};
                    self->endAfterReceiveFailure(verdict == ConnectionLiveness::Verdict::silent
                                                     ? QStringLiteral("server-silent")
                                                     : QStringLiteral("server-not-reading"),
                                                 transport, Release::reset);
                    co_return;
                }
                transport->ping();
            }
            // Not waited for: a beat that cannot leave must not keep the next check from running.
            self->post(ClientCommand::heartbeat(Date::now()));
            if (transport)
                liveness.afterBeat(readingOf(*transport, *clock));
        }
    } catch (const async::CancelledError&) {
        co_return;
    } catch (...) {
        failed = true;
    }

    if (failed && !token.isCancelled() && self) {
        self->m_terminalErrorDescription = QStringLiteral("heartbeat-failed");
        self->disconnect();
    }
}

} // namespace zav
