#include "tests/support/LoopbackServiceDouble.h"

#include "infrastructure/transport/DefaultService.h"
#include "infrastructure/transport/EndpointPolicy.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <sys/socket.h>

namespace zav::test {

namespace {

constexpr qsizetype maximumHeaderBytes = 64 * 1024;
// An endless answer stops by itself after this much, so a client that never stops
// reading cannot keep a test running forever.
constexpr qint64 endlessBodyLimit = 64 * 1024 * 1024;
// Set on a socket once its connection is to take no more requests. It is not cleared again, so
// whatever the client sends afterwards stays unread.
const char* const busyProperty = "zavDoubleBusy";

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasHeaderNamed(const HeaderList& headers, const QByteArray& name)
{
    for (const auto& header : headers) {
        if (sameName(header.first, name))
            return true;
    }
    return false;
}

// Scripts are looked up without the query: "/items?page=2" is answered by the script for "/items".
QByteArray pathOf(const QByteArray& target)
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

// The blank line that ends the headers is left out, so the callers can still add Content-Length or
// Connection.
QByteArray head(const ScriptedResponse& response)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                       (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const auto& header : response.headers)
        bytes += header.first + ": " + header.second + "\r\n";
    return bytes;
}

} // namespace

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    return hasHeaderNamed(headers, name);
}

// Gives the first match. A missing header and one with an empty value both come back empty;
// hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (sameName(header.first, name))
            return header.second;
    }
    return {};
}

QList<QByteArray> RecordedRequest::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& header : headers) {
        if (sameName(header.first, name))
            values.append(header.second);
    }
    return values;
}

// A body that is not JSON, or whose top level is not an object, gives an empty object.
QJsonObject RecordedRequest::jsonBody() const
{
    return QJsonDocument::fromJson(body).object();
}

ScriptedResponse ScriptedResponse::json(int status, const QJsonObject& object)
{
    return json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ScriptedResponse ScriptedResponse::json(int status, QByteArray body)
{
    ScriptedResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    response.body = std::move(body);
    return response;
}

// The error sits one level down, as {"error":{"code":…,"message":…}}; errorFlat puts both fields
// at the top level.
ScriptedResponse ScriptedResponse::errorNested(int status, const QString& code, const QString& message)
{
    return json(status, QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}});
}

ScriptedResponse ScriptedResponse::errorFlat(int status, const QString& code, const QString& message)
{
    return json(status, QJsonObject{{"code", code}, {"message", message}});
}

ScriptedResponse ScriptedResponse::redirect(int status, const QByteArray& location)
{
    ScriptedResponse response;
    response.status = status;
    response.headers = {{"Location", location}};
    return response;
}

ScriptedResponse ScriptedResponse::stalled()
{
    ScriptedResponse response;
    response.delivery = Delivery::stall;
    return response;
}

ScriptedResponse ScriptedResponse::closed()
{
    ScriptedResponse response;
    response.delivery = Delivery::close;
    return response;
}

// The body goes out one byte per interval, so 20 bytes at 50 ms take about a second.
ScriptedResponse ScriptedResponse::trickled(int status, QByteArray body, int intervalMs)
{
    ScriptedResponse response = json(status, std::move(body));
    response.delivery = Delivery::trickle;
    response.intervalMs = intervalMs;
    return response;
}

// The chunk is sent again at every interval, with no Content-Length added, until the client leaves
// or endlessBodyLimit is reached.
ScriptedResponse ScriptedResponse::endlessBody(int status, QByteArray chunk, int intervalMs)
{
    ScriptedResponse response = json(status, std::move(chunk));
    response.delivery = Delivery::endless;
    response.intervalMs = intervalMs;
    return response;
}

// The bytes are the entire answer, status line included; the status and headers of the response
// are not used for this delivery.
ScriptedResponse ScriptedResponse::rawBytes(QByteArray bytes, int closeDelayMs)
{
    ScriptedResponse response;
    response.body = std::move(bytes);
    response.delivery = Delivery::raw;
    response.closeDelayMs = closeDelayMs;
    return response;
}

// Adds without replacing, so a second header of the same name is sent too. To change a default
// such as Content-Type, call withoutHeader() first.
ScriptedResponse& ScriptedResponse::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

ScriptedResponse& ScriptedResponse::withoutHeader(const QByteArray& name)
{
    headers.removeIf([&](const auto& header) { return sameName(header.first, name); });
    return *this;
}

