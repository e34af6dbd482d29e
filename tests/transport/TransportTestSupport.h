#pragma once

#include "infrastructure/transport/WebSocketTransport.h"
#include "tests/support/EventLoop.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zav::test {

// What one send() or receive() ended with.
struct Outcome {
    bool done = false;
    std::optional<QByteArray> data;
    std::optional<WebSocketTransportError> transportError;
    std::optional<WebSocketConnectionError> connectionError;
    bool logicError = false;
};

inline QCoro::Task<void> receiveInto(WebSocketTransport* transport, Outcome* outcome)
{
    try {
        outcome->data = co_await transport->receive();
    } catch (const WebSocketTransportError& error) {
        outcome->transportError = error;
    } catch (const WebSocketConnectionError& error) {
        outcome->connectionError = error;
    } catch (const std::logic_error&) {
        outcome->logicError = true;
    }
    outcome->done = true;
}

inline QCoro::Task<void> sendInto(WebSocketTransport* transport, QByteArray frame, Outcome* outcome)
{
    try {
        co_await transport->send(frame);
        outcome->data = frame;
    } catch (const WebSocketTransportError& error) {
        outcome->transportError = error;
    } catch (const WebSocketConnectionError& error) {
        outcome->connectionError = error;
    }
    outcome->done = true;
}

// A plain loopback WebSocket server that records what its clients send.
class TestWebSocketServer {
public:
    struct Peer {
        QWebSocket* socket = nullptr;
        QList<QByteArray> binary;
        QStringList text;
        bool disconnected = false;
        std::optional<int> closeCode;
    };

    TestWebSocketServer() : m_server(QStringLiteral("test"), QWebSocketServer::NonSecureMode)
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("cannot listen on loopback");
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                auto peer = std::make_shared<Peer>();
                peer->socket = socket;
                socket->setParent(&m_server);
                QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                 [peer](const QByteArray& message) { peer->binary.push_back(message); });
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [peer](const QString& message) { peer->text.push_back(message); });
                QObject::connect(socket, &QWebSocket::disconnected, socket, [peer] {
                    peer->disconnected = true;
                    peer->closeCode = static_cast<int>(peer->socket->closeCode());
                });
                m_peers.push_back(peer);
            }
        });
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/session").arg(m_server.serverPort()));
    }
    quint16 port() const { return m_server.serverPort(); }

    const std::vector<std::shared_ptr<Peer>>& peers() const { return m_peers; }

    // The first client, once it has connected (null after the timeout).
    Peer* waitForPeer()
    {
        processEventsUntil([this] { return !m_peers.empty(); });
        return m_peers.empty() ? nullptr : m_peers.front().get();
    }

private:
    QWebSocketServer m_server;
    std::vector<std::shared_ptr<Peer>> m_peers;
};

// A TCP server that answers every request with one fixed HTTP response, or (with an empty
// response) accepts the connection and never says anything.
class ScriptedHttpServer {
public:
    explicit ScriptedHttpServer(QByteArray response) : m_response(std::move(response))
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("cannot listen on loopback");
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->setParent(&m_server);
                if (m_response.isEmpty())
                    continue;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n")) {
                        socket->write(m_response);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/session").arg(m_server.serverPort()));
    }
    int connections() const { return m_connections; }
    const QByteArray& request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_request;
    int m_connections = 0;
};

} // namespace zav::test
