/*
 * Drives a session controller against a loopback server double and checks what reaches the wire,
 * what reaches the event stream and how a session ends. The double records the envelopes it
 * receives and keeps the hello it will answer with, so tests edit that hello before connecting.
 * Timeouts and heartbeats run on a clock the tests advance by hand, while socket traffic needs the
 * real event loop; hence the pattern of waiting for a timer to be armed, advancing the clock, then
 * processing events. Loops reuse one server across rows, so envelope counts are compared with a
 * count taken beforehand.
 */
#include "tests/session/SessionTestSupport.h"

#include "protocol/codec/ProtocolCodec.h"

#include <QDateTime>

#include <chrono>
#include <cstdlib>
#include <set>

namespace zav::test {
namespace {

using namespace std::chrono_literals;
using Case = SessionValidationError::Case;

// ---- construction ----

TEST(SessionControllerConstruction, ChecksTheUINBeforeTheToken)
{
    LoopbackServiceDouble service;
    struct Row {
        quint64 uin;
        QString token;
        std::string expected;
    };
    // The accepted range runs from 100000 to 150000000 inclusive, so 99999 and 150000001 lie one
    // step outside it. The third row has both faults and must report the UIN, which fixes the
    // order of the two checks.
    const Row rows[] = {
        {99999, QStringLiteral("t"), sessionError(Case::invalidExpectedUIN)},
        {150000001, QStringLiteral("t"), sessionError(Case::invalidExpectedUIN)},
        {99999, QString(), sessionError(Case::invalidExpectedUIN)},
        {100000, QString(), sessionError(Case::emptySessionToken)},
        {100000, QStringLiteral("t"), ""},
        {150000000, QStringLiteral("t"), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uin);
        // Stays null when construction succeeds. The last two rows expect an empty string and so
        // rely on failureName giving one for a null pointer.
        std::exception_ptr failure;
        try {
            SessionController controller(SessionConfiguration{service.endpoints(), row.uin, row.token,
                                                              QStringLiteral("1.0"), AppleClientPlatform::macos});
            EXPECT_FALSE(controller.isConnected());
            // Nothing has been sent yet, so no sequence number is spent, and the limits are the
            // client's own until a server hello lowers them.
            EXPECT_EQ(controller.clientSequence(), 0u);
            EXPECT_EQ(controller.effectiveMaximumFrameBytes(), 65536);
            EXPECT_EQ(controller.effectiveMaximumMessageBytes(), 16384);
        } catch (...) {
            failure = std::current_exception();
        }
        EXPECT_EQ(failureName(failure), row.expected);
    }
}

TEST(SessionControllerConstruction, ConfigurationsCompareFieldByField)
{
    LoopbackServiceDouble service;
    const SessionConfiguration base{service.endpoints(), 100001, QStringLiteral("tok"), QStringLiteral("1.0"),
                                    AppleClientPlatform::macos};
    SessionConfiguration same = base;
    // Assigning an equal text keeps the two configurations equal, since the comparison goes by
    // content.
    same.clientVersion = QStringLiteral("1.0");
    EXPECT_EQ(base, same);

    SessionConfiguration otherToken = base;
    otherToken.sessionToken = QStringLiteral("tok2");
    SessionConfiguration otherPlatform = base;
    otherPlatform.platform = AppleClientPlatform::ios;
    // The base URL and authority are carried over and the route alone differs, so the inequality
    // below has to come from inside the nested endpoints.
    SessionConfiguration otherRoute{
        EndpointConfiguration(service.baseURL(), base.endpoints.authorityServerID(), QStringLiteral("other-route")),
        100001, QStringLiteral("tok"), QStringLiteral("1.0"), AppleClientPlatform::macos};
    EXPECT_FALSE(base == otherToken);
    EXPECT_FALSE(base == otherPlatform);
    EXPECT_FALSE(base == otherRoute);
}

// ---- the client hello ----

using SessionHelloTest = SessionFixture;

TEST_F(SessionHelloTest, ClientHelloCarriesExactlyTheConfiguredFields)
{
    struct Row {
        AppleClientPlatform platform;
        const char* clientName;
        std::set<int> capabilities;
    };
    // The iOS row adds capability 5 to the set that the other two platforms share.
    const Row rows[] = {
        {AppleClientPlatform::linux_, "Murvale for Linux", {1, 3, 4, 6, 9, 10}},
        {AppleClientPlatform::macos, "Murvale for macOS", {1, 3, 4, 6, 9, 10}},
        {AppleClientPlatform::ios, "Murvale for iOS", {1, 3, 4, 5, 6, 9, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clientName);
        // With no answer from the server the session stays at its opening step, so the last
        // recorded envelope is the hello under test.
        server.setAnswersHello(false);
        // The server keeps envelopes from earlier rows. In the second row one hello is already
        // recorded, so the wait has to be for two.
        const qsizetype before = server.envelopes().size();
        SessionController& session = make(row.platform);
        ASSERT_EQ(failureName(run(session.connect())), "");
        // connect() can complete before the server has read the hello, so the record is awaited
        // before it is inspected.
        ASSERT_TRUE(waitForEnvelopes(before + 1));

        const RecordedEnvelope& sent = server.envelopes().last();
        ASSERT_TRUE(sent.parsed);
        EXPECT_EQ(sent.envelope.protocol_version(), 1u);
        EXPECT_TRUE(isLowercaseUuid(sent.requestID())) << sent.requestID().toStdString();
        EXPECT_EQ(sent.idempotencyKey(), QString());
        EXPECT_EQ(sent.envelope.event_id(), "");
        // Numbering belongs to the controller: each row builds a new one, and its hello takes
        // number 1 again.
        EXPECT_EQ(sent.clientSequence(), 1u);
        ASSERT_EQ(sent.payloadCase(), wire::Envelope::kClientHello);

        const wire::ClientHello& hello = sent.envelope.client_hello();
        EXPECT_EQ(hello.session_token(), "token-9f3c-secret");
        EXPECT_EQ(hello.client_name(), row.clientName);
        EXPECT_EQ(hello.client_version(), "2.4.1");
        EXPECT_EQ(static_cast<int>(hello.client_platform()), rawValue(row.platform));
        EXPECT_EQ(QString::fromStdString(hello.authority_server_id()), service.endpoints().authorityServerID());
        EXPECT_EQ(QString::fromStdString(hello.route_id()), service.endpoints().routeID());
        // The set comparison ignores order but would also hide a repeated entry. The size check on
        // the next line catches that: a list 1, 3, 3 gives the set {1, 3} but has size 3.
        EXPECT_EQ(std::set<int>(hello.capabilities().begin(), hello.capabilities().end()), row.capabilities);
        EXPECT_EQ(hello.capabilities_size(), static_cast<int>(row.capabilities.size()));
        EXPECT_EQ(hello.minimum_protocol_version(), 1u);
        EXPECT_EQ(hello.maximum_protocol_version(), 1u);
        EXPECT_EQ(hello.resume_after_event_id(), "");
        EXPECT_EQ(hello.required_capabilities_size(), 0);

        session.disconnect();
    }
}

TEST_F(SessionHelloTest, SecondConnectSendsNoSecondHello)
{
    SessionController& session = online();
    EXPECT_EQ(failureName(run(session.connect())), "");
    // A second hello or connection that should not happen cannot be waited for, so the loop runs
    // for a while to give a stray one time to arrive.
    processEventsFor(50);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.envelopes(wire::Envelope::kClientHello).size(), 1);
    EXPECT_EQ(session.clientSequence(), 1u);
}

TEST_F(SessionHelloTest, UnreachableServiceFailsConnectAndKeepsTheTransportUntilDisconnect)
{
    SessionConfiguration config = configuration();
    // Nothing listens on port 1 of this loopback address.
    config.endpoints = EndpointConfiguration(QUrl(QStringLiteral("http://127.0.0.1:1")),
                                             service.endpoints().authorityServerID(), service.endpoints().routeID());
    // The controller is built by hand because the endpoints differ from the fixture's. It is still
    // stored in the fixture's member and given the fixture's clock.
    controller = std::make_unique<SessionController>(config, clock);
    const std::string failure = failureName(run(controller->connect(), 20000));
    // rfind with start position 0 matches at the beginning or not at all, so this is a prefix
    // test. The case after the dot is left open because the exact socket error may vary.
    EXPECT_EQ(failure.rfind("WebSocketConnectionError.", 0), 0u) << failure;
    // isConnected() tells that the controller still holds its transport, not that a socket is
    // open. After a failed connect the owner still has to call disconnect() to finish the stream.
    EXPECT_TRUE(controller->isConnected());
    EXPECT_FALSE(controller->events().isFinished());
    controller->disconnect();
    EXPECT_FALSE(controller->isConnected());
    EXPECT_TRUE(controller->events().isFinished());
    // The connect failure was reported to the caller of connect(), and ending the session on
    // request adds no terminal error.
    EXPECT_EQ(controller->terminalErrorDescription(), std::nullopt);
}

// ---- validating the server hello ----

using SessionServerHelloTest = SessionFixture;

void removeCapability(wire::ServerHello& hello, int capability)
{
    google::protobuf::RepeatedField<int>* list = hello.mutable_capabilities();
    // Walking backwards keeps the indexes still to be visited valid after an erase, and repeated
    // entries go as well. Removing 3 from {1, 3, 3, 4} erases index 2, then index 1, and leaves
    // {1, 4}.
    for (int i = list->size() - 1; i >= 0; --i) {
        if (list->Get(i) == capability)
            list->erase(list->begin() + i);
    }
}

TEST_F(SessionServerHelloTest, RefusesABadServerHelloAndCloses)
{
    struct Row {
        const char* name;
        std::function<void(wire::ServerHello&)> change;
        Case expected;
    };
    // The rows with one fault tie it to its case, and those with two fix the order of checks: UIN
    // before route, authority before route, route before protocol version, version before limits,
    // limits before capabilities. A change to that order in the controller shows up here as
    // another case name.
    const Row rows[] = {
        {"another UIN", [](wire::ServerHello& h) { h.set_uin(accountUIN + 1); }, Case::unexpectedUIN},
        {"another UIN and route",
         [](wire::ServerHello& h) {
             h.set_uin(accountUIN + 1);
             h.set_selected_route_id("elsewhere");
         },
         Case::unexpectedUIN},
        {"another authority", [](wire::ServerHello& h) { h.set_authority_server_id("other-authority"); },
         Case::unexpectedAuthority},
        {"authority differing in case only",
         [](wire::ServerHello& h) {
             // This row depends on the default authority ID holding at least one lowercase letter.
             // Otherwise upper-casing would change nothing and the hello would be accepted.
             h.set_authority_server_id(QString::fromStdString(h.authority_server_id()).toUpper().toStdString());
         },
         Case::unexpectedAuthority},
        {"another route", [](wire::ServerHello& h) { h.set_selected_route_id("elsewhere"); }, Case::unexpectedRoute},
        {"minimum version 2", [](wire::ServerHello& h) { h.set_minimum_protocol_version(2); },
         Case::unsupportedProtocol},
        {"maximum version 0", [](wire::ServerHello& h) { h.set_maximum_protocol_version(0); },
         Case::unsupportedProtocol},
        {"range 2 to 3",
         [](wire::ServerHello& h) {
             // The whole range lies above version 1, the one version the client offers, so the two
             // sides share none.
             h.set_minimum_protocol_version(2);
             h.set_maximum_protocol_version(3);
         },
         Case::unsupportedProtocol},
        {"frame limit 0", [](wire::ServerHello& h) { h.set_maximum_frame_bytes(0); }, Case::invalidServerLimit},
        {"message limit 0", [](wire::ServerHello& h) { h.set_maximum_message_bytes(0); }, Case::invalidServerLimit},
        {"without capability 1", [](wire::ServerHello& h) { removeCapability(h, 1); },
         Case::missingRequiredCapabilities},
        {"without capability 3", [](wire::ServerHello& h) { removeCapability(h, 3); },
         Case::missingRequiredCapabilities},
        {"without capability 4", [](wire::ServerHello& h) { removeCapability(h, 4); },
         Case::missingRequiredCapabilities},
        // With two faults, the earlier check speaks.
        {"another authority and route",
         [](wire::ServerHello& h) {
             h.set_authority_server_id("other-authority");
             h.set_selected_route_id("elsewhere");
         },
         Case::unexpectedAuthority},
        {"another route and minimum version 2",
         [](wire::ServerHello& h) {
             h.set_selected_route_id("elsewhere");
             h.set_minimum_protocol_version(2);
         },
         Case::unexpectedRoute},
        {"maximum version 0 and frame limit 0",
         [](wire::ServerHello& h) {
             h.set_maximum_protocol_version(0);
             h.set_maximum_frame_bytes(0);
         },
         Case::unsupportedProtocol},
        {"message limit 0 without capability 3",
         [](wire::ServerHello& h) {
             h.set_maximum_message_bytes(0);
             removeCapability(h, 3);
         },
         Case::invalidServerLimit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting again from the default hello keeps the fault of one row from leaking into the
        // next.
        server.serverHello() = SessionServiceDouble::defaultServerHello(accountUIN);
        row.change(server.serverHello());

        SessionController& session = make();
        // connect() succeeds even though the hello will be refused. Validation comes afterwards,
        // so the refusal appears as the end of the stream and a terminal description instead of a
        // connect failure.
        ASSERT_EQ(failureName(run(session.connect())), "");
        ASSERT_TRUE(waitForStreamEnd());
        // The terminal description is the bare case name, while errors thrown by commands are
        // compared through sessionError().
        EXPECT_EQ(session.terminalErrorDescription(), QString::fromLatin1(caseName(row.expected)));
        // 1001 is the WebSocket code for going away. The client uses it when it ends a session
        // over something the server sent, and 1000 when disconnect() is called.
        EXPECT_EQ(clientCloseCode(), 1001);
        EXPECT_TRUE(drain().isEmpty()); // the refused hello is never published
        EXPECT_FALSE(session.isConnected());
        EXPECT_FALSE(session.acceptedServerHello());
        processEventsFor(10);
        EXPECT_EQ(clock.pendingTimerCount(), 0u); // no heartbeat for a refused session
        // Once refused, the session has given up its transport, so a command fails as not
        // connected and not as still waiting for a hello.
        EXPECT_EQ(failureName(run(session.listSessions())), WebSocketTransportError::notConnected().what());
    }
}

TEST_F(SessionServerHelloTest, AuthorityMustMatchCodeUnitForCodeUnit)
{
    // A canonically equivalent spelling is still another authority.
    SessionConfiguration config = configuration();
    // The client expects the precomposed form, four code units, and the server sends e followed by
    // a combining accent, five code units. They look alike and would compare equal after Unicode
    // normalization, which the check must therefore not apply.
    config.endpoints =
        EndpointConfiguration(service.baseURL(), QStringLiteral("caf\u00e9"), config.endpoints.routeID());
    server.serverHello().set_authority_server_id(QStringLiteral("cafe\u0301").toStdString());
    controller = std::make_unique<SessionController>(config, clock);
    ASSERT_EQ(failureName(run(controller->connect())), "");
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_EQ(controller->terminalErrorDescription(), QStringLiteral("unexpectedAuthority"));
    EXPECT_EQ(clientCloseCode(), 1001);
}

TEST_F(SessionServerHelloTest, GrantedLimitsOnlyLowerTheClientsOwn)
{
    struct Row {
        const char* name;
        std::function<void(wire::ServerHello&)> change;
        qint64 frameBytes;
        qint64 messageBytes;
        bool senderSync, appearance, attachments;
    };
    // The effective limit is the smaller of the two sides: 100000 against 65536 stays 65536, while
    // 1000 against 65536 gives 1000. A limit of 1 is accepted although the hello itself was
    // larger, since it governs later frames. A version range passes when it contains 1, so 0 to 1
    // and 1 to 5 both do.
    const Row rows[] = {
        {"default", [](wire::ServerHello&) {}, 65536, 16384, true, true, true},
        {"higher limits",
         [](wire::ServerHello& h) {
             h.set_maximum_frame_bytes(100000);
             h.set_maximum_message_bytes(100000);
         },
         65536, 16384, true, true, true},
        {"lower limits",
         [](wire::ServerHello& h) {
             h.set_maximum_frame_bytes(1000);
             h.set_maximum_message_bytes(500);
         },
         1000, 500, true, true, true},
        {"limits of 1",
         [](wire::ServerHello& h) {
             h.set_maximum_frame_bytes(1);
             h.set_maximum_message_bytes(1);
         },
         1, 1, true, true, true},
        {"required capabilities only",
         [](wire::ServerHello& h) {
             // With nothing but 1, 3 and 4 granted the session is still accepted, but the three
             // optional features are reported as not negotiated.
             h.clear_capabilities();
             for (auto c : {1, 3, 4})
                 h.add_capabilities(static_cast<wire::ProtocolCapability>(c));
         },
         65536, 16384, false, false, false},
        {"unknown capabilities besides",
         [](wire::ServerHello& h) {
             // Dropping 9 turns off conversation appearance alone, and the extra values 2 and 77
             // neither fail the hello nor switch anything on.
             removeCapability(h, 9);
             h.add_capabilities(static_cast<wire::ProtocolCapability>(2));
             h.add_capabilities(static_cast<wire::ProtocolCapability>(77));
         },
         65536, 16384, true, false, true},
        {"versions 0 to 1", [](wire::ServerHello& h) { h.set_minimum_protocol_version(0); }, 65536, 16384, true, true,
         true},
        {"versions 1 to 5", [](wire::ServerHello& h) { h.set_maximum_protocol_version(5); }, 65536, 16384, true, true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.serverHello() = SessionServiceDouble::defaultServerHello(accountUIN);
        row.change(server.serverHello());

        SessionController& session = online();
        EXPECT_TRUE(session.acceptedServerHello());
        EXPECT_EQ(session.effectiveMaximumFrameBytes(), row.frameBytes);
        EXPECT_EQ(session.effectiveMaximumMessageBytes(), row.messageBytes);
        EXPECT_EQ(session.senderSyncNegotiated(), row.senderSync);
        EXPECT_EQ(session.conversationAppearanceNegotiated(), row.appearance);
        EXPECT_EQ(session.attachmentsNegotiated(), row.attachments);
        EXPECT_EQ(session.terminalErrorDescription(), std::nullopt);
        session.disconnect();
    }
}

TEST_F(SessionServerHelloTest, FailureBeforeTheHelloIsDeliveredAndTheHelloStillAccepted)
{
    // The automatic answer is held back so that the test can push a failure event first and the
    // hello second.
    server.setAnswersHello(false);
    SessionController& session = make();
    ASSERT_EQ(failureName(run(session.connect())), "");
    ASSERT_TRUE(waitForEnvelopes(1));

    // A failure is let through before the hello, whereas a presence event at the same point ends
    // the session, as the table of bad inbound frames shows.
    server.push(SessionServiceDouble::failureEvent(QStringLiteral("maintenance"), QStringLiteral("later")));
    const Take failure = takeEvent(session.events());
    ASSERT_TRUE(failure.envelope.has_value());
    ASSERT_EQ(failure.envelope->event.kind(), ServerEvent::Case::failure);
    EXPECT_EQ(failure.envelope->event.as<ServerEvent::Failure>()->failure.code, QStringLiteral("maintenance"));
    // Delivering the failure must not count as a greeting: the session goes on waiting for the
    // hello.
    EXPECT_FALSE(session.acceptedServerHello());

    server.push(SessionServiceDouble::helloEvent(server.serverHello()));
    const Take hello = takeEvent(session.events());
    ASSERT_TRUE(hello.envelope.has_value());
    EXPECT_EQ(hello.envelope->event.kind(), ServerEvent::Case::hello);
    EXPECT_TRUE(session.acceptedServerHello());
}

// The wait for the server's hello is bounded like the opening handshake: a server that
// never greets ends the session as a lost connection would, one that greets in time does not.
TEST_F(SessionServerHelloTest, AServerThatNeverGreetsEndsTheSession)
{
    const struct {
        const char* name;
        bool greetsJustInTime;
    } rows[] = {
        {"greets just in time", true},
        {"never greets", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.setAnswersHello(false);
        const qsizetype before = server.envelopes().size();
        SessionController& session = make();
        ASSERT_EQ(failureName(run(session.connect())), "");
        ASSERT_TRUE(waitForEnvelopes(before + 1));

        // Stops one millisecond short of the limit, where both rows must still be waiting.
        clock.advance(SessionController::serverHelloTimeout - 1ms);
        // Continuations of a fired timer run from the event loop, so a timeout that came too early
        // would show only after events are processed.
        processEventsFor(20);
        ASSERT_TRUE(session.isConnected());
        ASSERT_FALSE(session.events().isFinished());
        if (row.greetsJustInTime) {
            // The hello has to be taken from the stream before the last millisecond passes, or the
            // timeout would still be running when the clock reaches it.
            server.push(SessionServiceDouble::helloEvent(server.serverHello()));
            const Take hello = takeEvent(session.events());
            ASSERT_TRUE(hello.envelope.has_value());
            EXPECT_EQ(hello.envelope->event.kind(), ServerEvent::Case::hello);
        }
        // Now exactly the full timeout has passed. A session that was greeted must not react,
        // because its hello wait is over.
        clock.advance(1ms);
        if (row.greetsJustInTime) {
            processEventsFor(20);
            EXPECT_TRUE(session.isConnected());
            EXPECT_FALSE(session.events().isFinished());
            EXPECT_EQ(session.terminalErrorDescription(), std::nullopt);
            session.disconnect();
            continue;
        }
        EXPECT_TRUE(drain().isEmpty());
        EXPECT_FALSE(session.isConnected());
        EXPECT_EQ(session.terminalErrorDescription(), QStringLiteral("server-hello-timed-out"));
        // The first row's session was also closed on this server, and its record may still be the
        // last one. Matching the connection number makes sure that the close code below belongs to
        // the second connection and not to the first.
        ASSERT_TRUE(processEventsUntil([&] {
            return server.lastClosed() && server.lastClosed()->connection == server.connectionCount();
        }));
        EXPECT_EQ(server.lastClosed()->clientCloseCode, 1001);
    }
}

TEST_F(SessionServerHelloTest, LaterHellosPassWithoutRenegotiating)
{
    SessionController& session = online();
    // As a first hello this would be refused for its UIN and for its missing capabilities. As a
    // later one it is delivered as an ordinary event and its limit of 100 is ignored, so the
    // effective limit stays 65536.
    wire::ServerHello second = SessionServiceDouble::defaultServerHello(accountUIN + 7);
    second.set_maximum_frame_bytes(100);
    second.clear_capabilities();
    server.push(SessionServiceDouble::helloEvent(second));
    const Take take = takeEvent(session.events());
    ASSERT_TRUE(take.envelope.has_value());
    EXPECT_EQ(take.envelope->event.kind(), ServerEvent::Case::hello);
    EXPECT_EQ(session.effectiveMaximumFrameBytes(), 65536);
    EXPECT_TRUE(session.attachmentsNegotiated());
    EXPECT_TRUE(session.isConnected());
}

// ---- the receive loop ----

using SessionReceiveTest = SessionFixture;

TEST_F(SessionReceiveTest, BadInboundFramesEndTheSessionWithGoingAway)
{
    struct Row {
        const char* name;
        bool helloFirst;
        std::function<void(SessionServiceDouble&)> send;
        QString expected;
    };
    // A valid presence event in everything but its version, so the version is what gets it
    // refused. The row's lambda captures its own copy.
    wire::Envelope versionTwo = SessionServiceDouble::presenceEvent(peerUIN, wire::PRESENCE_STATUS_AWAY);
    versionTwo.set_protocol_version(2);
    // Oversized rows go one past the limit: 65537 bytes against 65536 for a frame, and 16385 bytes
    // against 16384 for a message text. An empty text frame is refused as well, since the frame
    // type counts and not its content.
    const Row rows[] = {
        {"text frame before the hello", false, [](SessionServiceDouble& s) { s.sendText(QStringLiteral("hi")); },
         QStringLiteral("textFrameRejected")},
        {"text frame after the hello", true, [](SessionServiceDouble& s) { s.sendText(QString()); },
         QStringLiteral("textFrameRejected")},
        {"frame over the transport limit", true,
         [](SessionServiceDouble& s) { s.sendBinary(QByteArray(65537, '\x01')); },
         QStringLiteral("frameTooLarge(actual: 65537, maximum: 65536)")},
        {"bytes that are no envelope", true,
         [](SessionServiceDouble& s) { s.sendBinary(QByteArray("\x0a\xff\xff\xff", 4)); },
         QStringLiteral("malformedMessage")},
        {"another protocol version", true, [versionTwo](SessionServiceDouble& s) { s.push(versionTwo); },
         QStringLiteral("unsupportedProtocol")},
        {"an event before the hello", false,
         [](SessionServiceDouble& s) {
             s.push(SessionServiceDouble::presenceEvent(peerUIN, wire::PRESENCE_STATUS_AWAY));
         },
         QStringLiteral("unsupportedProtocol")},
        {"a message over the message limit", true,
         [](SessionServiceDouble& s) {
             // 16385 ASCII characters are 16385 UTF-8 bytes. The frame stays far below 65536, so
             // the message limit is what must stop it.
             s.push(SessionServiceDouble::messageEvent(QStringLiteral("m1"), peerUIN, accountUIN,
                                                       QString(16385, QLatin1Char('x'))));
         },
         QStringLiteral("messageTooLarge")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.setAnswersHello(row.helloFirst);
        const qsizetype before = server.envelopes().size();
        // online() returns a session that has already taken its hello. make() returns one that has
        // not connected, so the block below connects it and leaves it waiting for a greeting.
        SessionController& session = row.helloFirst ? online() : make();
        if (!row.helloFirst) {
            ASSERT_EQ(failureName(run(session.connect())), "");
        }
        ASSERT_TRUE(waitForEnvelopes(before + 1));

        row.send(server);
        ASSERT_TRUE(waitForStreamEnd());
        EXPECT_EQ(session.terminalErrorDescription(), row.expected);
        EXPECT_EQ(clientCloseCode(), 1001);
        // Neither the offending frame nor anything made from it reaches the consumer. The hello of
        // the online() rows was already taken from the stream.
        EXPECT_TRUE(drain().isEmpty());
        EXPECT_FALSE(session.isConnected());
        processEventsFor(10);
        // Both the hello timeout and the heartbeat must be cancelled when the session ends,
        // whichever of them was armed.
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
    }
}

TEST_F(SessionReceiveTest, MessageTextLimitCountsUtf8BytesAfterALoweredHello)
{
    server.serverHello().set_maximum_message_bytes(500);
    SessionController& session = online();

    // 250 characters of two bytes each come to exactly 500 bytes, the limit granted above.
    const QString atLimit(250, QChar(0x00E9)); // two UTF-8 bytes each
    server.push(SessionServiceDouble::messageEvent(QStringLiteral("m1"), peerUIN, accountUIN, atLimit));
    const Take delivered = takeEvent(session.events());
    ASSERT_TRUE(delivered.envelope.has_value());
    ASSERT_EQ(delivered.envelope->event.kind(), ServerEvent::Case::message);
    EXPECT_EQ(delivered.envelope->event.as<ServerEvent::Message>()->message.text, atLimit);

    // One more ASCII letter makes 501 bytes but just 251 characters, so a check that counted
    // characters would wrongly let it pass.
    server.push(
        SessionServiceDouble::messageEvent(QStringLiteral("m2"), peerUIN, accountUIN, atLimit + QLatin1Char('a')));
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_EQ(session.terminalErrorDescription(), QStringLiteral("messageTooLarge"));
    EXPECT_EQ(clientCloseCode(), 1001);
}

// A failure event whose encoded envelope is exactly `size` bytes.
wire::Envelope failureOfSize(int size)
{
    // The length is found by trial because protobuf length prefixes grow with the content: one
    // byte up to 127, two from 128. The total can therefore jump by more than one and skip a size,
    // so subtracting a fixed overhead would not do.
    for (int length = 0; length < size; ++length) {
        wire::Envelope envelope =
            SessionServiceDouble::failureEvent(QStringLiteral("c"), QString(length, QLatin1Char('f')));
        if (static_cast<int>(envelope.ByteSizeLong()) == size)
            return envelope;
    }
    // ADD_FAILURE marks the test as failed without leaving the function, so a value still has to
    // be returned.
    ADD_FAILURE() << "no failure envelope of " << size << " bytes";
    return {};
}

// A contact group name whose frame is exactly `size` bytes at the given sequence number.
QString groupNameForFrame(qint64 size, quint64 sequence)
{
    for (int length = 0; length < size; ++length) {
        const QString name(length, QLatin1Char('g'));
        const QByteArray frame =
            ProtocolCodec::encode(OutboundEnvelope{ClientCommand::createContactGroup(name),
                                                   QStringLiteral("00000000-0000-4000-8000-000000000000"),
                                                   {},
                                                   sequence});
        if (frame.size() == size)
            return name;
    }
    ADD_FAILURE() << "no group name for a frame of " << size << " bytes";
    return {};
}

TEST_F(SessionReceiveTest, LoweredFrameLimitAppliesInBothDirections)
{
    server.serverHello().set_maximum_frame_bytes(1000);
    SessionController& session = online();

    // Outgoing: exactly the limit is sent; one byte more is refused but spends its number.
    EXPECT_EQ(failureName(run(session.createContactGroup(groupNameForFrame(1000, 2)))), "");
    // The hello took number 1 and the first group 2, so this frame is measured with 3. At 1001
    // bytes it passes the codec's own 65536 limit and is refused by the granted one, hence
    // invalidServerLimit and not a codec error.
    EXPECT_EQ(failureName(run(session.createContactGroup(groupNameForFrame(1001, 3)))),
              sessionError(Case::invalidServerLimit));
    // This command gets number 4 and makes the gap left by the refused one visible on the server.
    EXPECT_EQ(failureName(run(session.listSessions())), "");
    // Three envelopes are expected: the hello, the group and the session list. commands() leaves
    // out the hello and so holds two.
    ASSERT_TRUE(waitForEnvelopes(3));
    const QList<RecordedEnvelope> commands = server.commands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].frame.size(), 1000);
    EXPECT_EQ(commands[0].clientSequence(), 2u);
    EXPECT_EQ(commands[1].payloadCase(), wire::Envelope::kSessionListRequest);
    EXPECT_EQ(commands[1].clientSequence(), 4u);

    // Incoming: exactly the limit is delivered; one byte more ends the session.
    server.push(failureOfSize(1000));
    const Take delivered = takeEvent(session.events());
    ASSERT_TRUE(delivered.envelope.has_value());
    EXPECT_EQ(delivered.envelope->event.kind(), ServerEvent::Case::failure);

    server.push(failureOfSize(1001));
    ASSERT_TRUE(waitForStreamEnd());
    // The maximum named here is the granted 1000 and not 65536, which shows that the inbound check
    // follows the negotiated limit too.
    EXPECT_EQ(session.terminalErrorDescription(), QStringLiteral("frameTooLarge(actual: 1001, maximum: 1000)"));
    EXPECT_EQ(clientCloseCode(), 1001);
}

TEST_F(SessionReceiveTest, ConnectionEndedByTheServerFinishesTheStream)
{
    struct Row {
        const char* name;
        std::function<void(SessionServiceDouble&)> end;
    };
    const Row rows[] = {
        {"dropped", [](SessionServiceDouble& s) { s.dropConnection(); }},
        {"closed with 1008",
         [](SessionServiceDouble& s) { s.closeConnection(QWebSocketProtocol::CloseCodePolicyViolated); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionController& session = online();
        server.push(SessionServiceDouble::presenceEvent(peerUIN, wire::PRESENCE_STATUS_AWAY, QStringLiteral("e1")));
        // The event must be in the client's buffer before the connection ends. Otherwise it could
        // be lost on the way, and the check on buffered delivery would depend on timing.
        ASSERT_TRUE(processEventsUntil([&] { return session.events().bufferedCount() == 1; }));
        row.end(server);
        ASSERT_TRUE(waitForStreamEnd());
        // An end caused by the other side counts as a failure, so a description is required. Its
        // wording is left open and is just checked not to be empty.
        ASSERT_TRUE(session.terminalErrorDescription().has_value());
        EXPECT_FALSE(session.terminalErrorDescription()->isEmpty());
        EXPECT_FALSE(session.isConnected());
        // What arrived before the end is still delivered.
        const QList<InboundEnvelope> rest = drain();
        ASSERT_EQ(rest.size(), 1);
        EXPECT_EQ(rest[0].eventID, QStringLiteral("e1"));
    }
}

// A consumer that falls a whole buffer behind holds the server back instead of ending the
// session: the client stops reading, the rest of the backlog waits on the server's side
// (however long that takes: the server's silence is then the client's doing), and once the
// consumer catches up everything arrives, in order and once.
TEST_F(SessionReceiveTest, AConsumerABufferBehindHoldsTheServerBackAndLosesNothing)
{
    SessionController& session = online();
    // Far more than the buffer, the transport's read-ahead and the network's own buffers hold.
    constexpr int backlog = 2000;
    // 10000 characters keep each message below the 16384 limit, while 2000 of them make about 20
    // million bytes of text.
    const QString text(10000, QLatin1Char('m'));
    QList<wire::Envelope> messages;
    for (int i = 1; i <= backlog; ++i)
        messages.append(SessionServiceDouble::messageEvent(QStringLiteral("m%1").arg(i), peerUIN, accountUIN, text));
    server.pushAll(messages);
    // The count has to stop exactly at the capacity; the loop is run again further down to see
    // that it does not grow.
    ASSERT_TRUE(processEventsUntil(
        [&] { return session.events().bufferedCount() == SessionController::eventBufferCapacity; }, 15000));

    // Advancing the clock before the heartbeat is armed would fire nothing, and the beat would be
    // missed.
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 1; }));
    // A silent server is given up at the third beat, so four beats go past that point. They also
    // show that a client which has stopped reading still sends.
    for (int beat = 1; beat <= 4; ++beat) {
        clock.advance(30s);
        ASSERT_TRUE(
            processEventsUntil([&] { return server.envelopes(wire::Envelope::kHeartbeat).size() == beat; }));
    }
    processEventsFor(200); // the client does not take in the rest meanwhile
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(session.events().bufferedCount(), SessionController::eventBufferCapacity);
    // Bytes still queued at the server prove that the backlog was held there and not taken in and
    // dropped by the client.
    EXPECT_GT(server.pendingBytes(), 0);

    for (int i = 1; i <= backlog; ++i) {
        const Take take = takeEvent(session.events());
        ASSERT_TRUE(take.envelope.has_value()) << "message " << i;
        const auto* message = take.envelope->event.as<ServerEvent::Message>();
        ASSERT_NE(message, nullptr);
        // Comparing the IDs in sequence catches loss, reordering and repetition at once: a second
        // m5 would turn up where m6 is expected.
        ASSERT_EQ(message->message.messageID, QStringLiteral("m%1").arg(i));
    }
    EXPECT_EQ(session.events().bufferedCount(), 0u);
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(session.terminalErrorDescription(), std::nullopt);
    EXPECT_EQ(server.pendingBytes(), 0);
}

// ---- heartbeat ----

using SessionHeartbeatTest = SessionFixture;

TEST_F(SessionHeartbeatTest, BeatsAtTheServersIntervalButNeverMoreOftenThanFiveSeconds)
{
    struct Row {
        quint32 serverSeconds;
        std::chrono::seconds expected;
    };
    // The interval is the larger of the server's value and five seconds: 0 and 3 become 5, 5
    // stays, and 6 and 30 are used as given.
    const Row rows[] = {{0, 5s}, {3, 5s}, {5, 5s}, {6, 6s}, {30, 30s}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.serverSeconds);
        server.serverHello().set_heartbeat_interval_seconds(row.serverSeconds);
        SessionController& session = online();
        const qsizetype before = server.envelopes(wire::Envelope::kHeartbeat).size();
        ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 1; }));

