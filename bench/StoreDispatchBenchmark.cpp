// Applying one action through the application store (the in-place reduction and the one
// notification of its observers) must cost the same whatever the number of messages the
// state holds: each benchmark runs on states of 100 and of 100,000 messages.

#include "app/store/ApplicationStore.h"
#include "bench/support/BenchData.h"
#include "bench/support/BenchMain.h"
#include "tests/support/StoreTestAccess.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>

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

// A store signed in as one account whose conversations hold messageCount messages, with
// one observer that reads what it is given, as the coordinator does.
std::unique_ptr<ApplicationStore> storeWith(qint64 messageCount)
{
    ApplicationStoreServices services;
    services.keychainService = QStringLiteral("net.zav2.bench.store");
    auto store = std::make_unique<ApplicationStore>(QStringList{QStringLiteral("bench"), QStringLiteral("--mock")},
                                                    QProcessEnvironment(), services);
    StoreTestAccess::apply(*store, Action::signedIn(account, QStringLiteral("Me"), false));
    StoreTestAccess::apply(*store,
                           Action::replaceContacts({}, bench::numberedContacts(peerCount, firstPeer, QStringLiteral("Peer"))));
    for (qint64 n = 0; n < messageCount; ++n) {
        const ChatMessage message = bench::busyAccountMessage(n, firstPeer, peerCount);
        StoreTestAccess::apply(*store,
                               message.outgoing ? Action::queueMessage(message) : Action::receiveMessage(message));
    }
    store->observers().emplace(QUuid::createUuid(), [](const ApplicationState& state) {
        benchmark::DoNotOptimize(state.conversations.messageCount());
    });
    return store;
}

void dispatch(ApplicationStore& store, const Action& action)
{
    StoreTestAccess::apply(store, action);
    store.notifyObservers();
}

void BM_StoreMarkServerAccepted(benchmark::State& run)
{
    const qint64 size = run.range(0);
    const auto store = storeWith(size);
    const qint64 target = (size / 2) & ~qint64(1);
    const Action actions[] = {Action::markServerAccepted(localID(target), QStringLiteral("alt-a")),
                              Action::markServerAccepted(localID(target), QStringLiteral("alt-b"))};
    std::size_t next = 0;
    for (auto _ : run) {
        dispatch(*store, actions[next]);
        next ^= 1;
    }
}

// Every receipt marks a message still to be marked; the messages are put back untimed once
// each has been marked.
void BM_StoreMarkRecipientDelivered(benchmark::State& run)
{
    const qint64 size = run.range(0);
    const auto store = storeWith(size);
    Conversations& conversations = StoreTestAccess::mutableState(*store).conversations;
    bench::ReceiptPasses receipts(size);
    for (auto _ : run) {
        dispatch(*store, Action::markRecipientDelivered(serverID(receipts.next())));
        if (receipts.passComplete()) {
            run.PauseTiming();
            const bool marked = receipts.startPass(conversations);
            run.ResumeTiming();
            if (!marked) {
                run.SkipWithError("a receipt changed nothing");
                break;
            }
        }
    }
    if (bench::ReceiptPasses::deliveredCount(conversations) != receipts.markedThisPass())
        run.SkipWithError("a receipt changed nothing");
}

void BM_StoreUpdatePresence(benchmark::State& run)
{
    const auto store = storeWith(run.range(0));
    bool away = false;
    for (auto _ : run) {
        dispatch(*store, Action::updatePresence(firstPeer + 7, away ? PresenceStatus::away : PresenceStatus::online,
                                                false));
        away = !away;
    }
}

// The same receipt every time, the message put back untimed in between, so that the two
// sizes touch the same message: in the case above, the small state's messages are always in
// the cache, the large one's never.
void BM_StoreMarkRecipientDeliveredChanging(benchmark::State& run)
{
    const qint64 size = run.range(0);
    const auto store = storeWith(size);
    const qint64 target = (size / 2) | 1; // an incoming message
    const Action action = Action::markRecipientDelivered(serverID(target));
    ApplicationState& state = StoreTestAccess::mutableState(*store);
    const Conversations::Position position = state.conversations.positionsOfServerID(serverID(target)).at(0);
    const ChatMessage accepted = state.conversations.at(position);
    for (auto _ : run) {
        const auto start = std::chrono::steady_clock::now();
        dispatch(*store, action);
        run.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (state.conversations.at(position).delivery != DeliveryState::recipientDelivered)
            run.SkipWithError("the receipt changed nothing");
        state.conversations.replace(position, accepted);
    }
}

// Each iteration appends one message; a fixed number of iterations keeps the sizes apart.
void BM_StoreReceiveNewMessage(benchmark::State& run)
{
    const qint64 size = run.range(0);
    const auto store = storeWith(size);
    qint64 n = size;
    for (auto _ : run) {
        ChatMessage message{localID(n), serverID(n), quint64(firstPeer + n % peerCount), false,
                            QStringLiteral("new"), Date(), DeliveryState::recipientDelivered, {}, std::nullopt};
        dispatch(*store, Action::receiveMessage(std::move(message)));
        ++n;
    }
}

// A million messages shows where the cost stops moving: what differs between 100 and
// 100,000 is where the touched message lives in memory, not the work done.
BENCHMARK(BM_StoreMarkServerAccepted)->Arg(100)->Arg(100000);
BENCHMARK(BM_StoreMarkRecipientDelivered)->Arg(100)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_StoreMarkRecipientDeliveredChanging)->Arg(100)->Arg(100000)->UseManualTime();
BENCHMARK(BM_StoreUpdatePresence)->Arg(100)->Arg(100000);
BENCHMARK(BM_StoreReceiveNewMessage)->Arg(100)->Arg(100000)->Arg(1000000)->Iterations(20000);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QCoreApplication>(argc, argv, zav::bench::Home::privateFolder);
}
