/*
 * Plays the server end of a session on sockets that a LoopbackServiceDouble has accepted. Each
 * socket passes through attach(), which numbers it, makes it the latest and wires its signals. Its
 * frames then go to receive(), which counts probes, records and announces the rest, and answers
 * client hellos. Sending, silencing, flooding and closing act on m_socket, the latest connection,
 * and do nothing without one. The connection number ties frames and endings to their own socket
 * even after a newer one has taken over.
 */
#include "tests/support/SessionServiceDouble.h"

#include "infrastructure/transport/DefaultService.h"
#include "infrastructure/transport/SocketReadGate.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <limits>
#include <memory>

namespace zav::test {
namespace {

std::string toStd(const QString& text)
{
    return text.toStdString();
}

wire::Envelope versionOne()
{
    wire::Envelope envelope;
    envelope.set_protocol_version(1);
    return envelope;
}

} // namespace

// The service is the QObject parent and deletes this double with its other children, so a double
// that is owned elsewhere must be destroyed before the service.
SessionServiceDouble::SessionServiceDouble(LoopbackServiceDouble& service, quint64 accountUIN)
    : QObject(&service)
    , m_service(service)
    , m_serverHello(defaultServerHello(accountUIN))
{
    QObject::connect(&service, &LoopbackServiceDouble::webSocketConnected, this, &SessionServiceDouble::attach);
}

SessionServiceDouble::~SessionServiceDouble() = default;

wire::ServerHello SessionServiceDouble::defaultServerHello(quint64 accountUIN)
{
    wire::ServerHello hello;
    hello.set_uin(accountUIN);
    hello.set_heartbeat_interval_seconds(30);
    hello.set_maximum_frame_bytes(65536);
    hello.set_maximum_message_bytes(16384);
    hello.set_authority_server_id(toStd(DefaultService::authorityServerID()));
    hello.set_access_node_id("loopback-node-1");
    hello.set_selected_route_id(toStd(DefaultService::routeID()));
    for (auto capability :
         {wire::PROTOCOL_CAPABILITY_ROUTE_PROBE_V1, wire::PROTOCOL_CAPABILITY_IDEMPOTENT_MESSAGE_V1,
          wire::PROTOCOL_CAPABILITY_TECHNICAL_NODE_IDS_V1, wire::PROTOCOL_CAPABILITY_SENDER_SYNC_V1,
          wire::PROTOCOL_CAPABILITY_CONVERSATION_APPEARANCE_V1, wire::PROTOCOL_CAPABILITY_ATTACHMENTS_V1})
        hello.add_capabilities(capability);
    // The range 1 to 1 matches the version that versionOne() puts into every envelope built here.
    hello.set_minimum_protocol_version(1);
    hello.set_maximum_protocol_version(1);
    return hello;
}

void SessionServiceDouble::attach(QWebSocket* socket)
{
    const int connection = ++m_connectionCount;
    m_socket = socket;
    // The flag speaks for the latest connection only, so an ending begun on the previous one must
    // not carry over.
    m_endingLatest = false;
    // Qt's own incoming limit would close the socket with 1009 before the client's frames
    // reach the recording; the double takes whatever arrives.
    socket->setMaxAllowedIncomingMessageSize(std::numeric_limits<quint64>::max() / 2);
    if (m_uploadLink)
        new ThrottledReading(m_service.tcpSocketOf(socket), *m_uploadLink, socket);

    // A closing handshake from the client shows up as aboutToClose before the disconnect;
    // a connection that just went away has none.
    auto sawClientClose = std::make_shared<bool>(false);
    QObject::connect(socket, &QWebSocket::aboutToClose, this, [sawClientClose] { *sawClientClose = true; });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, socket, connection](const QByteArray& frame) { receive(socket, connection, frame); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket, sawClientClose, connection] {
        ClosedConnection closed;
        closed.connection = connection;
        // If connection 1 ends after 2 has attached, 1 == 2 is false, and an ending the double
        // began on 2 is not credited to 1.
        closed.closedByDouble = connection == m_connectionCount && m_endingLatest;
        if (!closed.closedByDouble && *sawClientClose)
            closed.clientCloseCode = static_cast<int>(socket->closeCode());
        m_closed.append(closed);
    });
}