        // Two beats show that the timer is armed again after firing and that the second interval
        // is as long as the first.
        for (quint64 beat = 1; beat <= 2; ++beat) {
            // One millisecond early nothing may have been sent; the last millisecond then brings
            // exactly one beat.
            clock.advance(row.expected - 1ms);
            processEventsFor(30);
            EXPECT_EQ(server.envelopes(wire::Envelope::kHeartbeat).size(), before + qsizetype(beat - 1));
            clock.advance(1ms);
            ASSERT_TRUE(processEventsUntil(
                [&] { return server.envelopes(wire::Envelope::kHeartbeat).size() == before + qsizetype(beat); }));
            const RecordedEnvelope heartbeat = server.envelopes(wire::Envelope::kHeartbeat).last();
            // The hello was number 1, so the first beat carries 2 and the second 3.
            EXPECT_EQ(heartbeat.clientSequence(), 1 + beat);
            EXPECT_TRUE(isLowercaseUuid(heartbeat.requestID()));
            EXPECT_EQ(heartbeat.idempotencyKey(), QString());
            const qint64 sentAt = heartbeat.envelope.heartbeat().unix_milliseconds();
            // The timestamp comes from the wall clock and not from the test's clock, so it is
            // compared with the current time and given a minute of tolerance.
            EXPECT_LE(std::abs(sentAt - QDateTime::currentMSecsSinceEpoch()), 60000);
            // The next round must not advance the clock until the following beat is armed, or that
            // time would be lost to it.
            ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 1; }));
        }
        session.disconnect();
        EXPECT_EQ(clientCloseCode(), 1000);
        // A cancelled timer leaves the clock once events have run. Waiting for zero keeps the next
        // row from mistaking an old timer for its own.
        ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 0; }));
    }
}

