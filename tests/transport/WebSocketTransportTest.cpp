#include "infrastructure/transport/EndpointPolicyError.h"
#include "infrastructure/transport/WebSocketTransport.h"

#include "infrastructure/transport/SocketDelivery.h"
#include "infrastructure/transport/SocketReadGate.h"
#include "tests/support/RefusingPort.h"
#include "tests/transport/LoopbackCertificate.h"
#include "tests/transport/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace zav {
namespace {

using namespace std::chrono_literals;
using test::Outcome;
using test::processEventsFor;
using test::processEventsUntil;
using test::receiveInto;
using test::ScriptedHttpServer;
using test::sendInto;
using test::TestWebSocketServer;

constexpr qint64 limit = 65536;

QByteArray bytes(qint64 size, char fill = 'x')
{
    return QByteArray(static_cast<qsizetype>(size), fill);
}

// Sends frame and waits for the send to finish.
Outcome sendNow(WebSocketTransport& transport, const QByteArray& frame)
{
    Outcome outcome;
    sendInto(&transport, frame, &outcome);
    processEventsUntil([&] { return outcome.done; });
    return outcome;
}

QCoro::Task<void> sendAllInto(WebSocketTransport* transport, QList<QByteArray> frames, Outcome* outcome)
{
    try {
        co_await transport->send(std::move(frames));
    } catch (const WebSocketTransportError& error) {
        outcome->transportError = error;
    } catch (const WebSocketConnectionError& error) {
        outcome->connectionError = error;
    }
    outcome->done = true;
}

// Sends the frames together and waits for the send to finish.
Outcome sendAllNow(WebSocketTransport& transport, QList<QByteArray> frames)
{
    Outcome outcome;
    sendAllInto(&transport, std::move(frames), &outcome);
    processEventsUntil([&] { return outcome.done; });
    return outcome;
}

Outcome receiveNow(WebSocketTransport& transport)
{
    Outcome outcome;
    receiveInto(&transport, &outcome);
    processEventsUntil([&] { return outcome.done; });
    return outcome;
}

TEST(WebSocketTransportTest, ConstructionValidatesTheSessionURL)
{
    using Case = EndpointPolicyError::Case;
    const struct {
        const char* url;
        std::optional<Case> error;
    } cases[] = {
        {"wss://service.example/v1/session", std::nullopt},
        {"ws://localhost:8080/v1/session", std::nullopt},
        {"ws://[::1]:8080/v1/session", std::nullopt},
        {"ws://service.example/v1/session", Case::insecureNonLoopback},
        {"ws://127.0.0.2/v1/session", Case::insecureNonLoopback},
        {"wss://service.example/v2/session", Case::malformedURL},
        {"wss://service.example/v1/session/", Case::malformedURL},
        {"wss://user:pw@service.example/v1/session", Case::credentialsNotAllowed},
        {"wss://service.example/v1/session?x=1", Case::queryOrFragmentNotAllowed},
        {"https://service.example/v1/session", Case::unsupportedScheme},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url), QUrl::StrictMode);
        try {
            WebSocketTransport transport(url, limit);
            EXPECT_FALSE(c.error.has_value());
            EXPECT_EQ(transport.url(), url);
            EXPECT_EQ(transport.maximumFrameBytes(), limit);
            EXPECT_FALSE(transport.isConnected());
        } catch (const EndpointPolicyError& error) {
            ASSERT_TRUE(c.error.has_value()) << error.what();
            EXPECT_EQ(error.kind(), *c.error);
        }
    }
}

TEST(WebSocketTransportTest, SendAndReceiveNeedAConnection)
{
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    const auto notConnected = WebSocketTransportError::notConnected();

    EXPECT_EQ(sendNow(transport, "a").transportError, notConnected);
    EXPECT_EQ(receiveNow(transport).transportError, notConnected);

    transport.connect();
    EXPECT_TRUE(transport.isConnected());
    transport.close(1000);
    transport.close(1000); // harmless twice
    EXPECT_FALSE(transport.isConnected());
    EXPECT_EQ(sendNow(transport, "a").transportError, notConnected);
    EXPECT_EQ(receiveNow(transport).transportError, notConnected);
}

