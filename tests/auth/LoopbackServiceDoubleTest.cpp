#include "tests/support/LoopbackServiceDouble.h"
#include "tests/support/RefusingPort.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QWebSocket>

namespace zav::test {
namespace {

// Waits on the event loop until the predicate holds or the deadline passes.
bool waitUntil(const std::function<bool()>& predicate, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    // The predicate is tested before events are processed, so a condition that already holds costs
    // no wait. A blocking wait here would also stop the server, which needs this same event loop
    // to answer.
    while (!predicate() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asking again lets a condition met during the last round of events count, even if the
    // deadline has passed by then.
    return predicate();
}

QUrl sessionURL(const LoopbackServiceDouble& service)
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/session").arg(service.port()));
}

struct Answer {
    // Remains 0 when no HTTP status arrived, because a missing attribute converts to 0. A timeout
    // therefore shows up as a wrong status.
    int status = 0;
    QByteArray cacheControl;
    QByteArray body;
};

Answer post(const LoopbackServiceDouble& service, const QString& target)
{
    QNetworkAccessManager manager;
    // The target is appended as text, so it may carry a query as well as a path.
    QNetworkRequest request(QUrl(service.baseURL().toString() + target));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The reply is also a child of the manager. Being declared later it is destroyed first and
    // detaches itself, so it is not deleted twice.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray("{}")));
    waitUntil([&] { return reply->isFinished(); });
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Cache-Control"),
            reply->readAll()};
}

TEST(LoopbackServiceDoubleTest, QueuedAnswersGoBeforeTheStandingOneAndOthersGet404)
{
    LoopbackServiceDouble service;
    // The standing answer is registered first to show that the queued ones still take precedence
    // over it.
    service.respond("/v2/auth/login", ScriptedResponse::json(200, QByteArray(R"({"n":0})")));
    service.respondOnce("/v2/auth/login", ScriptedResponse::json(201, QByteArray(R"({"n":1})")));
    service.respondOnce("/v2/auth/login", ScriptedResponse::json(202, QByteArray(R"({"n":2})")));

    // The query is not part of the path that scripts are matched on.
    const int statuses[] = {post(service, "/v2/auth/login?x=1").status, post(service, "/v2/auth/login").status,
                            post(service, "/v2/auth/login").status, post(service, "/v2/auth/login").status};
    // Braced initialisers run from left to right, so the posts happen in the written order: 201
    // and 202 use up the queue, then 200 repeats.
    EXPECT_EQ(QList<int>(std::begin(statuses), std::end(statuses)), (QList<int>{201, 202, 200, 200}));

    const Answer unscripted = post(service, "/v2/auth/other");
    EXPECT_EQ(unscripted.status, 404);
    EXPECT_EQ(unscripted.cacheControl, "no-store");
    EXPECT_EQ(QJsonDocument::fromJson(unscripted.body).object(),
              (QJsonObject{{"code", "not_found"}, {"message", "No such path."}}));

    // Requests are looked up by path without the query, yet the recorded path keeps it: the first
    // of the four still ends in "?x=1".
    ASSERT_EQ(service.requestsFor("/v2/auth/login").size(), 4);
    EXPECT_EQ(service.requestsFor("/v2/auth/login").first().path, "/v2/auth/login?x=1");
    // Four scripted posts plus the unscripted one, which is recorded although it got a 404.
    EXPECT_EQ(service.requests().size(), 5);

    service.clearScripts();
    // Clearing removes the standing answer too; otherwise this would be 200 again.
    EXPECT_EQ(post(service, "/v2/auth/login").status, 404);
}

TEST(LoopbackServiceDoubleTest, UpgradesTheSessionPathOnTheSamePort)
{
    LoopbackServiceDouble service;
    QList<QByteArray> received;
    // Connected before the client opens, so that neither the new connection nor its first frame
    // can be missed.
    QObject::connect(&service, &LoopbackServiceDouble::webSocketConnected, &service, [&](QWebSocket* socket) {
        // The socket pointer is captured by value because the outer parameter is gone by the time
        // a frame arrives.
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [&, socket](const QByteArray& frame) {
            received.append(frame);
            socket->sendBinaryMessage("pong:" + frame);
        });
    });