// Each heartbeat goes with a ping. A server from which nothing has come, not even a pong,
// for two whole intervals after the first ping reached it is given up; one that answers the
// pings keeps its session however quiet it is otherwise.
TEST_F(SessionHeartbeatTest, ASilentServerIsGivenUpTwoIntervalsAfterAPingReachedItAQuietLiveOneIsKept)
{
    server.serverHello().set_heartbeat_interval_seconds(5);
    const struct Row {
        const char* name;
        bool silent;
    } rows[] = {{"answers pings", false}, {"silent", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.setFallsSilentAfterHello(row.silent);
        SessionController& session = online();
        const qsizetype before = server.envelopes(wire::Envelope::kHeartbeat).size();
        // For the silent server the first beat comes at 5 s and the second at 10 s. At 15 s two
        // intervals have passed since the first ping, and the session ends instead of beating
        // again. The live server goes through all six rounds.
        for (int beat = 1; beat <= 6 && !session.events().isFinished(); ++beat) {
            ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 1; }));
            clock.advance(5s);
            // Either outcome ends the wait: the session is over, or beat n has gone out and
            // brought the sequence to n + 1, counting the hello.
            ASSERT_TRUE(processEventsUntil([&] {
                return session.events().isFinished() || session.clientSequence() == quint64(1 + beat);
            }));
            // The live server has taken the beat and its ping, and its pong is on the way; a
            // silent one gets as long as a pong would take, and more.
            if (row.silent) {
                processEventsFor(100);
            } else {
                ASSERT_TRUE(processEventsUntil([&] {
                    return server.envelopes(wire::Envelope::kHeartbeat).size() == before + beat &&
                           server.pendingBytes() == 0;
                }));
            }
            EXPECT_EQ(session.events().isFinished(), row.silent && beat >= 3) << "beat " << beat;
        }
        if (!row.silent) {
            EXPECT_TRUE(session.isConnected());
            EXPECT_EQ(session.terminalErrorDescription(), std::nullopt);
            session.disconnect();
            continue;
        }
        EXPECT_EQ(session.terminalErrorDescription(), QStringLiteral("server-silent"));
        EXPECT_FALSE(session.isConnected());
        // The two beats before the end went out; woken, the server finds the connection
        // reset, as one given up for dead is.
        server.wakeUp();
        EXPECT_EQ(clientCloseCode(), 0);
        // The third interval ended the session before a third heartbeat was sent, so the server
        // finds just two once it reads again.
        EXPECT_EQ(server.envelopes(wire::Envelope::kHeartbeat).size(), before + 2);
        ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 0; }));
    }
}

