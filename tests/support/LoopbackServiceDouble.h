#pragma once

#include "infrastructure/transport/EndpointConfiguration.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocketServer>

#include <deque>
#include <memory>
#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;
class QWebSocket;

namespace zav::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as the double received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path; // the request target as sent, query included
    HeaderList headers;
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    // The first value of a header (names compared without regard to case); empty if absent.
    QByteArray header(const QByteArray& name) const;
    // Every value of a header, in the order received.
    QList<QByteArray> headerValues(const QByteArray& name) const;
    // The body as a JSON object; an empty object when it is not one.
    QJsonObject jsonBody() const;
};

// What the double answers to one request.
struct ScriptedResponse {
    enum class Delivery {
        complete,    // status line, headers, body at once
        stall,       // read the request, never answer, keep the connection open
        close,       // read the request, close the connection without answering
        trickle,     // status line and headers, then the body one byte per interval
        endless,     // status line and headers, then chunks of body forever (no length)
        raw,         // write `body` as the whole answer, nothing added, then close
    };

    int status = 200;
    QByteArray reason; // defaults to a standard phrase
    HeaderList headers;
    QByteArray body;
    Delivery delivery = Delivery::complete;
    // Add "Content-Length" for a complete answer unless `headers` already name one.
    bool addContentLength = true;
    int intervalMs = 50; // trickle and endless pacing
    // How long a raw answer's connection stays open once the answer is written. A pause
    // lets the client take in what came before it learns that nothing more will.
    int closeDelayMs = 0;

    // A JSON answer with "Content-Type: application/json" and "Cache-Control: no-store".
    static ScriptedResponse json(int status, const QJsonObject& object);
    static ScriptedResponse json(int status, QByteArray body);
    // An error document in either shape the service uses.
    static ScriptedResponse errorNested(int status, const QString& code, const QString& message);
    static ScriptedResponse errorFlat(int status, const QString& code, const QString& message);
    static ScriptedResponse redirect(int status, const QByteArray& location);
    static ScriptedResponse stalled();
    static ScriptedResponse closed();
    // Headers at once, then the body paced one byte per interval: keeps the connection
    // busy without ever finishing quickly.
    static ScriptedResponse trickled(int status, QByteArray body, int intervalMs);
    // Headers at once, then `chunk` every interval until the peer goes away.
    static ScriptedResponse endlessBody(int status, QByteArray chunk, int intervalMs);
    static ScriptedResponse rawBytes(QByteArray bytes, int closeDelayMs = 0);

    ScriptedResponse& withHeader(const QByteArray& name, const QByteArray& value);
    ScriptedResponse& withoutHeader(const QByteArray& name);
};

// A scripted stand-in for the messenger service on one loopback port: it answers the
// account API's HTTP paths from per-test scripts and records every request; a WebSocket
// upgrade at "/v1/session" on the same port is handed to a QWebSocketServer.
//
// Lives on the thread that creates it (the test's main thread); the client under test
// runs on the same event loop.
class LoopbackServiceDouble : public QObject {
    Q_OBJECT
public:
    explicit LoopbackServiceDouble(QObject* parent = nullptr);
    ~LoopbackServiceDouble() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseURL() const;
    // A configuration on baseURL() with the default service's authority and route ids.
    EndpointConfiguration endpoints() const;

    // Answers every later request for `path` (the target without its query) with `response`.
    void respond(const QByteArray& path, ScriptedResponse response);
    // Answers the next request for `path` with `response`; queued answers go before the
    // standing one. Unscripted paths get 404 with a no-store JSON error document.
    void respondOnce(const QByteArray& path, ScriptedResponse response);
    // Answers every later request for `path` with what `responder` makes of it, like a real
    // service reading the request (a scripted answer still goes first).
    using Responder = std::function<ScriptedResponse(const RecordedRequest&)>;
    void respondWith(const QByteArray& path, Responder responder);
    void clearScripts();

    // Refuses every new connection (the port stays reserved for the double, bound but not
    // listening) until resumeListening() listens on the same port again. Connections
    // already open stay open.
    void stopListening();
    void resumeListening();
    bool isListening() const { return m_server.isListening(); }
    // Connections accepted from now on get a receive buffer of this many bytes (0 leaves the
    // size as it is, at first the operating system's own): with a small one, a peer that the
    // double reads slowly sends slowly.
    void setReceiveBufferBytes(int bytes);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsFor(const QByteArray& path) const;
    // TCP connections accepted so far, HTTP and WebSocket alike.
    int connectionCount() const { return m_connectionCount; }
    // Bytes of body written by trickle and endless answers so far.
    qint64 streamedBodyBytes() const { return m_streamedBodyBytes; }
    // Connections still open (closed ones are gone once their socket has disconnected).
    int openConnectionCount() const;

    // WebSocket side. Upgrades at "/v1/session" are recorded here and handed to
    // webSocketServer(); each accepted socket is re-parented to the double and announced
    // through webSocketConnected(). An upgrade to any other path gets 404.
    const QList<RecordedRequest>& upgradeRequests() const { return m_upgradeRequests; }
    QWebSocketServer& webSocketServer() { return m_webSocketServer; }
    const QList<QPointer<QWebSocket>>& webSockets() const { return m_webSockets; }
    // The TCP connection under one of them (null for any other socket).
    QTcpSocket* tcpSocketOf(const QWebSocket* socket) const { return m_upgradedConnections.value(socket); }
    // Answers the next upgrades with this HTTP response instead of upgrading (a refused
    // handshake); std::nullopt upgrades again.
    void setUpgradeRefusal(std::optional<ScriptedResponse> response);

signals:
    void requestReceived(const zav::test::RecordedRequest& request);
    void webSocketConnected(QWebSocket* socket);

private:
    struct Connection;

    void acceptConnections();
    void readFrom(QTcpSocket* socket);
    bool handleOne(QTcpSocket* socket);
    ScriptedResponse takeResponse(const QByteArray& path, const RecordedRequest& request);
    void send(QTcpSocket* socket, const ScriptedResponse& response);
    void startStreaming(QTcpSocket* socket, const ScriptedResponse& response);
    void acceptWebSockets();
    void applyReceiveBufferSize();

    QTcpServer m_server;
    QWebSocketServer m_webSocketServer;
    QHash<QByteArray, std::deque<ScriptedResponse>> m_once;
    QHash<QByteArray, ScriptedResponse> m_standing;
    QHash<QByteArray, Responder> m_responders;
    quint16 m_port = 0;
    int m_receiveBufferBytes = 0;
    // Holds the port while the double does not listen.
    std::unique_ptr<QTcpSocket> m_portHolder;
    QList<RecordedRequest> m_requests;
    QList<RecordedRequest> m_upgradeRequests;
    QList<QPointer<QWebSocket>> m_webSockets;
    // Handed to the WebSocket server, until its socket is accepted; then by that socket.
    QList<QPointer<QTcpSocket>> m_upgrading;
    QHash<const QWebSocket*, QPointer<QTcpSocket>> m_upgradedConnections;
    QList<QPointer<QTcpSocket>> m_sockets;
    std::optional<ScriptedResponse> m_upgradeRefusal;
    int m_connectionCount = 0;
    qint64 m_streamedBodyBytes = 0;
};

} // namespace zav::test
