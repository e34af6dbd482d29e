#pragma once

#include "infrastructure/transport/WebSocketTransport.h"
#include "tests/support/EventLoop.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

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
        qintptr descriptor = -1;        // of the TCP connection, on a server without TLS
        QAbstractSocket* tcp = nullptr; // the TCP connection (a QSslSocket over TLS)

        // How many TCP segments have arrived from the client: on loopback one for each of
        // the client's writes that carries no more than a segment holds.
        quint32 segmentsReceived() const
        {
            tcp_info info{};
            socklen_t length = sizeof info;
            if (getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
                return 0;
            return info.tcpi_segs_in;
        }
        // The operating system holds the connection closed: the client reset it (a closing
        // one would wait for this end to read up to its close first).
        bool isClosedInTheSystem() const
        {
            constexpr int closed = 7; // TCP_CLOSE, which <linux/tcp.h> does not name
            tcp_info info{};
            socklen_t length = sizeof info;
            return getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
                   info.tcpi_state == closed;
        }
    };

    // Without TLS the server takes the TCP connections itself and hands them to the
    // WebSocket server, so that each peer knows its connection. With TLS the WebSocket
    // server listens itself.
    explicit TestWebSocketServer(std::optional<QSslConfiguration> tls = std::nullopt)
        : m_server(QStringLiteral("test"), tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode)
    {
        if (tls) {
            m_server.setSslConfiguration(*tls);
            if (!m_server.listen(QHostAddress::LocalHost, 0))
                throw std::runtime_error("cannot listen on loopback");
        } else if (!m_tcp.listen(QHostAddress::LocalHost, 0)) {
            throw std::runtime_error("cannot listen on loopback");
        }
        QObject::connect(&m_tcp, &QTcpServer::newConnection, &m_tcp, [this] {
            while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
                m_descriptors.push_back(socket->socketDescriptor());
                m_tcpSockets.push_back(socket);
                m_server.handleConnection(socket);
            }
        });
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                auto peer = std::make_shared<Peer>();
                peer->socket = socket;
                if (m_peers.size() < m_descriptors.size()) {
                    peer->descriptor = m_descriptors[m_peers.size()];
                    peer->tcp = m_tcpSockets[m_peers.size()];
                } else {
                    // The WebSocket server made the connection itself and keeps it among its own.
                    for (QSslSocket* tls : m_server.findChildren<QSslSocket*>()) {
                        if (!m_tcpSockets.contains(tls))
                            peer->tcp = m_tcpSockets.emplace_back(tls);
                    }
                }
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
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/v1/session")
                        .arg(m_server.secureMode() == QWebSocketServer::SecureMode ? "wss" : "ws")
                        .arg(port()));
    }
    quint16 port() const { return m_tcp.isListening() ? m_tcp.serverPort() : m_server.serverPort(); }

    const std::vector<std::shared_ptr<Peer>>& peers() const { return m_peers; }

    // The first client, once it has connected (null after the timeout).
    Peer* waitForPeer()
    {
        processEventsUntil([this] { return !m_peers.empty(); });
        return m_peers.empty() ? nullptr : m_peers.front().get();
    }

private:
    QTcpServer m_tcp;
    QWebSocketServer m_server;
    std::vector<qintptr> m_descriptors;
    QList<QAbstractSocket*> m_tcpSockets;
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
