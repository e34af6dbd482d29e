// A connection is alive only if it is heard and what is written to it leaves: a server
// that stops reading is given up however much it still says, and nothing a server sends
// makes what waits to be written grow without bound.

#include "tests/session/SessionTestSupport.h"
#include "tests/support/ResidentMemory.h"

#include <chrono>

namespace zav::test {
namespace {

using namespace std::chrono_literals;

// What the process may come to hold above its size when a flood starts: the bytes allowed
// to wait for the network, and room for everything else. Without a bound a flood passes it
// within a second. (The address sanitizer keeps freed memory back for a while, so its
// builds are not measured.)
constexpr qint64 floodGrowthCapKilobytes = 64 * 1024;

ChatMessage longOutgoingMessage(int number)
{
    ChatMessage message;
    message.id = QStringLiteral("local-%1").arg(number);
    message.peerUIN = peerUIN;
    message.outgoing = true;
    message.text = QString(16000, QLatin1Char('w'));
    message.timestamp = Date::fromUnixMilliseconds(1700000000123);
    return message;
}

// Starts an operation on the event loop; its completion tells when it has ended.
std::shared_ptr<Completion> startOperation(QCoro::Task<void> task)
{
    auto completion = std::make_shared<Completion>();
    completeInto(std::move(task), completion);
    return completion;
}

class SessionDrainTest : public SessionFixture {
protected:
    // How much more than at the start of the run the process has held at its peak.
    qint64 peakGrowthKilobytes() const
    {
        return residentMemory().value_or(ResidentMemory{}).peakKilobytes - m_startKilobytes;
    }
    void startMeasuring()
    {
        ASSERT_TRUE(resetPeakResidentMemory());
        m_startKilobytes = residentMemory().value_or(ResidentMemory{}).residentKilobytes;
    }
    bool pastTheCap() const
    {
        return peakMemoryIsMeasurable && peakGrowthKilobytes() > floodGrowthCapKilobytes;
    }

private:
    qint64 m_startKilobytes = 0;
};

// The server goes on talking at every beat, so it is never silent; one of them has stopped
// reading while the client has more to write than the network holds. What was handed to
// the socket by one beat, its heartbeat included, must have left it two beats later, or the
// connection is reset.
TEST_F(SessionDrainTest, AServerThatStopsReadingIsGivenUpWithinThreeBeatsOneThatReadsIsKept)
{
    server.serverHello().set_heartbeat_interval_seconds(5);
    const struct Row {
        const char* name;
        bool reads;
    } rows[] = {{"stops reading", false}, {"reads", true}};
    int sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionController& session = online();
        if (!row.reads)
            server.stopReading();
        // Until a send no longer finishes: it waits in the client, behind what the network
        // holds (tens of MiB at most on loopback). A server that reads takes all of a few MiB.
        bool stuck = false;
        for (int count = 0; count < (row.reads ? 300 : 4000) && !stuck; ++count) {
            const std::shared_ptr<Completion> sending = startOperation(session.sendMessage(longOutgoingMessage(++sent)));
            stuck = !processEventsUntil([&] { return sending->done; }, row.reads ? 5000 : 300);
            ASSERT_TRUE(stuck || failureName(sending->error).empty()) << failureName(sending->error);
        }
        ASSERT_EQ(stuck, !row.reads);

        for (int beat = 1; beat <= 4 && !session.events().isFinished(); ++beat) {
            server.push(SessionServiceDouble::presenceEvent(peerUIN, wire::PRESENCE_STATUS_AWAY));
            ASSERT_TRUE(processEventsUntil([&] { return session.events().bufferedCount() == std::size_t(beat); }));
            ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 1; }));
            clock.advance(5s);
            ASSERT_TRUE(processEventsUntil([&] {
                return session.events().isFinished() || session.clientSequence() == quint64(sent + 1 + beat);
            }));
            EXPECT_EQ(session.events().isFinished(), !row.reads && beat >= 3) << "beat " << beat;
        }
        if (row.reads) {
            EXPECT_TRUE(session.isConnected());
            EXPECT_EQ(session.terminalErrorDescription(), std::nullopt);
            session.disconnect();
            sent = 0;
            continue;
        }
        EXPECT_EQ(session.terminalErrorDescription(), QStringLiteral("server-not-reading"));
        EXPECT_FALSE(session.isConnected());
        // Given up as dead, the connection is reset: read again, the server finds what its end
        // had taken before, but nothing of what still waited in the client, and no closing
        // handshake. What waited goes out again on the next session, never twice.
        server.wakeUp();
        EXPECT_EQ(clientCloseCode(), 0);
        EXPECT_LT(server.envelopes(wire::Envelope::kMessageSend).size(), sent);
        ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() == 0; }));
        sent = 0;
    }
}

// A server that pings as fast as it can obliges the client to a pong for each. Taken in as
// they come, the pongs cost nothing and the session stays; taken slowly or not at all, the
// session ends once too much waits, before memory grows much.
TEST_F(SessionDrainTest, APingFloodEndsTheSessionOnceTooMuchWaitsUnlessItIsReadAsItComes)
{
    using Reading = SessionServiceDouble::FloodReading;
    const struct Row {
        const char* name;
        Reading reading;
        bool ends;
    } rows[] = {
        {"not read", Reading::none, true},
        {"read slowly", Reading::slowly, true},
        {"read as it comes", Reading::fully, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionController& session = online();
        startMeasuring();
        server.startPingFlood(row.reading);
        // Far more pongs than may wait: a client that answered them all into memory would
        // hold tens of MiB.
        constexpr qint64 manyPings = 200000;
        ASSERT_TRUE(processEventsUntil(
            [&] { return session.events().isFinished() || server.pingsSent() >= manyPings || pastTheCap(); },
            60000));
        EXPECT_EQ(session.events().isFinished(), row.ends) << server.pingsSent() << " pings sent";
        if (peakMemoryIsMeasurable) {
            EXPECT_LE(peakGrowthKilobytes(), floodGrowthCapKilobytes);
        }
        if (row.ends) {
            EXPECT_TRUE(session.terminalErrorDescription().value_or(QString()).contains("waited to be written"))
                << session.terminalErrorDescription().value_or(QString()).toStdString();
            EXPECT_FALSE(session.isConnected());
        } else {
            EXPECT_TRUE(session.isConnected());
        }
        controller.reset();
        processEventsFor(20);
    }
}

} // namespace
} // namespace zav::test