    QWebSocket client;
    QList<QByteArray> replies;
    QObject::connect(&client, &QWebSocket::binaryMessageReceived, &client,
                     [&](const QByteArray& frame) { replies.append(frame); });
    QNetworkRequest request(sessionURL(service));
    request.setRawHeader("X-Probe", "1");
    client.open(request);
    // Stops the test here, as a frame can only be sent on an open connection.
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.sendBinaryMessage("ping");
    ASSERT_TRUE(waitUntil([&] { return !replies.isEmpty(); }));

    EXPECT_EQ(received, QList<QByteArray>{"ping"});
    EXPECT_EQ(replies, QList<QByteArray>{"pong:ping"});
    ASSERT_EQ(service.upgradeRequests().size(), 1);
    EXPECT_EQ(service.upgradeRequests().first().path, "/v1/session");
    // The header was sent as "X-Probe"; the lookup ignores case, as HTTP header names do.
    EXPECT_EQ(service.upgradeRequests().first().header("x-probe"), "1");
    EXPECT_EQ(service.webSockets().size(), 1);
    // Handshakes are kept in upgradeRequests() and do not count as ordinary requests, so the later
    // HTTP post is the only entry in requests().
    EXPECT_TRUE(service.requests().isEmpty());

    // HTTP keeps working beside the open session.
    service.respondOnce("/v2/auth/login", ScriptedResponse::json(200, QJsonObject{{"ok", true}}));
    QNetworkAccessManager manager;
    QNetworkRequest post(QUrl(service.baseURL().toString() + "/v2/auth/login"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(manager.post(post, QByteArray("{}")));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->rawHeader("Cache-Control"), "no-store");
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().body, "{}");
}

TEST(LoopbackServiceDoubleTest, RefusesOtherUpgradesAndScriptedRefusals)
{
    LoopbackServiceDouble service;
    // Each call uses a new client, so an earlier failure cannot affect a later attempt. A timeout
    // returns false, because refusal needs a reported error and not just a missing connection.
    const auto refusedAt = [&](const QUrl& url) {
        QWebSocket client;
        bool failed = false;
        // QWebSocket has both a getter and a signal called error; qOverload picks the signal.
        QObject::connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &client,
                         [&] { failed = true; });
        client.open(url);
        waitUntil([&] { return failed || client.state() == QAbstractSocket::ConnectedState; });
        return failed && client.state() != QAbstractSocket::ConnectedState;
    };
    EXPECT_TRUE(refusedAt(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/other").arg(service.port()))));

    service.setUpgradeRefusal(ScriptedResponse::errorFlat(401, "unauthorized", "No."));
    EXPECT_TRUE(refusedAt(sessionURL(service)));
    // An empty optional lifts the refusal, after which the same URL connects.
    service.setUpgradeRefusal(std::nullopt);
    EXPECT_FALSE(refusedAt(sessionURL(service)));

    // Refused handshakes are recorded as well: the other path, the scripted refusal and the
    // accepted one make three.
    EXPECT_EQ(service.upgradeRequests().size(), 3);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST(RefusingPortTest, RefusesConnectionsAndNoServerCanTakeThePortWhileHeld)
{
    const RefusingPort held;
    // Port 0 would ask the system to choose a free port in listen() below, so the rest would prove
    // nothing.
    ASSERT_NE(held.port(), 0);

    // No server started meanwhile, here or in another test program, can listen there, so
    // a request sent to the port never reaches someone else's double.
    QTcpServer intruder;
    EXPECT_FALSE(intruder.listen(QHostAddress::LocalHost, held.port()));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, held.port());
    EXPECT_FALSE(client.waitForConnected(5000));
    // The exact error separates an active refusal from a timeout, which would also make
    // waitForConnected return false.
    EXPECT_EQ(client.error(), QAbstractSocket::ConnectionRefusedError);
}

} // namespace
} // namespace zav::test