LoopbackServiceDouble::LoopbackServiceDouble(QObject* parent)
    : QObject(parent)
    , m_webSocketServer(QStringLiteral("loopback-service-double"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServiceDouble::acceptConnections);
    connect(&m_webSocketServer, &QWebSocketServer::newConnection, this, &LoopbackServiceDouble::acceptWebSockets);
    // Port 0 lets the system choose a free port, so doubles running side by side don't collide.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("loopback service double: cannot listen on 127.0.0.1");
    // Kept apart from the server, which reports port 0 while it isn't listening; baseURL() thus
    // stays the same across stopListening().
    m_port = m_server.serverPort();
}

// The web sockets go first, while the members are still alive: the destroyed handler of each
// removes its entry from m_upgradedConnections.
LoopbackServiceDouble::~LoopbackServiceDouble()
{
    m_server.close();
    for (const auto& socket : std::as_const(m_webSockets))
        delete socket.data();
    for (const auto& socket : std::as_const(m_sockets))
        delete socket.data();
}

quint16 LoopbackServiceDouble::port() const
{
    return m_port;
}

QUrl LoopbackServiceDouble::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()), QUrl::StrictMode);
}

EndpointConfiguration LoopbackServiceDouble::endpoints() const
{
    return EndpointConfiguration(baseURL(), DefaultService::authorityServerID(), DefaultService::routeID());
}

void LoopbackServiceDouble::respond(const QByteArray& path, ScriptedResponse response)
{
    m_standing.insert(path, std::move(response));
}

// Answers for one path queue up and are used in the order they were added, one per request.
void LoopbackServiceDouble::respondOnce(const QByteArray& path, ScriptedResponse response)
{
    m_once[path].push_back(std::move(response));
}

void LoopbackServiceDouble::respondWith(const QByteArray& path, Responder responder)
{
    m_responders.insert(path, std::move(responder));
}

void LoopbackServiceDouble::clearScripts()
{
    m_once.clear();
    m_standing.clear();
    m_responders.clear();
}

// Ends only the accepting of new connections; those already accepted stay open and are still
// answered.
void LoopbackServiceDouble::stopListening()
{
    if (!m_server.isListening())
        return;
    m_server.close();
    // Bound without listening, the port refuses connections and no other program can take
    // it meanwhile. Connections of this double that linger in TIME_WAIT must not stop it.
    m_portHolder = std::make_unique<QTcpSocket>();
    if (!m_portHolder->bind(QHostAddress::LocalHost, m_port, QAbstractSocket::ReuseAddressHint))
        qFatal("loopback service double: cannot hold its port");
}

void LoopbackServiceDouble::resumeListening()
{
    if (m_server.isListening())
        return;
    // The holder has to release the port before the server can bind it again.
    m_portHolder.reset();
    if (!m_server.listen(QHostAddress::LocalHost, m_port))
        qFatal("loopback service double: cannot listen on its port again");
    // The size belonged to the listening socket that was closed, so the new one needs it set
    // again.
    applyReceiveBufferSize();
}

// Affects connections made from now on. While the server isn't listening the size is just
// remembered, and resumeListening() applies it.
void LoopbackServiceDouble::setReceiveBufferBytes(int bytes)
{
    m_receiveBufferBytes = bytes;
    applyReceiveBufferSize();
}