TEST(WebSocketTransportTest, BinaryFramesTravelWholeInBothDirections)
{
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    transport.connect();
    transport.connect(); // a second connect opens nothing more

    // Sent before the handshake finishes: held until the connection is open.
    const QList<QByteArray> frames = {QByteArray("\x00\x01\xff", 3), QByteArray(), bytes(limit, 'm')};
    for (const QByteArray& frame : frames) {
        const Outcome sent = sendNow(transport, frame);
        EXPECT_EQ(sent.data, frame);
        EXPECT_FALSE(sent.transportError || sent.connectionError);
    }
    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return peer->binary.size() == frames.size(); }));
    EXPECT_EQ(peer->binary, frames);
    EXPECT_TRUE(peer->text.isEmpty());
    EXPECT_EQ(server.peers().size(), 1u);

    for (const QByteArray& frame : frames)
        peer->socket->sendBinaryMessage(frame);
    for (const QByteArray& frame : frames) {
        const Outcome received = receiveNow(transport);
        EXPECT_EQ(received.data, frame);
    }
}

// What waits in the peer's socket: over TLS, its encrypted bytes too.
// A loopback server speaking WebSocket over plain TCP or, with a certificate of its own,
// over TLS.
struct LoopbackServer {
    explicit LoopbackServer(bool overTLS)
        : certificate(overTLS ? std::make_unique<test::LoopbackCertificate>() : nullptr),
          server(certificate ? std::optional(certificate->serverConfiguration()) : std::nullopt)
    {
    }
    std::unique_ptr<test::LoopbackCertificate> certificate;
    TestWebSocketServer server;
};

qint64 waitingOn(const TestWebSocketServer::Peer& peer)
{
    return bytesWaitingIn(*peer.tcp);
}

// A caller that stops taking frames holds the peer back rather than letting them pile up:
// the transport stops reading, and what the peer sends waits on its side until the caller
// takes frames again. Nothing is lost or reordered. The gate works a level below the
// WebSocket, so it must hold over TLS as well.
TEST(WebSocketTransportTest, ACallerThatStopsReceivingHoldsThePeerBack)
{
    for (const bool overTLS : {false, true}) {
        SCOPED_TRACE(overTLS ? "wss" : "ws");
        LoopbackServer loopback(overTLS);
        TestWebSocketServer& server = loopback.server;
        WebSocketTransport transport(server.url(), limit);
        transport.connect();
        TestWebSocketServer::Peer* peer = server.waitForPeer();
        ASSERT_NE(peer, nullptr);

        // Far more than the read-ahead and the network's own buffers hold.
        constexpr int count = 2000;
        const auto frame = [](int n) { return QByteArray::number(n).leftJustified(10000, '.'); };
        for (int n = 0; n < count; ++n)
            peer->socket->sendBinaryMessage(frame(n));
        ASSERT_TRUE(processEventsUntil([&] { return transport.isHoldingPeerBack(); }));
        processEventsFor(200);
        EXPECT_TRUE(transport.isHoldingPeerBack());
        EXPECT_GT(waitingOn(*peer), 0);

        for (int n = 0; n < count; ++n)
            ASSERT_EQ(receiveNow(transport).data, frame(n)) << n;
        EXPECT_FALSE(transport.isHoldingPeerBack());
        EXPECT_EQ(waitingOn(*peer), 0);
        EXPECT_TRUE(sendNow(transport, "still open").data.has_value());
    }
}

// Should the socket library ever build its connection otherwise, the gate can hold nothing
// back; that is said on standard error, once however often it happens.
TEST(WebSocketTransportTest, AReadGateThatFindsNoConnectionSaysSoOnce)
{
    static QStringList warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings.append(text);
        });
    QWebSocket unopened;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SocketReadGate gate(SocketReadGate::tcpSocketOf(&unopened));
        gate.close();
        gate.open();
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.first().contains("not held back")) << warnings.first().toStdString();
}

