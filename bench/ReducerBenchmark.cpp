// Applying one action must cost about the same whatever the number of messages held:
// each benchmark runs on states of 100 and of 100,000 messages.

#include "bench/support/BenchData.h"
#include "bench/support/BenchMain.h"
#include "domain/ApplicationReducer.h"

#include <benchmark/benchmark.h>

namespace zav {
namespace {

using Action = ApplicationAction;

using bench::account;
constexpr quint64 firstPeer = 200000;
constexpr qint64 peerCount = 100;

using bench::localID;

QString serverID(qint64 n)
{
    return bench::serverIDText(n);
}

// messageCount messages spread over up to 100 conversations; every message has a
// local id and a server id.
ApplicationState stateWith(qint64 messageCount)
{
    ApplicationState state = ApplicationReducer::reduce(ApplicationState::signedOut(false),
                                                        Action::signedIn(account, QStringLiteral("Me"), false));
    for (Contact& contact : bench::numberedContacts(peerCount, firstPeer, QStringLiteral("Peer")))
        state.contacts.append(std::move(contact));
    for (qint64 n = 0; n < messageCount; ++n) {
        const ChatMessage message = bench::busyAccountMessage(n, firstPeer, peerCount);
        ApplicationReducer::apply(state,
                                  message.outgoing ? Action::queueMessage(message) : Action::receiveMessage(message));
    }
    return state;
}

void BM_ApplyMarkServerAccepted(benchmark::State& run)
{
    const qint64 size = run.range(0);
    ApplicationState state = stateWith(size);
    // Alternates the server id of one outgoing message, so the index changes every time.
    const qint64 target = (size / 2) & ~qint64(1);
    const Action actions[] = {Action::markServerAccepted(localID(target), QStringLiteral("alt-a")),
                              Action::markServerAccepted(localID(target), QStringLiteral("alt-b"))};
    std::size_t next = 0;
    for (auto _ : run) {
        ApplicationReducer::apply(state, actions[next]);
        next ^= 1;
    }
    benchmark::DoNotOptimize(state.conversations.messageCount());
}

// Every receipt marks a message still to be marked; the messages are put back untimed once
// each has been marked.
void BM_ApplyMarkRecipientDelivered(benchmark::State& run)
{
    const qint64 size = run.range(0);
    ApplicationState state = stateWith(size);
    bench::ReceiptPasses receipts(size);
    for (auto _ : run) {
        ApplicationReducer::apply(state, Action::markRecipientDelivered(serverID(receipts.next())));
        if (receipts.passComplete()) {
            run.PauseTiming();
            const bool marked = receipts.startPass(state.conversations);
            run.ResumeTiming();
            if (!marked) {
                run.SkipWithError("a receipt changed nothing");
                break;
            }
        }
    }
    if (bench::ReceiptPasses::deliveredCount(state.conversations) != receipts.markedThisPass())
        run.SkipWithError("a receipt changed nothing");
}

void BM_ApplyReceiveDuplicate(benchmark::State& run)
{
    const qint64 size = run.range(0);
    ApplicationState state = stateWith(size);
    ChatMessage duplicate{QStringLiteral("dup"), serverID(size - 1), firstPeer, false, QStringLiteral("again"),
                          Date(), DeliveryState::recipientDelivered, {}, std::nullopt};
    const Action action = Action::receiveMessage(duplicate);
    for (auto _ : run)
        ApplicationReducer::apply(state, action);
}

void BM_ApplyMergePersisted(benchmark::State& run)
{
    const qint64 size = run.range(0);
    ApplicationState state = stateWith(size);
    const qint64 target = size / 2;
    ChatMessage stored = state.conversations.at(state.conversations.positionsOfID(localID(target)).at(0));
    for (auto _ : run) {
        stored.text = stored.text.size() % 2 ? QStringLiteral("even") : QStringLiteral("odd");
        ApplicationReducer::apply(state, Action::mergePersistedMessage(stored));
    }
}

// Each iteration appends one new message; a fixed number of iterations keeps the two
// sizes apart.
void BM_ApplyReceiveNewMessage(benchmark::State& run)
{
    const qint64 size = run.range(0);
    ApplicationState state = stateWith(size);
    qint64 n = size;
    for (auto _ : run) {
        ChatMessage message{localID(n), serverID(n), quint64(firstPeer + n % peerCount), false,
                            QStringLiteral("new"), Date(), DeliveryState::recipientDelivered, {}, std::nullopt};
        ApplicationReducer::apply(state, Action::receiveMessage(std::move(message)));
        ++n;
    }
}

// The pure form copies the state first; shown for contrast with the in-place form.
void BM_ReduceCopyMarkRecipientDelivered(benchmark::State& run)
{
    const qint64 size = run.range(0);
    const ApplicationState state = stateWith(size);
    const Action action = Action::markRecipientDelivered(serverID(size / 2));
    for (auto _ : run)
        benchmark::DoNotOptimize(ApplicationReducer::reduce(state, action));
}

BENCHMARK(BM_ApplyMarkServerAccepted)->Arg(100)->Arg(100000);
BENCHMARK(BM_ApplyMarkRecipientDelivered)->Arg(100)->Arg(100000);
BENCHMARK(BM_ApplyReceiveDuplicate)->Arg(100)->Arg(100000);
BENCHMARK(BM_ApplyMergePersisted)->Arg(100)->Arg(100000);
BENCHMARK(BM_ApplyReceiveNewMessage)->Arg(100)->Arg(100000)->Iterations(20000);
BENCHMARK(BM_ReduceCopyMarkRecipientDelivered)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runSelectedBenchmarks(argc, argv);
}
