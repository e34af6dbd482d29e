// What one state-changing action costs with a small state (100 messages in one
// conversation, 100 contacts) and a large one (100,000 messages in one conversation,
// 5,000 contacts). Every timed iteration changes the state, which is checked after the
// clock stops; whatever restores the state for the next iteration runs untimed.

#include "bench/support/BenchData.h"
#include "domain/ApplicationReducer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <vector>

namespace zav {
namespace {

using Action = ApplicationAction;
using Clock = std::chrono::steady_clock;

using bench::account;
using bench::firstContactUIN;

struct Fixture {
    ApplicationState state;
    quint64 busyPeer = 0;  // holds every message; the last contact of the list
    quint64 quietPeer = 0; // the first contact
};

ChatMessage messageNumber(quint64 peer, qint64 n)
{
    const bool outgoing = n % 2 == 0;
    return ChatMessage{bench::uuidLikeText('l', n), bench::uuidLikeText('s', n), peer, outgoing,
                       QStringLiteral("message number %1 with some ordinary text").arg(n),
                       Date::fromSecondsSinceReferenceDate(double(n)), DeliveryState::serverAccepted, {}, std::nullopt};
}

Fixture fixture(qint64 messageCount, qint64 contactCount)
{
    Fixture f;
    ApplicationReducer::apply(f.state, Action::signedIn(account, QStringLiteral("Me"), false));
    ApplicationReducer::apply(
        f.state, Action::replaceContacts({}, bench::numberedContacts(contactCount, firstContactUIN, QStringLiteral("Contact"))));
    f.quietPeer = firstContactUIN;
    f.busyPeer = quint64(firstContactUIN + contactCount - 1);
    for (qint64 n = 0; n < messageCount; ++n) {
        const ChatMessage message = messageNumber(f.busyPeer, n);
        ApplicationReducer::apply(f.state,
                                  message.outgoing ? Action::queueMessage(message) : Action::receiveMessage(message));
    }
    return f;
}

double secondsBetween(Clock::time_point start, Clock::time_point stop)
{
    return std::chrono::duration<double>(stop - start).count();
}

// Applies the action with the clock running around it alone.
void timedApply(benchmark::State& run, ApplicationState& state, const Action& action)
{
    const Clock::time_point start = Clock::now();
    ApplicationReducer::apply(state, action);
    const Clock::time_point stop = Clock::now();
    run.SetIterationTime(secondsBetween(start, stop));
}

void failUnless(benchmark::State& run, bool changed)
{
    if (!changed)
        run.SkipWithError("an iteration left the state unchanged");
}

// A new incoming message for the busy peer, applied and timed; it must really be added.
void timeIncomingMessage(benchmark::State& run, Fixture& f, qint64 number)
{
    ChatMessage message = messageNumber(f.busyPeer, number);
    message.outgoing = false;
    const Action action = Action::receiveMessage(std::move(message));
    const qsizetype before = f.state.conversations.messageCount();
    timedApply(run, f.state, action);
    failUnless(run, f.state.conversations.messageCount() == before + 1);
}

// A new incoming message for a conversation that is not open. The small state is
// rebuilt every 10 messages, the large one grows by at most 10% in a run, so both stay
// close to their nominal size.
void BM_StateChange_NewIncoming(benchmark::State& run)
{
    const qint64 messages = run.range(0);
    const qint64 contacts = run.range(1);
    Fixture f = fixture(messages, contacts);
    qint64 added = 0;
    qint64 next = 10'000'000;
    for (auto _ : run) {
        if (added == messages / 10) {
            f = fixture(messages, contacts);
            added = 0;
        }
        timeIncomingMessage(run, f, next++);
        ++added;
    }
}

// The same without rebuilding: both states grow by the same 10,000 messages (the small one
// to 10,100), so both take the same amount of memory never used before. Rebuilt every 10
// messages, the small state reuses the memory its predecessor freed, still cached and
// mapped, which no growing history does; here the sizes differ only in what they hold.
void BM_StateChange_NewIncomingGrowing(benchmark::State& run)
{
    Fixture f = fixture(run.range(0), run.range(1));
    qint64 next = 10'000'000;
    for (auto _ : run) {
        timeIncomingMessage(run, f, next++);
    }
}

// Acceptance of an outgoing message in the middle of the conversation, alternating its
// server id.
void BM_StateChange_ServerAccepted(benchmark::State& run)
{
    Fixture f = fixture(run.range(0), run.range(1));
    const QString target = bench::uuidLikeText('l', (run.range(0) / 2) & ~qint64(1));
    const Action actions[] = {Action::markServerAccepted(target, QStringLiteral("accepted-a")),
                              Action::markServerAccepted(target, QStringLiteral("accepted-b"))};
    const Conversations::Position position = f.state.conversations.positionsOfID(target).at(0);
    std::size_t next = 0;
    for (auto _ : run) {
        const std::optional<QString> before = f.state.conversations.at(position).serverID;
        timedApply(run, f.state, actions[next]);
        failUnless(run, f.state.conversations.at(position).serverID != before);
        next ^= 1;
    }
}

// Delivery of an accepted outgoing message; the message is set back to accepted untimed.
void BM_StateChange_RecipientDelivered(benchmark::State& run)
{
    Fixture f = fixture(run.range(0), run.range(1));
    const qint64 target = (run.range(0) / 2) & ~qint64(1);
    const Action action = Action::markRecipientDelivered(bench::uuidLikeText('s', target));
    const Conversations::Position position = f.state.conversations.positionsOfID(bench::uuidLikeText('l', target)).at(0);
    const ChatMessage accepted = f.state.conversations.at(position);
    for (auto _ : run) {
        timedApply(run, f.state, action);
        failUnless(run, f.state.conversations.at(position).delivery == DeliveryState::recipientDelivered);
        f.state.conversations.replace(position, accepted);
    }
}

// A presence change of the last contact of the list.
void BM_StateChange_Presence(benchmark::State& run)
{
    Fixture f = fixture(run.range(0), run.range(1));
    const Action actions[] = {Action::updatePresence(f.busyPeer, PresenceStatus::away, false),
                              Action::updatePresence(f.busyPeer, PresenceStatus::online, true)};
    const Contact& contact = f.state.contacts.constLast();
    std::size_t next = 0;
    for (auto _ : run) {
        const PresenceStatus before = contact.presence;
        timedApply(run, f.state, actions[next]);
        failUnless(run, f.state.contacts.constLast().presence != before);
        next ^= 1;
    }
}

// Opening one conversation, then the other.
void BM_StateChange_SelectConversation(benchmark::State& run)
{
    Fixture f = fixture(run.range(0), run.range(1));
    const Action actions[] = {Action::selectConversation(f.busyPeer), Action::selectConversation(f.quietPeer)};
    std::size_t next = 0;
    for (auto _ : run) {
        const std::optional<quint64> before = f.state.selectedPeerUIN;
        timedApply(run, f.state, actions[next]);
        failUnless(run, f.state.selectedPeerUIN != before);
        next ^= 1;
    }
}

// This thread's CPU time: unlike the wall clock, it leaves out the time the thread waits
// while others run, so a slow single action shows as the work it really did.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One conversation grows from nothing past 110,000 messages; the slowest single
// message is reported (worst_us), next to the mean, by wall time and by this thread's CPU
// time (worst_cpu_us, mean_cpu_us; at_message: the message count where the CPU worst was).
void BM_WorstNewIncomingWhileGrowing(benchmark::State& run)
{
    constexpr qint64 total = 110'000;
    for (auto _ : run) {
        Fixture f = fixture(0, 5000);
        double worst = 0;
        double sum = 0;
        double worstCpu = 0;
        double sumCpu = 0;
        qint64 worstCpuAt = 0;
        for (qint64 n = 0; n < total; ++n) {
            ChatMessage message = messageNumber(f.busyPeer, n);
            message.outgoing = false;
            const Action action = Action::receiveMessage(std::move(message));
            const double cpuStart = threadCpuSeconds();
            const Clock::time_point start = Clock::now();
            ApplicationReducer::apply(f.state, action);
            const double seconds = secondsBetween(start, Clock::now());
            const double cpuSeconds = threadCpuSeconds() - cpuStart;
            worst = std::max(worst, seconds);
            sum += seconds;
            if (cpuSeconds > worstCpu) {
                worstCpu = cpuSeconds;
                worstCpuAt = n;
            }
            sumCpu += cpuSeconds;
        }
        failUnless(run, f.state.conversations.messageCount() == total);
        run.SetIterationTime(sum);
        run.counters["worst_us"] = worst * 1e6;
        run.counters["mean_us"] = sum / double(total) * 1e6;
        run.counters["worst_cpu_us"] = worstCpu * 1e6;
        run.counters["mean_cpu_us"] = sumCpu / double(total) * 1e6;
        run.counters["at_message"] = double(worstCpuAt);
    }
}

// The same growth five times over. A single slow message in one run may be another
// program's doing (this thread preempted, or its virtual processor); a step that is slow in
// every run is this code's. Reported: the slowest message by its fastest of the five runs,
// wall and CPU (worst_us, worst_cpu_us, at_message), and the plain slowest (any_worst_us).
void BM_WorstNewIncomingWhileGrowing_EveryRun(benchmark::State& run)
{
    constexpr qint64 total = 110'000;
    constexpr int runs = 5;
    for (auto _ : run) {
        std::vector<double> fastestWall(total, std::numeric_limits<double>::max());
        std::vector<double> fastestCpu(total, std::numeric_limits<double>::max());
        double anyWorst = 0;
        double sum = 0;
        for (int r = 0; r < runs; ++r) {
            Fixture f = fixture(0, 5000);
            for (qint64 n = 0; n < total; ++n) {
                ChatMessage message = messageNumber(f.busyPeer, n);
                message.outgoing = false;
                const Action action = Action::receiveMessage(std::move(message));
                const double cpuStart = threadCpuSeconds();
                const Clock::time_point start = Clock::now();
                ApplicationReducer::apply(f.state, action);
                const double seconds = secondsBetween(start, Clock::now());
                const double cpuSeconds = threadCpuSeconds() - cpuStart;
                fastestWall[std::size_t(n)] = std::min(fastestWall[std::size_t(n)], seconds);
                fastestCpu[std::size_t(n)] = std::min(fastestCpu[std::size_t(n)], cpuSeconds);
                anyWorst = std::max(anyWorst, seconds);
                sum += seconds;
            }
            failUnless(run, f.state.conversations.messageCount() == total);
        }
        const auto worstCpu = std::max_element(fastestCpu.begin(), fastestCpu.end());
        run.SetIterationTime(sum);
        run.counters["worst_us"] = *std::max_element(fastestWall.begin(), fastestWall.end()) * 1e6;
        run.counters["worst_cpu_us"] = *worstCpu * 1e6;
        run.counters["at_message"] = double(worstCpu - fastestCpu.begin());
        run.counters["any_worst_us"] = anyWorst * 1e6;
        run.counters["mean_us"] = sum / double(total * runs) * 1e6;
    }
}

BENCHMARK(BM_StateChange_NewIncoming)->Args({100, 100})->Args({100000, 5000})->UseManualTime()->Iterations(10000);
BENCHMARK(BM_StateChange_NewIncomingGrowing)->Args({100, 100})->Args({100000, 5000})->UseManualTime()->Iterations(10000);
BENCHMARK(BM_StateChange_ServerAccepted)->Args({100, 100})->Args({100000, 5000})->UseManualTime();
BENCHMARK(BM_StateChange_RecipientDelivered)->Args({100, 100})->Args({100000, 5000})->UseManualTime();
BENCHMARK(BM_StateChange_Presence)->Args({100, 100})->Args({100000, 5000})->UseManualTime();
BENCHMARK(BM_StateChange_SelectConversation)->Args({100, 100})->Args({100000, 5000})->UseManualTime();
BENCHMARK(BM_WorstNewIncomingWhileGrowing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstNewIncomingWhileGrowing_EveryRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zav
