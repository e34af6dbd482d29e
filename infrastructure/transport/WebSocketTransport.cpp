#include "infrastructure/transport/WebSocketTransport.h"

#include "infrastructure/transport/EndpointPolicy.h"
#include "infrastructure/transport/SocketDelivery.h"
#include "infrastructure/transport/SocketReadGate.h"
#include "platform/async/TeardownScope.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zav {
namespace {

// The socket library closes the connection (code 1009) on a message over its own limit. Ours
// must be the one that speaks for messages a little too large, so the library's limit sits
// well above ours; it still bounds what a peer can make us buffer.
quint64 libraryIncomingLimit(qint64 maximumFrameBytes, quint64 libraryMaximum)
{
    constexpr quint64 floor = 1024 * 1024;
    const quint64 ours = maximumFrameBytes > 0 ? static_cast<quint64>(maximumFrameBytes) : 0;
    const quint64 generous = ours > libraryMaximum / 16 ? libraryMaximum : std::max(ours * 16, floor);
    return std::min(generous, libraryMaximum);
}

// How long a closed socket may take to deliver its close frame before it is cut off.
constexpr std::chrono::seconds closingGrace(10);

// What a received frame counts for in the read-ahead beside its bytes.
constexpr qint64 frameOverheadBytes = 64;
// The longest header of a frame: two bytes, an eight-byte length and a four-byte mask.
constexpr qint64 maximumFrameHeaderBytes = 14;

} // namespace

class WebSocketTransport::Connection {
public:
    struct Incoming {
        bool isText = false;
        QByteArray data;
    };

    // Resumes the awaiting coroutine from the event loop after the next change of state.
    class Change {
    public:
        explicit Change(Connection* connection) : m_connection(connection) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { m_connection->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}

    private:
        Connection* m_connection;
    };

    Connection(qint64 maximumFrameBytes, const WebSocketTransportOptions& options)
        : m_maximumFrameBytes(maximumFrameBytes),
          m_options(options),
          m_clock(options.clock != nullptr ? options.clock : &async::systemClock())
    {
    }