TEST_F(SessionHeartbeatTest, FailedHeartbeatDisconnects)
{
    // A frame limit below any heartbeat frame makes the send core refuse it.
    server.serverHello().set_maximum_frame_bytes(10);
    SessionController& session = online();
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 1; }));
    // The default hello asks for a heartbeat every 30 seconds, so this reaches the first beat.
    clock.advance(30s);
    ASSERT_TRUE(waitForStreamEnd());
    EXPECT_EQ(session.terminalErrorDescription(), QStringLiteral("heartbeat-failed"));
    // The client refuses its own heartbeat here and nothing bad came from the server, so the close
    // is a normal one although a terminal error is set.
    EXPECT_EQ(clientCloseCode(), 1000);
    EXPECT_FALSE(session.isConnected());
    EXPECT_TRUE(server.envelopes(wire::Envelope::kHeartbeat).isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 0; }));
}

TEST_F(SessionHeartbeatTest, DroppedControllerLeavesNoTimerAndNoSocket)
{
    // The stream is kept as a handle of its own, so it can still be asked for its state after the
    // controller is destroyed.
    const async::EventStream<InboundEnvelope> events = online().events();
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 1; }));

    controller.reset();
    // Destroying the controller closes with 1001, unlike disconnect(), which closes with 1000.
    EXPECT_EQ(clientCloseCode(), 1001);
    EXPECT_TRUE(events.isFinished()); // a consumer still waiting learns the session is over

    // However far time moves on, nothing beats and no timer stays armed.
    for (int round = 0; round < 3; ++round) {
        // Ten minutes cover twenty intervals of 30 seconds, enough for a leftover heartbeat loop
        // to show itself.
        clock.advance(10min);
        ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 0; }));
    }
    processEventsFor(30);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    EXPECT_TRUE(server.envelopes(wire::Envelope::kHeartbeat).isEmpty());
}

