// A connection is dead when nothing moves on it, not when it moves slowly: the verdicts beat
// by beat over a link whose server's end takes a given number of bytes in each interval.

#include "infrastructure/session/ConnectionLiveness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace zav {
namespace {

using Verdict = ConnectionLiveness::Verdict;

using namespace std::chrono_literals;

// What one beat writes: a ping and a heartbeat frame.
constexpr qint64 beatBytes = 60;
constexpr std::chrono::seconds interval = 5s;
// The operating system's retransmission timeout on a short path (its floor), and behind a
// queue that holds about 16 s of traffic.
constexpr std::chrono::milliseconds shortPath = 200ms;
constexpr std::chrono::milliseconds deepQueue = 18s;

bool always(int)
{
    return true;
}

bool never(int)
{
    return false;
}

// The client's writes, the server's end taking them at its pace, and what the server says.
class SimulatedLink {
public:
    struct Server {
        // Bytes the server's end takes in an interval; none: everything there is.
        std::function<std::optional<qint64>(int interval)> takes;
        bool answersPings = true;
        // Whether it sends something of its own in an interval, whatever it takes.
        std::function<bool(int interval)> talks = never;
        // The client has stopped reading, so the server cannot be heard.
        bool heldBack = false;
        // Taking nothing, the server's end says it has no room: it stopped reading. Otherwise
        // its acknowledgements are lost on the way, and the room it last told of stays.
        bool fillsUp = false;
        std::chrono::microseconds retransmissionTimeout = shortPath;
    };

    SimulatedLink(qint64 queued, Server server) : m_written(queued), m_server(std::move(server)) {}

    // One interval of the network's time.
    void pass(int interval)
    {
        const std::optional<qint64> takes = m_server.takes(interval);
        const qint64 before = m_delivered;
        m_delivered = takes ? std::min(m_written, m_delivered + *takes) : m_written;
        m_full = m_server.fillsUp && m_delivered == before && m_written > m_delivered;
        while (!m_pingEnds.empty() && m_pingEnds.front() <= m_delivered) {
            m_pingEnds.pop_front();
            m_heard += m_server.answersPings && !m_server.heldBack;
        }
        m_heard += m_server.talks(interval) && !m_server.heldBack;
        m_now += ::zav::interval;
    }
    void writeBeat()
    {
        m_written += beatBytes;
        m_pingEnds.push_back(m_written);
    }
    ConnectionReading reading() const
    {
        SocketDelivery delivery;
        delivery.delivered = m_delivered;
        delivery.outstanding = m_written - m_delivered;
        delivery.peerFull = m_full;
        delivery.retransmissionTimeout = m_server.retransmissionTimeout;
        return ConnectionReading{m_heard, m_server.heldBack, delivery, m_now};
    }

private:
    qint64 m_written;
    qint64 m_delivered = 0;
    bool m_full = false;
    quint64 m_heard = 0;
    std::deque<qint64> m_pingEnds;
    async::Clock::TimePoint m_now;
    Server m_server;
};

// The beat at which the session ends, and why; nothing when it lasts all the beats.
struct Ending {
    int beat = 0;
    Verdict verdict = Verdict::alive;
    bool operator==(const Ending&) const = default;
};

std::optional<Ending> run(SimulatedLink link, int beats)
{
    ConnectionLiveness liveness(link.reading());
    for (int beat = 1; beat <= beats; ++beat) {
        link.pass(beat);
        const Verdict verdict = liveness.atBeat(link.reading());
        if (verdict != Verdict::alive)
            return Ending{beat, verdict};
        link.writeBeat();
        liveness.afterBeat(link.reading());
    }
    return std::nullopt;
}

std::optional<qint64> everything(int)
{
    return std::nullopt;
}

TEST(ConnectionLivenessTest, ASessionEndsWhenNothingMovesNotWhenItMovesSlowly)
{
    const auto perInterval = [](qint64 bytes) { return [bytes](int) -> std::optional<qint64> { return bytes; }; };
    const auto until = [](int last) {
        return [last](int interval) -> std::optional<qint64> {
            return interval <= last ? std::nullopt : std::optional<qint64>(0);
        };
    };
    const auto except = [](int first, int last) {
        return [first, last](int interval) { return interval < first || interval > last; };
    };
    // Behind a deep queue in the slow direction, the server's acknowledgements are dropped
    // with its data from the third interval to the twelfth, and for eight of those intervals
    // its TCP backs off and sends nothing at all.
    const auto lostUntilTheTwelfth = [](int interval) -> std::optional<qint64> {
        return interval >= 3 && interval <= 12 ? std::optional<qint64>(0) : std::nullopt;
    };
    const struct Row {
        const char* name;
        qint64 queued; // what the client had written before the first beat
        SimulatedLink::Server server;
        std::optional<Ending> ending;
    } rows[] = {
        // A backlog's acknowledgements take a hundred intervals to leave; the pings wait
        // behind them, so the server answers each one long after it was sent.
        {"a long queue over a slow link", 100000, {perInterval(1000)}, std::nullopt},
        {"a slow link that also carries the server's own traffic", 100000, {perInterval(1000), true, always},
         std::nullopt},
        {"a live server on a fast link", 0, {everything}, std::nullopt},
        {"a client that holds a silent server back", 0, {everything, false, never, true}, std::nullopt},
        {"a server heard all along whose acknowledgements are lost for a while", 20000,
         {lostUntilTheTwelfth, true, always}, std::nullopt},
        {"a slow download behind a deep queue", 20000,
         {lostUntilTheTwelfth, true, except(5, 12), false, false, deepQueue}, std::nullopt},
        // Its TCP takes nothing after the fifth interval; it still talks, so it is heard.
        {"a server that stops reading", 100000, {until(5), true, always, false, true}, Ending{7, Verdict::notReading}},
        {"a link that drops everything", 0, {perInterval(0), false}, Ending{3, Verdict::notReading}},
        // Last heard, and last taking anything, in the second interval: given up once the
        // operating system would have sent a lost segment twice.
        {"a link behind a deep queue that dies", 20000, {until(2), true, except(3, 1000), false, false, deepQueue},
         Ending{13, Verdict::notReading}},
        {"a hung server that takes everything and says nothing", 0, {everything, false}, Ending{3, Verdict::silent}},
        {"a hung server behind a deep queue", 0, {everything, false, never, false, false, deepQueue},
         Ending{11, Verdict::silent}},
        {"a server that stops answering once its pings arrive", 5000, {perInterval(1000), false},
         Ending{7, Verdict::silent}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Ending> ending = run(SimulatedLink(row.queued, row.server), 200);
        EXPECT_EQ(ending.has_value(), row.ending.has_value()) << (ending ? ending->beat : 0);
        if (ending && row.ending) {
            EXPECT_EQ(ending->beat, row.ending->beat);
            EXPECT_EQ(int(ending->verdict), int(row.ending->verdict));
        }
    }
}

} // namespace
} // namespace zav