    ~Connection() { release(QWebSocketProtocol::CloseCodeGoingAway); }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open(const QUrl& url, const std::weak_ptr<Connection>& self)
    {
        m_self = self;
        m_socket = new QWebSocket;
        QWebSocket* socket = m_socket;
        const quint64 messageLimit = libraryIncomingLimit(m_maximumFrameBytes, QWebSocket::maxIncomingMessageSize());
        const quint64 frameLimit = std::min(messageLimit, QWebSocket::maxIncomingFrameSize());
        socket->setMaxAllowedIncomingMessageSize(messageLimit);
        socket->setMaxAllowedIncomingFrameSize(frameLimit);
        // What the socket reads in one go, and so what still arrives once reading has been
        // stopped: room for one whole frame, which the library needs before it takes one.
        socket->setReadBufferSize(static_cast<qint64>(frameLimit) + maximumFrameHeaderBytes);

        QObject::connect(socket, &QWebSocket::connected, socket, [this] {
            m_isOpen = true;
            cancelTimer(m_openingTimer);
            wakeAll();
        });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                         [this](QAbstractSocket::SocketError error) {
                             // The peer's end of an open connection is told by the disconnected
                             // signal that follows, with the code of the peer's close frame.
                             if (m_isOpen && error == QAbstractSocket::RemoteHostClosedError)
                                 return;
                             const QString description = m_socket->errorString();
                             fail(m_isOpen ? WebSocketConnectionError::connectionLost(error, std::nullopt, description)
                                           : WebSocketConnectionError::connectionFailed(error, description));
                         });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this] {
            if (m_isOpen) {
                fail(WebSocketConnectionError::connectionLost(m_socket->error(), static_cast<int>(m_socket->closeCode()),
                                                              m_socket->closeReason()));
            } else {
                fail(WebSocketConnectionError::connectionFailed(m_socket->error(), m_socket->errorString()));
            }
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                         [this](const QByteArray& message) { queueIncoming(Incoming{false, message}); });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString&) {
            // Only the fact that it was text matters; the content is never looked at.
            queueIncoming(Incoming{true, {}});
        });
        // Each frame of a message counts as a sign of life, so does the answer to a ping.
        QObject::connect(socket, &QWebSocket::binaryFrameReceived, socket, [this] { ++m_framesHeard; });
        QObject::connect(socket, &QWebSocket::textFrameReceived, socket, [this] { ++m_framesHeard; });
        QObject::connect(socket, &QWebSocket::pong, socket, [this] { ++m_framesHeard; });
        QObject::connect(socket, &QWebSocket::bytesWritten, socket, [this](qint64 bytes) {
            m_bytesWritten += bytes;
            wakeAll();
        });

        m_openingTimer = m_clock->startTimer(m_options.openingTimeout, [self] {
            if (auto connection = self.lock())
                connection->timeOut(QStringLiteral("the opening handshake timed out"));
        });
        m_lifetimeTimer = m_clock->startTimer(m_options.connectionLifetime, [self] {
            if (auto connection = self.lock())
                connection->timeOut(QStringLiteral("the connection reached its maximum lifetime"));
        });
        socket->open(url);
        QAbstractSocket* tcp = SocketReadGate::tcpSocketOf(socket);
        m_tcp = tcp;
        m_readGate = new SocketReadGate(tcp, socket);
        // Runs after the library has handled what was read, and so after it has queued its
        // answers to the pings among it. Also while a closed socket finishes its closing.
        if (tcp != nullptr) {
            QObject::connect(tcp, &QAbstractSocket::readyRead, socket, [socket, tcp, self] {
                const std::shared_ptr<Connection> connection = self.lock();
                if (connection && connection->m_socket == socket)
                    connection->limitBacklog();
                else if (bytesWaitingIn(*tcp) > maximumUnsentBytes)
                    socket->abort(); // closing already: nothing more is owed to a peer that takes nothing
            });
        }
    }

    // The owner closes the connection with this code, or resets it without one: operations
    // still waiting fail with cancelled. Those already woken but not yet resumed are resumed
    // again here: an owner closing inside its teardown ends them all before it goes, even
    // when their resumption was posted before.
    void shutdown(std::optional<int> closeCode)
    {
        m_closedByOwner = true;
        release(closeCode);
        m_resumePosted = false;
        wakeAll();
    }

    Change changed() { return Change(this); }

    // Throws why the connection cannot be used any more, if it cannot.
    void throwIfUnusable() const
    {
        if (m_closedByOwner)
            throw WebSocketConnectionError::cancelled();
        if (m_failure)
            throw *m_failure;
    }
    bool isUnusable() const { return m_closedByOwner || m_failure.has_value(); }
    bool isClosedByOwner() const { return m_closedByOwner; }

    bool isOpen() const { return m_isOpen; }
    bool isReceiving() const { return m_receiving; }
    void setReceiving(bool receiving) { m_receiving = receiving; }

    std::optional<Incoming> takeIncoming()
    {
        if (m_incoming.empty())
            return std::nullopt;
        Incoming incoming = std::move(m_incoming.front());
        m_incoming.pop_front();
        m_readAhead -= readAheadCharge(incoming);
        // Half taken before reading resumes: the socket is not switched on and off per frame.
        if (m_readGate && m_readGate->isClosed() && m_readAhead <= readAheadBytes / 2)
            m_readGate->open();
        return incoming;
    }

    void ping()
    {
        if (m_socket && m_isOpen) {
            m_socket->ping();
            limitBacklog();
        }
    }
    quint64 framesHeard() const { return m_framesHeard; }
    bool isHoldingPeerBack() const { return m_readGate && m_readGate->isClosed() && !m_backlogExceeded; }
    SocketDelivery delivery() const
    {
        const qint64 waiting = waitingBytes();
        if (m_tcp) {
            if (const std::optional<SocketDelivery> delivery = deliveryOf(m_tcp->socketDescriptor(), waiting))
                return *delivery;
        }
        // Without the operating system's word, what has left this process counts as delivered.
        SocketDelivery written;
        written.delivered = m_bytesWritten;
        written.outstanding = waiting;
        return written;
    }

    // Queues binary messages and returns the count of written bytes at which the last has
    // left the socket (everything queued before them goes first). What the socket takes at
    // once is written now rather than on the next turn of the event loop, all of them in
    // one write, so small frames usually have left before this returns and their sender
    // need not wait for another turn.
    qint64 queueBinary(const QList<QByteArray>& frames)
    {
        // Refused before anything is queued, so that a refused frame is never sent after all.
        limitBacklog();
        throwIfUnusable();
        for (const QByteArray& frame : frames) {
            const qint64 queued = m_socket->sendBinaryMessage(frame);
            if (queued != frame.size()) {
                fail(WebSocketConnectionError::connectionLost(m_socket->error(), std::nullopt,
                                                              m_socket->errorString()));
                throwIfUnusable();
            }
        }
        const qint64 target = m_bytesWritten + m_socket->bytesToWrite();
        m_socket->flush();
        return target;
    }
    bool hasWritten(qint64 target) const { return m_bytesWritten >= target; }