// A connection whose peer has received its first frame.
struct OpenConnection {
    TestWebSocketServer server;
    WebSocketTransport transport{server.url(), limit};
    TestWebSocketServer::Peer* peer = nullptr;

    // False when the connection could not be opened.
    bool open()
    {
        transport.connect();
        if (!sendNow(transport, "open").data)
            return false;
        peer = server.waitForPeer();
        return peer != nullptr && processEventsUntil([&] { return peer->binary.size() == 1; });
    }

    // The peer stops reading until the gate opens: what the client sends piles up in the
    // network, then in the client.
    SocketReadGate& stopPeerReading()
    {
        peerReading = std::make_unique<SocketReadGate>(peer->tcp);
        peerReading->close();
        return *peerReading;
    }

    std::unique_ptr<SocketReadGate> peerReading;
};

// A peer that takes nothing cannot make the client hold what it writes without end: once
// more than the limit waits, the connection fails, and the close goes out behind what
// waits, where a peer that reads again finds it after every frame written before.
TEST(WebSocketTransportTest, APeerThatTakesNothingIsClosedOnceTooMuchWaitsToBeWritten)
{
    OpenConnection connection;
    ASSERT_TRUE(connection.open());
    WebSocketTransport& transport = connection.transport;
    TestWebSocketServer::Peer* peer = connection.peer;
    SocketReadGate& peerReading = connection.stopPeerReading();

    int posted = 0;
    std::optional<WebSocketConnectionError> refusal;
    // Far more than the network's buffers and the limit together hold.
    while (!refusal && posted < 2000) {
        try {
            transport.post(bytes(limit, char('a' + posted % 26)));
            ++posted;
        } catch (const WebSocketConnectionError& error) {
            refusal = error;
        }
        processEventsFor(1);
    }
    ASSERT_TRUE(refusal.has_value()) << posted << " frames posted";
    EXPECT_EQ(refusal->kind(), WebSocketConnectionError::Case::backlogExceeded);
    EXPECT_GT(qint64(posted) * limit, WebSocketTransport::maximumUnsentBytes);
    const Outcome received = receiveNow(transport);
    ASSERT_TRUE(received.connectionError.has_value());
    EXPECT_EQ(received.connectionError->kind(), WebSocketConnectionError::Case::backlogExceeded);

    peerReading.open();
    ASSERT_TRUE(processEventsUntil([&] { return peer->disconnected; }, 15000));
    EXPECT_EQ(peer->closeCode, 1008);
    ASSERT_EQ(peer->binary.size(), posted + 1);
    EXPECT_EQ(peer->binary.last(), bytes(limit, char('a' + (posted - 1) % 26)));
}

// A peer that pings without end and reads nothing ends the connection on its backlog; once
// its owner closes it, nothing more can get through to such a peer, so the connection is
// dropped at once rather than held open for the closing grace, over TLS as over plain TCP.
// (A TLS socket still counts as connected while its close waits behind what the peer does
// not take.)
TEST(WebSocketTransportTest, AConnectionEndedByItsBacklogIsDroppedAtOnceWhenClosed)
{
    for (const bool overTLS : {false, true}) {
        SCOPED_TRACE(overTLS ? "wss" : "ws");
        LoopbackServer loopback(overTLS);
        TestWebSocketServer& server = loopback.server;
        WebSocketTransport transport(server.url(), limit);
        transport.connect();
        TestWebSocketServer::Peer* peer = server.waitForPeer();
        ASSERT_NE(peer, nullptr);
        SocketReadGate peerReading(peer->tcp);
        peerReading.close();
        QTimer flood;
        QObject::connect(&flood, &QTimer::timeout, [&] {
            static const QByteArray payload(125, 'p');
            while (!peer->disconnected && waitingOn(*peer) < 64 * 1024)
                peer->socket->ping(payload);
        });
        flood.start(0);

        const Outcome received = receiveNow(transport);
        ASSERT_TRUE(received.connectionError.has_value());
        EXPECT_EQ(received.connectionError->kind(), WebSocketConnectionError::Case::backlogExceeded);
        transport.close(1001);
        // Far sooner than the grace that a close which could still get through is given.
        EXPECT_TRUE(processEventsUntil([&] { return peer->disconnected; }, 5000));
        flood.stop();
    }
}