void LoopbackServiceDouble::applyReceiveBufferSize()
{
    // Set on the listening socket, the size is the one that the connections' windows are
    // negotiated with, so even the first segments cannot exceed it.
    if (m_receiveBufferBytes <= 0 || !m_server.isListening())
        return;
    const int bytes = m_receiveBufferBytes;
    if (setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        qFatal("loopback service double: cannot set the receive buffer's size");
}

// Takes the path without a query. Upgrade requests are not among these, as they are recorded in a
// list of their own.
QList<RecordedRequest> LoopbackServiceDouble::requestsFor(const QByteArray& path) const
{
    QList<RecordedRequest> matching;
    for (const auto& request : m_requests) {
        if (pathOf(request.path) == path)
            matching.append(request);
    }
    return matching;
}

// Counts plain HTTP connections; handleOne() takes a socket off this list when it hands it over
// for an upgrade.
int LoopbackServiceDouble::openConnectionCount() const
{
    int open = 0;
    for (const auto& socket : m_sockets) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void LoopbackServiceDouble::setUpgradeRefusal(std::optional<ScriptedResponse> response)
{
    m_upgradeRefusal = std::move(response);
}

void LoopbackServiceDouble::acceptConnections()
{
    // One signal may stand for several waiting connections, so the queue is emptied. The count
    // covers connections that later become web sockets.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connectionCount;
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected might bring no further signal, so they
        // are handled now.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// Requests sent back to back may arrive in one read, so this goes on until the buffer holds no
// whole request or the connection is marked busy.
void LoopbackServiceDouble::readFrom(QTcpSocket* socket)
{
    while (!socket->property(busyProperty).toBool() && handleOne(socket)) {
    }
}

// Handles one whole request if it has arrived; true when another may follow on the same
// connection. The request is only peeked at until it is complete, so an upgrade can be
// handed over with its bytes still unread.
bool LoopbackServiceDouble::handleOne(QTcpSocket* socket)
{
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    const qsizetype headerEnd = buffered.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        // Without this limit a client that never ends its headers would grow the buffer for good.
        // 65536 bytes are still waited on; one more brings the 431.
        if (buffered.size() > maximumHeaderBytes) {
            socket->setProperty(busyProperty, true);
            ScriptedResponse tooLarge = ScriptedResponse::json(431, QByteArray("{}"));
            tooLarge.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            send(socket, tooLarge);
            socket->disconnectFromHost();
        }
        return false;
    }

    RecordedRequest request;
    const QList<QByteArray> lines = buffered.left(headerEnd).split('\n');
    // value() gives an empty string for a missing part, so a malformed request line ends up with
    // an empty method or path instead of reading out of range.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines.at(index).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    const QByteArray path = pathOf(request.path);

    if (request.header("Upgrade").toLower().contains("websocket")) {
        m_upgradeRequests.append(request);
        socket->setProperty(busyProperty, true);
        // A scripted refusal applies to upgrades on whatever path; without one, only the session
        // path is upgraded and others get a 404.
        if (m_upgradeRefusal || path != EndpointPolicy::sessionPath.toUtf8()) {
            socket->read(headerEnd + 4);
            ScriptedResponse refusal =
                m_upgradeRefusal ? *m_upgradeRefusal : ScriptedResponse::errorFlat(404, "not_found", "No such path.");
            refusal.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            send(socket, refusal);
            socket->disconnectFromHost();
            return false;
        }
        // The WebSocket server reads the handshake itself, from the still unread bytes.
        disconnect(socket, nullptr, this, nullptr);
        // This connection has the socket itself as receiver, so the call above leaves it in place.
        // It must go too, or the socket would still be deleted on the double's account after the
        // handover.
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_sockets.removeAll(socket);
        // Noted before the handover, so that acceptWebSockets() can pair the finished web socket
        // with its TCP socket.
        m_upgrading.append(socket);
        m_webSocketServer.handleConnection(socket);
        return false;
    }

    bool lengthValid = true;
    const qsizetype length =
        request.hasHeader("Content-Length") ? request.header("Content-Length").toLongLong(&lengthValid) : 0;
    // "abc" fails to parse and "-5" is negative; either way the end of the request is unknown, so
    // the connection can't go on. The request is not recorded.
    if (!lengthValid || length < 0) {
        socket->setProperty(busyProperty, true);
        send(socket, ScriptedResponse::errorFlat(400, "bad_request", "Bad Content-Length."));
        socket->disconnectFromHost();
        return false;
    }
    // With the headers ending at 100 and a length of 20, this waits for 124 bytes. Nothing was
    // consumed, so the next readyRead parses the same request again from its start.
    if (buffered.size() < headerEnd + 4 + length)
        return false;
    socket->read(headerEnd + 4);
    // Reads exactly the body, leaving a following request in the buffer for the next round.
    request.body = socket->read(length);

    m_requests.append(request);
    // Emitted before the answer is chosen, so a directly connected slot can still script the reply
    // to this very request.
    emit requestReceived(request);
    const ScriptedResponse response = takeResponse(path, request);
    send(socket, response);
    return response.delivery == ScriptedResponse::Delivery::complete;
}

// Queued answers come first, then a responder, then the standing answer, then a 404. With a 503
// queued once over a standing 200, the first request gets the 503 and later ones the 200.
ScriptedResponse LoopbackServiceDouble::takeResponse(const QByteArray& path, const RecordedRequest& request)
{
    auto once = m_once.find(path);
    if (once != m_once.end() && !once->empty()) {
        ScriptedResponse response = std::move(once->front());
        once->pop_front();
        return response;
    }
    const auto responder = m_responders.constFind(path);
    if (responder != m_responders.constEnd())
        return (*responder)(request);
    const auto standing = m_standing.constFind(path);
    if (standing != m_standing.constEnd())
        return *standing;
    return ScriptedResponse::errorFlat(404, "not_found", "No such path.");
}

void LoopbackServiceDouble::send(QTcpSocket* socket, const ScriptedResponse& response)
{
    using Delivery = ScriptedResponse::Delivery;
    switch (response.delivery) {
    case Delivery::complete: {
        QByteArray bytes = head(response);
        // A Content-Length in the script is sent as it stands, even if it differs from the body's
        // size; addContentLength turned off leaves the header out.
        if (response.addContentLength && !hasHeaderNamed(response.headers, "Content-Length"))
            bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        bytes += "\r\n" + response.body;
        socket->write(bytes);
        return;
    }
    // Nothing is written and the socket stays open, so the client is left waiting.
    case Delivery::stall:
        socket->setProperty(busyProperty, true);
        return;
    case Delivery::close:
        socket->setProperty(busyProperty, true);
        socket->disconnectFromHost();
        return;
    case Delivery::raw:
        socket->setProperty(busyProperty, true);
        socket->write(response.body);
        // disconnectFromHost() lets pending writes leave first, so the bytes go out even without a
        // delay. The timer is tied to the socket and does nothing once that is gone.
        if (response.closeDelayMs > 0)
            QTimer::singleShot(response.closeDelayMs, socket, [socket] { socket->disconnectFromHost(); });
        else
            socket->disconnectFromHost();
        return;
    case Delivery::trickle:
    case Delivery::endless:
        socket->setProperty(busyProperty, true);
        startStreaming(socket, response);
        return;
    }
}

// Sends the headers at once and the body from a timer. A trickled answer announces its full length
// up front, so the client knows how much is still to come.
void LoopbackServiceDouble::startStreaming(QTcpSocket* socket, const ScriptedResponse& response)
{
    const bool endless = response.delivery == ScriptedResponse::Delivery::endless;
    QByteArray bytes = head(response);
    if (endless)
        bytes += "Connection: close\r\n";
    else if (!hasHeaderNamed(response.headers, "Content-Length"))
        bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    bytes += "\r\n";
    socket->write(bytes);

    // A child of the socket, so it can't fire after the socket is deleted.
    auto* timer = new QTimer(socket);
    // Shared, because the count has to last from one tick to the next, long after this function
    // has returned.
    auto sent = std::make_shared<qint64>(0);
    const QByteArray body = response.body;
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent, body, endless] {
        if (socket->state() != QAbstractSocket::ConnectedState || body.isEmpty()) {
            timer->stop();
            return;
        }
        // A trickled "abc" goes out as "a", "b" and "c" on three ticks, with the bytes sent so far
        // as the position.
        const QByteArray piece = endless ? body : body.mid(*sent, 1);
        socket->write(piece);
        *sent += piece.size();
        // Counts what was handed to the sockets over all streamed answers, not what the clients
        // have read.
        m_streamedBodyBytes += piece.size();
        // A trickled connection stays open once its body is out, while an endless one is closed: a
        // chunk of 1024 bytes reaches the limit after 65536 ticks.
        if ((!endless && *sent >= body.size()) || (endless && *sent >= endlessBodyLimit)) {
            timer->stop();
            if (endless)
                socket->disconnectFromHost();
        }
    });
    timer->start(response.intervalMs);
}

void LoopbackServiceDouble::acceptWebSockets()
{
    while (QWebSocket* socket = m_webSocketServer.nextPendingConnection()) {
        socket->setParent(this);
        m_webSockets.append(socket);
        // Sockets that died before their handshake finished have turned null here and are dropped
        // before the search.
        m_upgrading.removeAll(nullptr);
        for (qsizetype index = 0; index < m_upgrading.size(); ++index) {
            // QWebSocket doesn't expose its TCP socket, so the two are matched by the client's
            // port, which differs between connections open at the same time from one address.
            if (m_upgrading.at(index)->peerPort() == socket->peerPort()) {
                m_upgradedConnections.insert(socket, m_upgrading.takeAt(index));
                // The map is keyed by address, which a later web socket may get again, so the
                // entry must go with its socket.
                connect(socket, &QObject::destroyed, this, [this, socket] { m_upgradedConnections.remove(socket); });
                break;
            }
        }
        // Comes after the pairing, so a slot can already find the TCP connection under this web
        // socket.
        emit webSocketConnected(socket);
    }
}

} // namespace zav::test

#include "moc_LoopbackServiceDouble.cpp"