private:
    static qint64 readAheadCharge(const Incoming& incoming) { return incoming.data.size() + frameOverheadBytes; }

    void queueIncoming(Incoming incoming)
    {
        m_readAhead += readAheadCharge(incoming);
        m_incoming.push_back(std::move(incoming));
        // The caller is behind: what the peer sends next waits in its own buffers.
        if (m_readAhead >= readAheadBytes && m_readGate)
            m_readGate->close();
        wakeAll();
    }

    // What the operating system has taken counts for nothing here: only what still waits
    // in the socket once its buffers are full.
    void limitBacklog()
    {
        if (m_socket && waitingBytes() > maximumUnsentBytes)
            exceedBacklog();
    }

    qint64 waitingBytes() const
    {
        if (m_tcp)
            return bytesWaitingIn(*m_tcp);
        return m_socket ? m_socket->bytesToWrite() : 0;
    }

    // The peer takes too little of what is written. Nothing more is read, since each frame
    // read could only add an answer to what waits; the close goes out behind what waits,
    // for a peer that is merely slow, and the owner's close() cuts the connection after
    // the usual grace.
    void exceedBacklog()
    {
        if (m_backlogExceeded)
            return;
        m_backlogExceeded = true;
        fail(WebSocketConnectionError::backlogExceeded(waitingBytes(), maximumUnsentBytes));
        if (m_readGate)
            m_readGate->close();
        m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    }

    void fail(WebSocketConnectionError error)
    {
        if (!m_failure)
            m_failure = std::move(error);
        cancelTimer(m_openingTimer);
        cancelTimer(m_lifetimeTimer);
        wakeAll();
    }

    void timeOut(const QString& description)
    {
        fail(WebSocketConnectionError::timedOut(description));
        if (m_socket)
            m_socket->abort();
    }

    // Resume from the event loop, never inside a signal of the socket. Woken waiters stay
    // listed here until then, so that shutdown() can still reach them.
    void wakeAll()
    {
        m_woken.insert(m_woken.end(), m_waiters.begin(), m_waiters.end());
        m_waiters.clear();
        if (!m_woken.empty() && !m_resumePosted)
            postResume();
    }

    void postResume()
    {
        m_resumePosted = true;
        async::wakeLater([self = m_self] {
            // The connection lives on in the coroutines it resumes; without them, nothing waits.
            if (const std::shared_ptr<Connection> connection = self.lock())
                connection->resumeWoken();
        });
    }

    void resumeWoken()
    {
        m_resumePosted = false;
        for (std::coroutine_handle<> handle : std::exchange(m_woken, {}))
            handle.resume();
    }

    void cancelTimer(async::Clock::TimerId& id)
    {
        if (id != 0)
            m_clock->cancelTimer(std::exchange(id, 0));
    }

    // Lets go of the socket: closed with a code, it still sends its close frame, then deletes
    // itself; reset (no code), it is gone at once with everything it held.
    void release(std::optional<int> closeCode)
    {
        cancelTimer(m_openingTimer);
        cancelTimer(m_lifetimeTimer);
        // The peer's answer to the close must be read, unless reading is what overfilled
        // the socket; the gate goes with the socket.
        if (SocketReadGate* gate = std::exchange(m_readGate, nullptr); gate && !m_backlogExceeded)
            gate->open();
        QWebSocket* socket = std::exchange(m_socket, nullptr);
        if (socket == nullptr)
            return;
        socket->disconnect();
        if (!closeCode && m_tcp)
            resetOnClose(m_tcp->socketDescriptor());
        if (closeCode && socket->state() == QAbstractSocket::ConnectedState)
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(*closeCode));
        else
            socket->abort();
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
        } else {
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(closingGrace, socket, [socket] { socket->abort(); });
            // A socket still closing when the program ends goes with the application.
            socket->setParent(QCoreApplication::instance());
        }
    }

    const qint64 m_maximumFrameBytes;
    const WebSocketTransportOptions m_options;
    async::Clock* const m_clock;
    QWebSocket* m_socket = nullptr;
    bool m_isOpen = false;
    bool m_closedByOwner = false;
    bool m_receiving = false;
    bool m_backlogExceeded = false;
    std::optional<WebSocketConnectionError> m_failure;
    std::deque<Incoming> m_incoming;
    // What m_incoming counts for against WebSocketTransport::readAheadBytes.
    qint64 m_readAhead = 0;
    SocketReadGate* m_readGate = nullptr; // a child of m_socket
    QPointer<QAbstractSocket> m_tcp;      // the connection under m_socket, when found
    quint64 m_framesHeard = 0;
    std::weak_ptr<Connection> m_self;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::vector<std::coroutine_handle<>> m_woken;
    bool m_resumePosted = false;
    qint64 m_bytesWritten = 0;
    async::Clock::TimerId m_openingTimer = 0;
    async::Clock::TimerId m_lifetimeTimer = 0;
};