void SessionServiceDouble::receive(QWebSocket* socket, int connection, const QByteArray& frame)
{
    RecordedEnvelope recorded;
    recorded.frame = frame;
    recorded.connection = connection;
    recorded.parsed = recorded.envelope.ParseFromArray(frame.constData(), static_cast<int>(frame.size()));
    // A probe leaves before the recording and the signal, so neither shows it. The parsed check
    // comes first because a failed parse can leave some fields filled in.
    if (recorded.parsed && recorded.payloadCase() == wire::Envelope::kDirectorySearchRequest &&
        recorded.envelope.directory_search_request().exact_uin() == probeUIN) {
        ++m_probes;
        return;
    }
    if (m_recordsEnvelopes)
        m_envelopes.append(recorded);
    // Announced before the hello is answered, so a directly connected slot can still change
    // serverHello() or setAnswersHello() for this very frame.
    emit envelopeReceived(recorded);

    if (recorded.parsed && recorded.payloadCase() == wire::Envelope::kClientHello && m_answersHello) {
        // Works on a copy, so an account chosen by token does not stick: with 5 scripted and 7 set
        // for the token, this client gets 7 while m_serverHello keeps 5 for the next.
        wire::ServerHello hello = m_serverHello;
        const QString token = QString::fromStdString(recorded.envelope.client_hello().session_token());
        if (const auto account = m_tokenAccounts.constFind(token); account != m_tokenAccounts.constEnd())
            hello.set_uin(*account);
        wire::Envelope answer = helloEvent(hello);
        // The client's request ID goes back with the hello, which helloEvent() alone leaves unset.
        answer.set_request_id(recorded.envelope.request_id());
        const std::string bytes = answer.SerializeAsString();
        socket->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        // Only after the answer is handed over, and only if this socket is still the latest, since
        // stopReading() acts on m_socket and would otherwise silence another connection.
        if (m_fallsSilent && socket == m_socket)
            stopReading();
    }
}

void SessionServiceDouble::stopReading()
{
    if (!m_socket)
        return;
    // A gate belongs to the socket it was made for. Repeated stops on one connection reuse it; a
    // gate left from an earlier connection has another parent and is replaced.
    if (!m_silence || m_silence->parent() != m_socket)
        m_silence = new SocketReadGate(m_service.tcpSocketOf(m_socket), m_socket);
    m_silence->close();
}

void SessionServiceDouble::wakeUp()
{
    if (m_silence)
        m_silence->open();
}

void SessionServiceDouble::setUploadLink(std::optional<SlowLink> link, int receiveBufferBytes)
{
    // Only stored here: attach() applies it, so a connection that is already open keeps its speed.
    m_uploadLink = link;
    m_service.setReceiveBufferBytes(receiveBufferBytes);
}

void SessionServiceDouble::startPingFlood(FloodReading reading)
{
    if (!m_socket)
        return;
    QWebSocket* socket = m_socket;
    if (reading == FloodReading::none)
        stopReading();
    // A quarter of a MB a second: far less than the pongs a flood makes the client send,
    // even one slowed down by instrumentation.
    if (reading == FloodReading::slowly)
        new ThrottledReading(m_service.tcpSocketOf(socket), SlowLink{250 * 1000}, socket);
    // The socket is both the timer's parent and the context of the handler, so the flood ends with
    // the socket and the captured pointer is not used after it.
    auto* flood = new QTimer(socket);
    flood->setInterval(0);
    QObject::connect(flood, &QTimer::timeout, socket, [this, socket] {
        // As fast as the network takes them, never piling up on this side.
        static const QByteArray payload(125, 'p');
        // Bounds what one timer tick queues. A ping takes 127 bytes, 2 of header and 125 of
        // payload, so from an empty buffer that does not drain, 516 pings make 65532 bytes, still
        // under 65536, and the 517th ends the loop until a later tick.
        constexpr qint64 waitingAtMost = 64 * 1024;
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < waitingAtMost) {
            socket->ping(payload);
            ++m_pingsSent;
        }
    });
    flood->start();
}