// ---- disconnect ----

using SessionDisconnectTest = SessionFixture;

TEST_F(SessionDisconnectTest, ClosesNormallyAndStillDeliversWhatIsBuffered)
{
    SessionController& session = online();
    for (int i = 1; i <= 3; ++i)
        server.push(
            SessionServiceDouble::presenceEvent(peerUIN, wire::PRESENCE_STATUS_AWAY, QStringLiteral("e%1").arg(i)));
    // All three events must have arrived first, since disconnect() keeps what is buffered and not
    // what is still on its way.
    ASSERT_TRUE(processEventsUntil([&] { return session.events().bufferedCount() == 3; }));

    session.disconnect();
    // A finished stream takes no new events but may still hold old ones, which is why drain()
    // finds three below.
    EXPECT_TRUE(session.events().isFinished());
    EXPECT_FALSE(session.isConnected());
    EXPECT_FALSE(session.acceptedServerHello());
    EXPECT_EQ(clientCloseCode(), 1000);

    const QList<InboundEnvelope> rest = drain();
    ASSERT_EQ(rest.size(), 3);
    EXPECT_EQ(rest[2].eventID, QStringLiteral("e3"));

    // Ending on request is not a failure, and what was negotiated stays readable.
    processEventsFor(30);
    // The socket's closing has had time to be noticed by now and must not be recorded as an error
    // after the fact.
    EXPECT_EQ(session.terminalErrorDescription(), std::nullopt);
    EXPECT_TRUE(session.senderSyncNegotiated());
    EXPECT_EQ(session.clientSequence(), 1u);

    // A second call has nothing left to close and must change neither the sequence number nor the
    // number of connections.
    session.disconnect();
    EXPECT_EQ(failureName(run(session.listSessions())), WebSocketTransportError::notConnected().what());
    EXPECT_EQ(session.clientSequence(), 1u);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(SessionDisconnectTest, NeverConnectedControllerFinishesItsStream)
{
    SessionController& session = make();
    session.disconnect();
    session.disconnect();
    EXPECT_TRUE(session.events().isFinished());
    // A finished stream yields an empty result at once. Checking timedOut separates that from a
    // wait in which nothing came.
    const Take take = takeEvent(session.events());
    EXPECT_FALSE(take.timedOut);
    EXPECT_FALSE(take.envelope.has_value());
    EXPECT_EQ(session.terminalErrorDescription(), std::nullopt);
}

// ---- send core ----

using SessionSendCoreTest = SessionFixture;

TEST_F(SessionSendCoreTest, RefusalsBeforeTheHelloSpendNoNumbers)
{
    SessionController& idle = make();
    // A command's own checks come before the send core's.
    ChatMessage incoming;
    incoming.id = QStringLiteral("m");
    incoming.peerUIN = peerUIN;
    incoming.outgoing = false;
    UserProfileDocument notOwn;
    notOwn.revision = 3;
    // Listing sessions has no check of its own here and so gets as far as the missing connection.
    // The next three fail on their own checks first, with their own errors. An empty event ID is
    // accepted without sending anything, so it succeeds even when not connected.
    const struct {
        const char* name;
        std::function<QCoro::Task<void>(SessionController&)> operation;
        std::string expected;
    } rows[] = {
        {"list sessions", [](SessionController& s) { return s.listSessions(); },
         WebSocketTransportError::notConnected().what()},
        {"incoming message", [incoming](SessionController& s) { return s.sendMessage(incoming); },
         "DomainError.invalidMessageDirection"},
        {"profile not the account's own", [notOwn](SessionController& s) { return s.updateProfile(notOwn); },
         sessionError(Case::invalidProfileDocument)},
        {"attachments never negotiated",
         [](SessionController& s) { return s.commitAttachment(QStringLiteral("a1")); },
         sessionError(Case::missingRequiredCapabilities)},
        {"empty event id", [](SessionController& s) { return s.acknowledgeEvent(QString()); }, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failureName(run(row.operation(idle))), row.expected);
    }
    EXPECT_EQ(idle.clientSequence(), 0u);

    server.setAnswersHello(false);
    SessionController& session = make();
    ASSERT_EQ(failureName(run(session.connect())), "");
    ASSERT_TRUE(waitForEnvelopes(1));
    EXPECT_EQ(server.envelopes().first().clientSequence(), 1u);

    // The transport is open now, so the refusal changes from not connected to hello required.
    EXPECT_EQ(failureName(run(session.listSessions())), sessionError(Case::helloRequired));
    EXPECT_EQ(failureName(run(session.updatePresence(PresenceStatus::away))), sessionError(Case::helloRequired));
    EXPECT_EQ(session.clientSequence(), 1u);

    server.push(SessionServiceDouble::helloEvent(server.serverHello()));
    // Taking the hello from the stream makes sure that it has been accepted before the next
    // command is tried.
    ASSERT_TRUE(takeEvent(session.events()).envelope.has_value());
    EXPECT_EQ(failureName(run(session.listSessions())), "");
    ASSERT_TRUE(waitForEnvelopes(2));
    // The two refused commands took no numbers, so this one follows the hello's 1 directly with 2.
    EXPECT_EQ(server.envelopes().last().clientSequence(), 2u);
}

TEST_F(SessionSendCoreTest, CodecRefusalLeavesAGapInTheNumbers)
{
    SessionController& session = online();
    // 70000 characters are more than a 65536-byte frame can hold, so the codec refuses to encode
    // the command. The check looks at the start of the error name and leaves the sizes after it
    // open.
    const std::string refused = failureName(run(session.createContactGroup(QString(70000, QLatin1Char('n')))));
    EXPECT_EQ(refused.rfind("ProtocolCodecError.frameTooLarge", 0), 0u) << refused;
    EXPECT_EQ(failureName(run(session.listSessions())), "");
    ASSERT_TRUE(waitForEnvelopes(2));
    // The number is taken before encoding, so the refused command used up 2 and this one carries
    // 3. Before the hello a refusal comes earlier and spends nothing.
    EXPECT_EQ(server.envelopes().last().clientSequence(), 3u);
    EXPECT_TRUE(session.isConnected()); // a failed send does not end the session
}

} // namespace
} // namespace zav::test
