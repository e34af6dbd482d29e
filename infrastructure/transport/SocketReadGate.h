#pragma once

#include <QObject>
#include <QPointer>

class QAbstractSocket;
class QWebSocket;

namespace zav {

// Stops and restarts the reading of one WebSocket connection, so that a receiver who falls
// behind holds the peer back instead of buffering without end: while the gate is closed
// nothing more is read from the network, the operating system's receive buffer fills, and
// TCP's flow control stops the peer's sending. What the socket had already read when the
// gate closed is still delivered, and writing goes on as usual.
//
// The WebSocket library reads its TCP socket whenever that socket has data and offers no
// way to hold it back, so the gate works one level down: it switches off the TCP socket's
// read notifications, and switches them off again after each read the library makes while
// the gate is closed (reading what is buffered turns them back on). Used on the main
// thread, like the socket.
class SocketReadGate : public QObject {
public:
    // tcp is the TCP connection under a WebSocket that is open or opening, so that the
    // WebSocket already listens to it; null gives a gate that holds nothing back.
    explicit SocketReadGate(QAbstractSocket* tcp, QObject* parent = nullptr);
    // The TCP connection under a WebSocket that this program opened (the socket library
    // makes it the WebSocket's child once the WebSocket opens); null when there is none.
    static QAbstractSocket* tcpSocketOf(QWebSocket* client);

    SocketReadGate(const SocketReadGate&) = delete;
    SocketReadGate& operator=(const SocketReadGate&) = delete;

    bool isClosed() const { return m_closed; }
    void close();
    void open();

private:
    void setReadNotifications(bool enabled);

    QPointer<QAbstractSocket> m_tcp;
    bool m_closed = false;
};

} // namespace zav