QList<RecordedEnvelope> SessionServiceDouble::envelopes(wire::Envelope::PayloadCase payloadCase) const
{
    QList<RecordedEnvelope> result;
    for (const RecordedEnvelope& recorded : m_envelopes) {
        if (recorded.payloadCase() == payloadCase)
            result.append(recorded);
    }
    return result;
}

// Does not look at parsed, so a frame that could not be parsed can turn up among the commands;
// check the flag before trusting its fields.
QList<RecordedEnvelope> SessionServiceDouble::commands() const
{
    QList<RecordedEnvelope> result;
    for (const RecordedEnvelope& recorded : m_envelopes) {
        if (recorded.payloadCase() != wire::Envelope::kClientHello &&
            recorded.payloadCase() != wire::Envelope::kHeartbeat)
            result.append(recorded);
    }
    return result;
}

bool SessionServiceDouble::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

std::optional<ClosedConnection> SessionServiceDouble::lastClosed() const
{
    // The newest ending counts only if it belongs to the latest connection: once 1 has closed and
    // 2 is open, the last entry says 1, the count says 2, and the result is nothing.
    if (m_closed.isEmpty() || m_closed.last().connection != m_connectionCount)
        return std::nullopt;
    return m_closed.last();
}

void SessionServiceDouble::push(const wire::Envelope& envelope)
{
    const std::string bytes = envelope.SerializeAsString();
    sendBinary(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void SessionServiceDouble::pushAll(const QList<wire::Envelope>& envelopes)
{
    for (const wire::Envelope& envelope : envelopes)
        push(envelope);
}

qint64 SessionServiceDouble::pendingBytes() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void SessionServiceDouble::sendBinary(const QByteArray& bytes)
{
    // Without a connection the bytes are dropped, not kept for the next one. push() and pushAll()
    // come through here too.
    if (m_socket)
        m_socket->sendBinaryMessage(bytes);
}

void SessionServiceDouble::sendText(const QString& text)
{
    if (m_socket)
        m_socket->sendTextMessage(text);
}

void SessionServiceDouble::closeConnection(QWebSocketProtocol::CloseCode code)
{
    if (!m_socket)
        return;
    m_endingLatest = true;
    m_socket->close(code);
}

void SessionServiceDouble::dropConnection()
{
    if (!m_socket)
        return;
    // Set before abort(), which can emit disconnected before it returns; the handler reads the
    // flag to tell this ending from the client's.
    m_endingLatest = true;
    m_socket->abort();
}

wire::Envelope SessionServiceDouble::helloEvent(const wire::ServerHello& hello)
{
    wire::Envelope envelope = versionOne();
    *envelope.mutable_server_hello() = hello;
    return envelope;
}

wire::Envelope SessionServiceDouble::presenceEvent(quint64 uin, wire::PresenceStatus status, const QString& eventID)
{
    wire::Envelope envelope = versionOne();
    envelope.set_event_id(toStd(eventID));
    wire::PresenceUpdate* presence = envelope.mutable_presence_update();
    presence->set_subject_uin(uin);
    presence->set_status(status);
    // A fixed time instead of the clock, so equal arguments build equal events on every run.
    presence->set_changed_unix_milliseconds(1700000000000);
    return envelope;
}

wire::Envelope SessionServiceDouble::messageEvent(const QString& messageID, quint64 senderUIN, quint64 recipientUIN,
                                                  const QString& text)
{
    wire::Envelope envelope = versionOne();
    wire::MessageEvent* message = envelope.mutable_message_event();
    message->set_message_id(toStd(messageID));
    message->set_sender_uin(senderUIN);
    message->set_recipient_uin(recipientUIN);
    message->set_text(toStd(text));
    // Every message built here carries this same time, so a test that depends on the order of
    // times must set its own on the returned envelope.
    message->set_server_unix_milliseconds(1700000000000);
    return envelope;
}

wire::Envelope SessionServiceDouble::failureEvent(const QString& code, const QString& message)
{
    // Carries no request ID; a test that wants the error matched to a command sets it before
    // pushing.
    wire::Envelope envelope = versionOne();
    wire::ProtocolError* error = envelope.mutable_error();
    error->set_code(toStd(code));
    error->set_message(toStd(message));
    return envelope;
}

} // namespace zav::test

#include "moc_SessionServiceDouble.cpp"