// Posts frames until the peer, which has stopped reading, has no room left and the client
// holds some of them itself; returns how many were posted.
int fillUntilThePeerHasNoRoom(WebSocketTransport& transport)
{
    int posted = 0;
    for (int extra = 0; posted < 2000 && extra < 8; ++posted) {
        transport.post(bytes(limit, char('a' + posted % 26)));
        processEventsFor(1);
        extra += transport.delivery().peerFull.value_or(false);
    }
    return posted;
}

// What the operating system tells of the path: whether the peer has room, none once it
// stops reading and its buffers are full, and a retransmission timeout from the round trip,
// never below the system's floor.
TEST(WebSocketTransportTest, DeliveryTellsThePeersRoomAndTheRetransmissionTimeout)
{
    OpenConnection connection;
    ASSERT_TRUE(connection.open());
    WebSocketTransport& transport = connection.transport;
    const SocketDelivery reading = transport.delivery();
    EXPECT_EQ(reading.peerFull, false);
    EXPECT_GE(reading.retransmissionTimeout, 200ms);
    EXPECT_LT(reading.retransmissionTimeout, 1s);

    connection.stopPeerReading();
    fillUntilThePeerHasNoRoom(transport);
    EXPECT_EQ(transport.delivery().peerFull, true);
    EXPECT_GT(transport.delivery().outstanding, 0);
}

// A connection given up as dead is reset: the peer learns of it at once, even while it does
// not read, and nothing that still waited to be sent, in the client or in its operating
// system, reaches the peer afterwards. Closed in the ordinary way, it delivers everything,
// then its close.
TEST(WebSocketTransportTest, AConnectionGivenUpSendsNothingMoreAClosedOneSendsEverything)
{
    for (const bool givenUp : {true, false}) {
        SCOPED_TRACE(givenUp ? "given up" : "closed");
        OpenConnection connection;
        ASSERT_TRUE(connection.open());
        WebSocketTransport& transport = connection.transport;
        TestWebSocketServer::Peer* peer = connection.peer;
        SocketReadGate& peerReading = connection.stopPeerReading();
        const int posted = fillUntilThePeerHasNoRoom(transport);

        if (givenUp) {
            transport.reset();
            EXPECT_TRUE(processEventsUntil([&] { return peer->isClosedInTheSystem(); }, 5000));
        } else {
            transport.close(1000);
        }
        peerReading.open();
        ASSERT_TRUE(processEventsUntil([&] { return peer->disconnected; }, 15000));
        if (givenUp) {
            EXPECT_LT(peer->binary.size(), posted + 1);
        } else {
            EXPECT_EQ(peer->binary.size(), posted + 1);
            EXPECT_EQ(peer->closeCode, 1000);
        }
    }
}

// What shows that the peer is alive: each frame it sends, and its answer to a ping.
TEST(WebSocketTransportTest, FramesAndPongsCountAsHeard)
{
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    transport.ping(); // before the connection is open: nothing to ping
    transport.connect();
    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(sendNow(transport, "open").data.has_value());
    EXPECT_EQ(transport.framesHeard(), 0u);

    transport.ping();
    ASSERT_TRUE(processEventsUntil([&] { return transport.framesHeard() == 1; }));
    peer->socket->sendBinaryMessage("a");
    peer->socket->sendTextMessage(QStringLiteral("b"));
    ASSERT_TRUE(processEventsUntil([&] { return transport.framesHeard() == 3; }));
}

