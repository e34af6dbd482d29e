// The real program against a server that misbehaves on the live connection, watched from
// outside as the user's system sees it: how much memory the process comes to hold, and when
// it gives the connection up and connects again. Everything runs on a D-Bus of the test's
// own, with a Secret Service of its own for the session token.

#include "zav/protocol/v1/envelope.pb.h"
#include "tests/conversation/PrivateSessionBus.h"
#include "tests/shell/PrivateKeyring.h"
#include "tests/shell/agent/ProgramDriver.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessengerServiceDouble.h"
#include "tests/support/ResidentMemory.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <iostream>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;
using test::ProgramDriver;

constexpr quint64 hostileAccountUIN = 100431;
constexpr quint64 hostileSenderUIN = 100432;

// What the program may come to hold above its signed-in size under a flood: what may wait
// to be written, and room for everything else. Unbounded, a flood passes it within a
// second. (The address sanitizer keeps freed memory back for a while: its builds are not
// measured.)
constexpr qint64 floodGrowthCapKilobytes = 64 * 1024;

class HostileServerEndToEndTest : public ::testing::Test {
protected:
    HostileServerEndToEndTest()
    {
        service.addAccount("hostile@example.com", "correct horse", hostileAccountUIN, "Hostile Test", "token-100431");
        service.session().serverHello().set_heartbeat_interval_seconds(heartbeatSeconds);
        service.session().setRecordsEnvelopes(false);
        program.environment().insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        program.environment().insert("ZAV2_LOOPBACK_BOOTSTRAP", service.baseURL().toString());
        QObject::connect(&service.session(), &test::SessionServiceDouble::envelopeReceived, &service.session(),
                         [this](const test::RecordedEnvelope& received) {
                             greetings += received.payloadCase() == pb::Envelope::kContactListRequest;
                         });
    }

    // Signs in with the real program until it shows the contact list of its first session.
    void signIn()
    {
        ASSERT_TRUE(bus.isRunning());
        QDBusConnection connection = bus.connect(QStringLiteral("test"));
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
            10000))
            << "no Secret Service on the test's bus";
        ASSERT_TRUE(program.start({"--real-service"}));
        ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(test::loginWindow); }));
        ASSERT_TRUE(program.setText("identifierField", "hostile@example.com"));
        ASSERT_TRUE(program.setText("passwordField", "correct horse"));
        ASSERT_TRUE(program.click("signInButton"));
        ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(test::contactListWindow); }));
        // Online: the program asks for its contact list once the service has greeted it.
        ASSERT_TRUE(test::processEventsUntil([&] { return greetings == 1; }, 15000));
        ASSERT_EQ(service.session().connectionCount(), 1);
    }

    test::ResidentMemory programMemory()
    {
        return test::residentMemory(QString::number(program.process().processId())).value_or(test::ResidentMemory{});
    }

    bool waitForSecondConnection(int timeoutMilliseconds)
    {
        return test::processEventsUntil([&] { return service.session().connectionCount() >= 2; }, timeoutMilliseconds);
    }

    static constexpr int heartbeatSeconds = 5;
    test::PrivateSessionBus bus;
    test::PrivateKeyring keyring{bus.address()};
    test::MessengerServiceDouble service;
    ProgramDriver program{QStringLiteral(ZAV_PROGRAM_PATH), QStringLiteral(ZAV_AGENT_PATH)};
    // Sessions the program has begun: it asks for its contact list once it is greeted.
    int greetings = 0;
};

// A server that greets and then pings as fast as it can, reading the pongs slowly or not at
// all: the program may not answer it into memory. It ends the session once too much waits,
// and connects again.
TEST_F(HostileServerEndToEndTest, APingFloodNotReadEndsTheSessionBeforeTheProgramsMemoryGrows)
{
    using Reading = test::SessionServiceDouble::FloodReading;
    const struct Row {
        const char* name;
        Reading reading;
    } rows[] = {{"not read", Reading::none}, {"read slowly", Reading::slowly}};
    signIn();
    const QString pid = QString::number(program.process().processId());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int connection = service.session().connectionCount();
        ASSERT_TRUE(test::resetPeakResidentMemory(pid));
        const test::ResidentMemory before = programMemory();
        const qint64 pingsBefore = service.session().pingsSent();
        QElapsedTimer flooding;
        flooding.start();
        service.session().startPingFlood(row.reading);
        const bool reconnected =
            test::processEventsUntil([&] { return service.session().connectionCount() > connection; }, 60000);
        const qint64 elapsed = flooding.elapsed();
        const test::ResidentMemory after = programMemory();
        std::cout << "ping flood " << row.name << ": " << service.session().pingsSent() - pingsBefore
                  << " pings, reconnected after " << elapsed << " ms; resident " << before.residentKilobytes
                  << " kB before, peak " << after.peakKilobytes << " kB\n";
        ASSERT_TRUE(reconnected);
        if (test::peakMemoryIsMeasurable) {
            EXPECT_LE(after.peakKilobytes - before.residentKilobytes, floodGrowthCapKilobytes);
        }
        // The next row floods the next session.
        ASSERT_TRUE(test::processEventsUntil([&] { return greetings > connection; }, 30000));
    }
}

// A server that pushes a backlog and then stops reading, while the acknowledgements of the
// backlog are more than the network holds: the program, held up writing them, is not
// "online" for ever but gives the session up within three heartbeat intervals.
TEST_F(HostileServerEndToEndTest, AServerThatStopsReadingAfterABacklogIsGivenUpAndTheProgramReconnects)
{
    signIn();
    // Long message ids make long acknowledgements: a few thousand fill the network's buffers.
    constexpr int backlog = 20000;
    QList<pb::Envelope> messages;
    messages.reserve(backlog);
    for (int i = 0; i < backlog; ++i)
        messages.append(test::SessionServiceDouble::messageEvent(
            QStringLiteral("unread-%1-").arg(i).leftJustified(1000, u'x'), hostileSenderUIN, hostileAccountUIN,
            QStringLiteral("hello")));
    service.session().pushAll(messages);
    service.session().stopReading();
    QElapsedTimer stopped;
    stopped.start();

    // The program first works through the backlog until its acknowledgements fill the
    // buffers (slowly in an instrumented build), then gives the session up within three
    // intervals and waits the first reconnect's delay.
    ASSERT_TRUE(waitForSecondConnection(120000));
    std::cout << "stopped reading: reconnected after " << stopped.elapsed() << " ms\n";
}

} // namespace
} // namespace zav
