// A connection is dead when nothing moves on it, not when it moves slowly: the verdicts beat
// by beat over a link whose server's end takes a given number of bytes in each interval.

#include "infrastructure/session/ConnectionLiveness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

namespace zav {
namespace {

using Verdict = ConnectionLiveness::Verdict;

// What one beat writes: a ping and a heartbeat frame.
constexpr qint64 beatBytes = 60;

// The client's writes, the server's end taking them at its pace, and what the server says.
class SimulatedLink {
public:
    struct Server {
        // Bytes the server's end takes in an interval; none: everything there is.
        std::function<std::optional<qint64>(int interval)> takes;
        bool answersPings = true;
        // Sends something of its own in every interval, whatever it takes.
        bool talks = false;
        // The client has stopped reading, so the server cannot be heard.
        bool heldBack = false;
    };

    SimulatedLink(qint64 queued, Server server) : m_written(queued), m_server(std::move(server)) {}

    // One interval of the network's time.
    void pass(int interval)
    {
        const std::optional<qint64> takes = m_server.takes(interval);
        m_delivered = takes ? std::min(m_written, m_delivered + *takes) : m_written;
        while (!m_pingEnds.empty() && m_pingEnds.front() <= m_delivered) {
            m_pingEnds.pop_front();
            m_heard += m_server.answersPings && !m_server.heldBack;
        }
        m_heard += m_server.talks && !m_server.heldBack;
    }
    void writeBeat()
    {
        m_written += beatBytes;
        m_pingEnds.push_back(m_written);
    }
    ConnectionReading reading() const
    {
        return ConnectionReading{m_heard, m_server.heldBack, SocketDelivery{m_delivered, m_written - m_delivered}};
    }

private:
    qint64 m_written;
    qint64 m_delivered = 0;
    quint64 m_heard = 0;
    std::deque<qint64> m_pingEnds;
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
    ConnectionLiveness liveness(link.reading().framesHeard);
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
    const struct Row {
        const char* name;
        qint64 queued; // what the client had written before the first beat
        SimulatedLink::Server server;
        std::optional<Ending> ending;
    } rows[] = {
        // A backlog's acknowledgements take a hundred intervals to leave; the pings wait
        // behind them, so the server answers each one long after it was sent.
        {"a long queue over a slow link", 100000, {perInterval(1000)}, std::nullopt},
        {"a slow link that also carries the server's own traffic", 100000, {perInterval(1000), true, true},
         std::nullopt},
        {"a live server on a fast link", 0, {everything}, std::nullopt},
        {"a client that holds a silent server back", 0, {everything, false, false, true}, std::nullopt},
        // Its TCP takes nothing after the fifth interval; it still talks, so it is heard.
        {"a server that stops reading", 100000, {until(5), true, true}, Ending{7, Verdict::notReading}},
        {"a link that drops everything", 0, {perInterval(0), false}, Ending{3, Verdict::notReading}},
        {"a hung server that takes everything and says nothing", 0, {everything, false}, Ending{3, Verdict::silent}},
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