// Frames handed over together, as the acknowledgements of messages stored together are,
// stay frames of their own, in order, and leave in one write: one segment on loopback.
TEST(WebSocketTransportTest, FramesSentTogetherLeaveInOneWriteEachAFrameOfItsOwn)
{
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    transport.connect();
    ASSERT_EQ(sendNow(transport, "open").data, QByteArray("open"));
    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return peer->binary.size() == 1; }));
    const quint32 segmentsBefore = peer->segmentsReceived();
    ASSERT_GT(segmentsBefore, 0u);

    const QList<QByteArray> frames = {QByteArray("one"), QByteArray(), bytes(300, 't')};
    const Outcome sent = sendAllNow(transport, frames);
    EXPECT_FALSE(sent.transportError || sent.connectionError);
    ASSERT_TRUE(processEventsUntil([&] { return peer->binary.size() == 1 + frames.size(); }));
    EXPECT_EQ(peer->binary.mid(1), frames);
    EXPECT_EQ(peer->segmentsReceived() - segmentsBefore, 1u);

    // One over the limit: none of them is sent.
    const Outcome refused = sendAllNow(transport, {QByteArray("fine"), bytes(limit + 1)});
    EXPECT_EQ(refused.transportError, WebSocketTransportError::frameTooLarge(limit + 1, limit));
    ASSERT_EQ(sendNow(transport, "after").data, QByteArray("after"));
    ASSERT_TRUE(processEventsUntil([&] { return peer->binary.size() == 2 + frames.size(); }));
    EXPECT_EQ(peer->binary.last(), QByteArray("after"));
}

TEST(WebSocketTransportTest, OversizedOutgoingFrameIsRefusedAndNotSent)
{
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    transport.connect();

    EXPECT_EQ(sendNow(transport, bytes(limit + 1)).transportError,
              WebSocketTransportError::frameTooLarge(limit + 1, limit));
    EXPECT_TRUE(sendNow(transport, "after").data.has_value());

    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !peer->binary.isEmpty(); }));
    processEventsFor(50);
    EXPECT_EQ(peer->binary, QList<QByteArray>{"after"});
}

TEST(WebSocketTransportTest, OversizedOrTextIncomingMessagesAreRefusedAndTheConnectionStays)
{
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    transport.connect();
    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);

    const struct {
        const char* name;
        std::function<void(QWebSocket*)> sendBadMessage;
        WebSocketTransportError expected;
    } cases[] = {
        {"one byte over", [](QWebSocket* s) { s->sendBinaryMessage(bytes(limit + 1)); },
         WebSocketTransportError::frameTooLarge(limit + 1, limit)},
        {"far over", [](QWebSocket* s) { s->sendBinaryMessage(bytes(300000)); },
         WebSocketTransportError::frameTooLarge(300000, limit)},
        {"short text", [](QWebSocket* s) { s->sendTextMessage(QStringLiteral("hello")); },
         WebSocketTransportError::textFrameRejected()},
        {"empty text", [](QWebSocket* s) { s->sendTextMessage(QString()); },
         WebSocketTransportError::textFrameRejected()},
        {"text over the limit", [](QWebSocket* s) { s->sendTextMessage(QString(limit + 10, QLatin1Char('t'))); },
         WebSocketTransportError::textFrameRejected()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.sendBadMessage(peer->socket);
        peer->socket->sendBinaryMessage("next");
        EXPECT_EQ(receiveNow(transport).transportError, c.expected);
        EXPECT_EQ(receiveNow(transport).data, QByteArray("next"));
    }
    EXPECT_FALSE(peer->disconnected);
    EXPECT_TRUE(sendNow(transport, "still open").data.has_value());
}

TEST(WebSocketTransportTest, AMessageFarBeyondAnySensibleSizeEndsTheConnection)
{
    // Refusing a message means reading it first; past a generous bound the socket library
    // drops the connection (1009) instead of buffering whatever a peer sends.
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    transport.connect();
    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    peer->socket->sendBinaryMessage(bytes(64 * limit));

    const Outcome received = receiveNow(transport);
    ASSERT_TRUE(received.connectionError.has_value());
    EXPECT_EQ(received.connectionError->kind(), WebSocketConnectionError::Case::connectionLost);
    EXPECT_EQ(received.connectionError->closeCode(), 1009);
}

