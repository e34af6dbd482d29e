#pragma once

#include "infrastructure/transport/SocketDelivery.h"
#include "infrastructure/transport/WebSocketConnectionError.h"
#include "infrastructure/transport/WebSocketTransportError.h"
#include "platform/async/Clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>

namespace zav {

struct WebSocketTransportOptions {
    // How long the opening handshake may take before the connection fails with timedOut.
    std::chrono::milliseconds openingTimeout = std::chrono::seconds(15);
    // How long one connection may last in all before it is cut with timedOut.
    std::chrono::milliseconds connectionLifetime = std::chrono::hours(24 * 7);
    // Clock for both limits; null means the system clock.
    async::Clock* clock = nullptr;
};

// One WebSocket connection to the session URL, moving whole binary messages ("frames").
// Sends each buffer as one binary message and returns each received binary message as one
// buffer; enforces the frame limit in both directions; refuses text messages; never follows
// a redirect (the socket library does not). Knows nothing of what the frames hold.
//
// Lives on one thread with an event loop (the main thread) and is used only from there.
// send() and receive() are independent: a waiting receive() blocks neither send() nor
// close(). Keep at most one receive() outstanding (a second one throws std::logic_error).
// Operations still waiting when the transport is closed or destroyed fail with
// WebSocketConnectionError::cancelled.
//
// Failures of the connection (refused, redirected, timed out, lost) reach the caller as
// WebSocketConnectionError from the pending or next send() or receive(); messages received
// before a loss are still returned first. The transport never retries and never closes
// itself on a refused frame: the connection stays open and the caller decides.
//
// It reads ahead of its caller only so far: once the frames that no receive() has taken
// come to readAheadBytes, it stops reading the socket, and TCP holds the peer back until
// the caller has taken half of them. A slow caller thus costs the peer's patience, not
// this process's memory.
//
// What waits to be written is bounded too. A peer that does not read what it is sent (and
// the library answers each of the peer's pings by itself) would otherwise make it grow
// without end: once more than maximumUnsentBytes wait, the connection fails with
// backlogExceeded, stops reading, and closes with 1008 (policy violation) behind what waits,
// unless the owner resets it first.
class WebSocketTransport {
public:
    // Each frame counts with a small overhead beside its bytes, so empty frames count too.
    static constexpr qint64 readAheadBytes = 256 * 1024;
    // Far above anything the program writes at once (a frame is at most 64 KiB, a run's
    // acknowledgements a few KiB), and counted only once the operating system's own
    // buffers are full: what waits in this process.
    static constexpr qint64 maximumUnsentBytes = 8 * 1024 * 1024;

    // Throws EndpointPolicyError when url is not an acceptable session URL; then no
    // transport exists and nothing was opened.
    WebSocketTransport(QUrl url, qint64 maximumFrameBytes, WebSocketTransportOptions options = {});
    ~WebSocketTransport(); // closes an open connection with 1001 (going away)

    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    const QUrl& url() const { return m_url; }
    qint64 maximumFrameBytes() const { return m_maximumFrameBytes; }
    // From connect() until close().
    bool isConnected() const { return m_connection != nullptr; }

    // Starts opening the connection and returns at once; does nothing when already connected.
    // If opening fails, the next send() or receive() reports it.
    void connect();

    // Sends frame as one binary message (an empty one included) once the connection is
    // open, and returns when the socket has written it out.
    // Throws WebSocketTransportError (notConnected, frameTooLarge) or WebSocketConnectionError.
    QCoro::Task<void> send(QByteArray frame);
    // Hands frame to the open connection as one binary message and returns at once, without
    // waiting for it to leave: delivery() tells how far it got. Throws as send(), and
    // notConnected while the connection is not open yet.
    void post(QByteArray frame);
    // Sends each frame as a binary message of its own, in order, handed to the socket
    // together so that they leave it in one write where the socket takes them at once;
    // returns when the socket has written the last. A frame over the limit fails the whole
    // call before any is sent. Throws as send().
    QCoro::Task<void> send(QList<QByteArray> frames);

    // The next received binary message. Throws WebSocketTransportError (notConnected,
    // frameTooLarge, textFrameRejected; the refused message is consumed) or
    // WebSocketConnectionError.
    QCoro::Task<QByteArray> receive();

    // Closes the connection with the given WebSocket close code (no reason text) and drops
    // it; harmless without a connection or when called twice. Never waits.
    void close(int closeCode);
    // Gives the connection up as dead and drops it: it is reset rather than closed, so that
    // nothing it still held to send, in this process or in the operating system, leaves
    // afterwards, and a peer still there learns of the end at once. Harmless without a
    // connection. Never waits.
    void reset();

    // Sends a WebSocket ping, which every peer must answer with a pong; does nothing until
    // the connection is open. The pong counts in framesHeard().
    void ping();
    // Frames heard from the peer on this connection so far: messages (each fragment of
    // one), and pongs. Grows while the peer is alive and the transport reads.
    quint64 framesHeard() const;
    // The transport has stopped reading because its caller is behind: the peer's silence
    // is then the transport's own doing.
    bool isHoldingPeerBack() const;
    // How far what was written on this connection (frames, pings, and the pongs the
    // library sends by itself) has got towards the peer.
    SocketDelivery delivery() const;

    class Connection; // internal

private:
    QUrl m_url;
    qint64 m_maximumFrameBytes;
    WebSocketTransportOptions m_options;
    std::shared_ptr<Connection> m_connection;
};

} // namespace zav
