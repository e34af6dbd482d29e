#pragma once

#include "tests/support/LoopbackServiceDouble.h"
#include "tests/support/ThrottledReading.h"

#include "zav/protocol/v1/envelope.pb.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocketProtocol>

#include <optional>

class QWebSocket;

namespace zav {
class SocketReadGate;
}

namespace zav::test {

namespace wire = zav::protocol::v1;

// One frame a client sent over the session socket, as the double received it.
struct RecordedEnvelope {
    QByteArray frame;      // the bytes of the binary message
    bool parsed = false;   // the bytes parsed as an Envelope
    wire::Envelope envelope;
    int connection = 0;    // which connection it came on, counted from 1

    wire::Envelope::PayloadCase payloadCase() const { return envelope.payload_case(); }
    QString requestID() const { return QString::fromStdString(envelope.request_id()); }
    QString idempotencyKey() const { return QString::fromStdString(envelope.idempotency_key()); }
    quint64 clientSequence() const { return envelope.client_sequence(); }
};

// How one session connection ended, as the double saw it.
struct ClosedConnection {
    int connection = 0;
    bool closedByDouble = false; // the double closed or dropped it itself
    // The close code of the client's closing handshake; nothing when the client went away
    // without one (or the double ended the connection).
    std::optional<int> clientCloseCode;
};

// The WebSocket side of the loopback service double: serves the session upgrades that a
// LoopbackServiceDouble accepts at "/v1/session". It answers each client hello with a
// scripted server hello, records every frame a client sends, and pushes whatever a test
// asks for: events, raw bytes, text frames, oversized frames, a close with a chosen code or
// a dropped connection. Everything acts on the latest connection.
class SessionServiceDouble : public QObject {
    Q_OBJECT
public:
    // accountUIN goes into the default server hello.
    SessionServiceDouble(LoopbackServiceDouble& service, quint64 accountUIN);
    ~SessionServiceDouble() override;

    // A hello that a well-configured client accepts: the account, the service double's
    // authority and route, versions 1 to 1, frame 65536 and message 16384 bytes, heartbeat
    // 30 seconds and capabilities 1, 3, 4, 6, 9 and 10.
    static wire::ServerHello defaultServerHello(quint64 accountUIN);

    // The hello sent in answer to every client hello; change it before the client connects.
    wire::ServerHello& serverHello() { return m_serverHello; }
    // Answers a client hello carrying this session token with the scripted hello for this
    // account instead, as the real service knows each token's account.
    void setAccountForToken(const QString& token, quint64 accountUIN) { m_tokenAccounts.insert(token, accountUIN); }
    // When false, client hellos get no answer; the test pushes what it wants instead.
    void setAnswersHello(bool answers) { m_answersHello = answers; }
    // When true, each new connection falls silent once its hello is answered, as a hung
    // service or a connection that died half-open: the double reads nothing more from the
    // client (so not even a ping gets its pong) until wakeUp(); it still pushes what a test
    // asks for.
    void setFallsSilentAfterHello(bool silent) { m_fallsSilent = silent; }
    // The latest connection reads nothing more from the client, as a server that stopped
    // reading (after pushing a backlog, say): what the client writes piles up in the
    // network's buffers and then in the client, until wakeUp().
    void stopReading();
    // The latest connection reads again, and answers what waited meanwhile.
    void wakeUp();
    // Connections from now on take what the client sends through a slowed link, with a
    // receive buffer of this many bytes (0 leaves it as it is): a small one makes the
    // client's upload as slow as the link. std::nullopt: a fast link again.
    void setUploadLink(std::optional<SlowLink> link, int receiveBufferBytes = 0);

    // How a flooding server takes in what the client sends.
    enum class FloodReading {
        none,   // reads nothing
        slowly, // at a fixed rate far below what the pongs to its pings come to
        fully,  // everything, as it comes
    };
    // Sends 125-byte pings on the latest connection as fast as the network takes them,
    // until the connection ends, reading as given. Each ping obliges the client to a pong.
    void startPingFlood(FloodReading reading);
    qint64 pingsSent() const { return m_pingsSent; }

    // A directory search for this UIN is a test's probe, not a command: it is counted here
    // and never recorded. Sent after other commands on one connection, it arrives after them.
    static constexpr quint64 probeUIN = 149999999;
    int probesReceived() const { return m_probes; }

    // When false, received frames are only announced (envelopeReceived), not kept: a
    // benchmark receiving thousands of them measures the client, not the list growing.
    void setRecordsEnvelopes(bool records) { m_recordsEnvelopes = records; }
    // Every frame received, on every connection, in arrival order.
    const QList<RecordedEnvelope>& envelopes() const { return m_envelopes; }
    // Those of one payload case.
    QList<RecordedEnvelope> envelopes(wire::Envelope::PayloadCase payloadCase) const;
    // Frames other than client hellos and heartbeats: the commands a test usually looks at.
    QList<RecordedEnvelope> commands() const;

    int connectionCount() const { return m_connectionCount; }
    // The latest connection is open.
    bool isConnected() const;
    const QList<ClosedConnection>& closedConnections() const { return m_closed; }
    // How the latest connection ended; nothing while it is open or before any connection.
    std::optional<ClosedConnection> lastClosed() const;

    // Server to client, on the latest connection. Each envelope goes out exactly as given
    // (set protocol_version yourself, or use the event builders below).
    void push(const wire::Envelope& envelope);
    // All at once, as a server sends a backlog: whatever the client does not read yet
    // waits in the double's send buffer (pendingBytes()).
    void pushAll(const QList<wire::Envelope>& envelopes);
    // Bytes the latest connection has not yet been able to hand to the network: a client
    // that holds the double back keeps this above zero.
    qint64 pendingBytes() const;
    void sendBinary(const QByteArray& bytes);
    void sendText(const QString& text);
    // A closing handshake with this code.
    void closeConnection(QWebSocketProtocol::CloseCode code);
    // Drops the TCP connection without a closing handshake.
    void dropConnection();

    // Version-1 envelopes for common events.
    static wire::Envelope helloEvent(const wire::ServerHello& hello);
    static wire::Envelope presenceEvent(quint64 uin, wire::PresenceStatus status, const QString& eventID = {});
    static wire::Envelope messageEvent(const QString& messageID, quint64 senderUIN, quint64 recipientUIN,
                                       const QString& text);
    static wire::Envelope failureEvent(const QString& code, const QString& message);

signals:
    void envelopeReceived(const zav::test::RecordedEnvelope& envelope);

private:
    void attach(QWebSocket* socket);
    void receive(QWebSocket* socket, int connection, const QByteArray& frame);

    LoopbackServiceDouble& m_service;
    wire::ServerHello m_serverHello;
    QHash<QString, quint64> m_tokenAccounts;
    bool m_answersHello = true;
    bool m_fallsSilent = false;
    std::optional<SlowLink> m_uploadLink;
    QPointer<SocketReadGate> m_silence; // the latest connection's, once it has stopped reading
    qint64 m_pingsSent = 0;
    bool m_recordsEnvelopes = true;
    QList<RecordedEnvelope> m_envelopes;
    QList<ClosedConnection> m_closed;
    QPointer<QWebSocket> m_socket;
    int m_connectionCount = 0;
    int m_probes = 0;
    bool m_endingLatest = false;
};

} // namespace zav::test