TEST(WebSocketTransportTest, AWaitingReceiveBlocksNeitherSendNorClose)
{
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    transport.connect();

    Outcome first;
    receiveInto(&transport, &first);
    Outcome second;
    receiveInto(&transport, &second);
    EXPECT_TRUE(second.logicError); // one receive at a time

    EXPECT_TRUE(sendNow(transport, "ping").data.has_value());
    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !peer->binary.isEmpty(); }));
    EXPECT_FALSE(first.done);
    peer->socket->sendBinaryMessage("pong");
    ASSERT_TRUE(processEventsUntil([&] { return first.done; }));
    EXPECT_EQ(first.data, QByteArray("pong"));

    Outcome pending;
    receiveInto(&transport, &pending);
    processEventsFor(20);
    EXPECT_FALSE(pending.done);
    transport.close(1000);
    ASSERT_TRUE(processEventsUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.connectionError.has_value());
    EXPECT_EQ(pending.connectionError->kind(), WebSocketConnectionError::Case::cancelled);
}

TEST(WebSocketTransportTest, CloseSendsTheGivenCode)
{
    for (const int code : {1000, 1001, 4001}) {
        SCOPED_TRACE(code);
        TestWebSocketServer server;
        WebSocketTransport transport(server.url(), limit);
        transport.connect();
        ASSERT_TRUE(sendNow(transport, "hello").data.has_value());
        TestWebSocketServer::Peer* peer = server.waitForPeer();
        ASSERT_NE(peer, nullptr);

        transport.close(code);
        ASSERT_TRUE(processEventsUntil([&] { return peer->disconnected; }));
        EXPECT_EQ(peer->closeCode, code);
    }
}

TEST(WebSocketTransportTest, DestroyingAnOpenTransportSaysGoingAway)
{
    TestWebSocketServer server;
    auto transport = std::make_unique<WebSocketTransport>(server.url(), limit);
    transport->connect();
    ASSERT_TRUE(sendNow(*transport, "hello").data.has_value());
    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);
    transport.reset();
    ASSERT_TRUE(processEventsUntil([&] { return peer->disconnected; }));
    EXPECT_EQ(peer->closeCode, 1001);
}

TEST(WebSocketTransportTest, PeerCloseIsReportedAfterTheMessagesBeforeIt)
{
    TestWebSocketServer server;
    WebSocketTransport transport(server.url(), limit);
    transport.connect();
    ASSERT_TRUE(sendNow(transport, "hello").data.has_value());
    TestWebSocketServer::Peer* peer = server.waitForPeer();
    ASSERT_NE(peer, nullptr);

    peer->socket->sendBinaryMessage("last words");
    peer->socket->close(static_cast<QWebSocketProtocol::CloseCode>(4000), QStringLiteral("bye"));
    processEventsFor(50); // let the close arrive before anything is received

    EXPECT_EQ(receiveNow(transport).data, QByteArray("last words"));
    for (const Outcome& outcome : {receiveNow(transport), sendNow(transport, "late")}) {
        ASSERT_TRUE(outcome.connectionError.has_value());
        EXPECT_EQ(outcome.connectionError->kind(), WebSocketConnectionError::Case::connectionLost);
        EXPECT_EQ(outcome.connectionError->closeCode(), 4000);
    }
    EXPECT_TRUE(transport.isConnected()); // only close() lets go of it
}

TEST(WebSocketTransportTest, RedirectIsNotFollowed)
{
    TestWebSocketServer target;
    const QByteArray redirect = "HTTP/1.1 301 Moved Permanently\r\nLocation: " + target.url().toEncoded() +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ScriptedHttpServer redirector(redirect);
    WebSocketTransport transport(redirector.url(), limit);
    transport.connect();

    const Outcome received = receiveNow(transport);
    ASSERT_TRUE(received.done);
    ASSERT_TRUE(received.connectionError.has_value());
    EXPECT_EQ(received.connectionError->kind(), WebSocketConnectionError::Case::connectionFailed);
    EXPECT_TRUE(redirector.request().startsWith("GET /v1/session HTTP/1.1\r\n")) << redirector.request().constData();
    processEventsFor(100);
    EXPECT_TRUE(target.peers().empty());
    EXPECT_EQ(redirector.connections(), 1);
}