namespace {

using Connection = WebSocketTransport::Connection;

class ReceivingMark {
public:
    explicit ReceivingMark(Connection* connection) : m_connection(connection)
    {
        m_connection->setReceiving(true);
    }
    ~ReceivingMark() { m_connection->setReceiving(false); }
    ReceivingMark(const ReceivingMark&) = delete;
    ReceivingMark& operator=(const ReceivingMark&) = delete;

private:
    Connection* m_connection;
};

// The coroutines hold the connection they started on, so a close() or the transport's end
// while they wait leaves them something to wake up to.
QCoro::Task<void> sendOn(std::shared_ptr<Connection> connection, QList<QByteArray> frames, qint64 maximum)
{
    if (!connection)
        throw WebSocketTransportError::notConnected();
    for (const QByteArray& frame : std::as_const(frames)) {
        if (frame.size() > maximum)
            throw WebSocketTransportError::frameTooLarge(frame.size(), maximum);
    }
    while (!connection->isUnusable() && !connection->isOpen())
        co_await connection->changed();
    connection->throwIfUnusable();

    const qint64 target = connection->queueBinary(frames);
    while (!connection->hasWritten(target) && !connection->isUnusable())
        co_await connection->changed();
    if (!connection->hasWritten(target))
        connection->throwIfUnusable();
}

QCoro::Task<QByteArray> receiveOn(std::shared_ptr<Connection> connection, qint64 maximum)
{
    if (!connection)
        throw WebSocketTransportError::notConnected();
    if (connection->isReceiving())
        throw std::logic_error("WebSocketTransport::receive: a receive is already waiting");
    ReceivingMark mark(connection.get());
    for (;;) {
        if (connection->isClosedByOwner())
            throw WebSocketConnectionError::cancelled();
        // Messages that arrived before a loss are still delivered; the loss comes after them.
        if (std::optional<Connection::Incoming> incoming = connection->takeIncoming()) {
            if (incoming->isText)
                throw WebSocketTransportError::textFrameRejected();
            if (incoming->data.size() > maximum)
                throw WebSocketTransportError::frameTooLarge(incoming->data.size(), maximum);
            co_return incoming->data;
        }
        connection->throwIfUnusable();
        co_await connection->changed();
    }
}

} // namespace

WebSocketTransport::WebSocketTransport(QUrl url, qint64 maximumFrameBytes, WebSocketTransportOptions options)
    : m_url(EndpointPolicy::validateSessionURL(url)), m_maximumFrameBytes(maximumFrameBytes), m_options(options)
{
}

WebSocketTransport::~WebSocketTransport()
{
    close(QWebSocketProtocol::CloseCodeGoingAway);
}

void WebSocketTransport::connect()
{
    if (m_connection)
        return;
    m_connection = std::make_shared<Connection>(m_maximumFrameBytes, m_options);
    m_connection->open(m_url, m_connection);
}

QCoro::Task<void> WebSocketTransport::send(QByteArray frame)
{
    return sendOn(m_connection, {std::move(frame)}, m_maximumFrameBytes);
}

void WebSocketTransport::post(QByteArray frame)
{
    if (!m_connection)
        throw WebSocketTransportError::notConnected();
    if (frame.size() > m_maximumFrameBytes)
        throw WebSocketTransportError::frameTooLarge(frame.size(), m_maximumFrameBytes);
    m_connection->throwIfUnusable();
    if (!m_connection->isOpen())
        throw WebSocketTransportError::notConnected();
    m_connection->queueBinary({std::move(frame)});
}

QCoro::Task<void> WebSocketTransport::send(QList<QByteArray> frames)
{
    return sendOn(m_connection, std::move(frames), m_maximumFrameBytes);
}

QCoro::Task<QByteArray> WebSocketTransport::receive()
{
    return receiveOn(m_connection, m_maximumFrameBytes);
}

void WebSocketTransport::close(int closeCode)
{
    if (auto connection = std::exchange(m_connection, nullptr))
        connection->shutdown(closeCode);
}

void WebSocketTransport::reset()
{
    if (auto connection = std::exchange(m_connection, nullptr))
        connection->shutdown(std::nullopt);
}

void WebSocketTransport::ping()
{
    if (m_connection)
        m_connection->ping();
}

quint64 WebSocketTransport::framesHeard() const
{
    return m_connection ? m_connection->framesHeard() : 0;
}

bool WebSocketTransport::isHoldingPeerBack() const
{
    return m_connection && m_connection->isHoldingPeerBack();
}

SocketDelivery WebSocketTransport::delivery() const
{
    return m_connection ? m_connection->delivery() : SocketDelivery{};
}

} // namespace zav