TEST(WebSocketTransportTest, NothingListeningFailsTheNextOperation)
{
    const test::RefusingPort nothingListening;
    WebSocketTransport transport(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/session").arg(nothingListening.port())), limit);
    transport.connect();
    const Outcome sent = sendNow(transport, "hello");
    ASSERT_TRUE(sent.connectionError.has_value());
    EXPECT_EQ(sent.connectionError->kind(), WebSocketConnectionError::Case::connectionFailed);
    EXPECT_EQ(sent.connectionError->socketError(), QAbstractSocket::ConnectionRefusedError);
}

TEST(WebSocketTransportTest, OpeningTimesOutAfterFifteenSeconds)
{
    ScriptedHttpServer silent{QByteArray()};
    async::VirtualClock clock;
    WebSocketTransportOptions options;
    options.clock = &clock;
    WebSocketTransport transport(silent.url(), limit, options);
    transport.connect();

    Outcome received;
    receiveInto(&transport, &received);
    Outcome sent;
    sendInto(&transport, "hello", &sent);
    ASSERT_TRUE(processEventsUntil([&] { return silent.connections() == 1; }));
    clock.advance(15s - 1ms);
    processEventsFor(50);
    EXPECT_FALSE(received.done);
    EXPECT_FALSE(sent.done);

    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return received.done && sent.done; }));
    for (const Outcome& outcome : {received, sent}) {
        ASSERT_TRUE(outcome.connectionError.has_value());
        EXPECT_EQ(outcome.connectionError->kind(), WebSocketConnectionError::Case::timedOut);
    }
}

TEST(WebSocketTransportTest, OpeningTimeoutRunsOnTheRealClock)
{
    ScriptedHttpServer silent{QByteArray()};
    WebSocketTransportOptions options;
    options.openingTimeout = 150ms;
    WebSocketTransport transport(silent.url(), limit, options);
    const auto start = std::chrono::steady_clock::now(); // the timer starts inside connect()
    transport.connect();
    const Outcome received = receiveNow(transport);
    ASSERT_TRUE(received.connectionError.has_value());
    EXPECT_EQ(received.connectionError->kind(), WebSocketConnectionError::Case::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST(WebSocketTransportTest, AnOpenConnectionIsNotCutByTheOpeningTimeoutButByItsLifetime)
{
    TestWebSocketServer server;
    async::VirtualClock clock;
    WebSocketTransportOptions options;
    options.clock = &clock;
    WebSocketTransport transport(server.url(), limit, options);
    transport.connect();
    ASSERT_TRUE(sendNow(transport, "hello").data.has_value());

    clock.advance(24h * 7 - 1s);
    EXPECT_TRUE(sendNow(transport, "still here").data.has_value());
    clock.advance(1s);
    const Outcome late = sendNow(transport, "too late");
    ASSERT_TRUE(late.connectionError.has_value());
    EXPECT_EQ(late.connectionError->kind(), WebSocketConnectionError::Case::timedOut);
}

TEST(WebSocketTransportTest, ErrorsDescribeThemselves)
{
    EXPECT_STREQ(WebSocketTransportError::frameTooLarge(65537, 65536).what(),
                 "WebSocketTransportError.frameTooLarge(actual: 65537, maximum: 65536)");
    EXPECT_STREQ(WebSocketTransportError::textFrameRejected().what(), "WebSocketTransportError.textFrameRejected");
    EXPECT_NE(WebSocketTransportError::frameTooLarge(2, 1), WebSocketTransportError::frameTooLarge(3, 1));
    EXPECT_STREQ(WebSocketConnectionError::connectionLost(QAbstractSocket::UnknownSocketError, 4000, "bye").what(),
                 "WebSocketConnectionError.connectionLost(closeCode: 4000): bye");
}

} // namespace
} // namespace zav

