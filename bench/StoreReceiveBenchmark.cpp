// Incoming messages from the service double through the real store: each frame decoded,
// stored in the account's history file, shown and acknowledged. Beside each way of
// receiving, raw SQLite doing the same storing work in the same run: each frame parsed and
// its row inserted with the history's schema and file settings. All report items per
// second: messages received, rows committed.
//
// Two ways of receiving, each with its own baseline:
// - a burst: the double pushes 50 messages at once, as a server does with what waited for
//   an offline client; the iteration ends with the 50th acknowledgement. Beside it, the 50
//   rows inserted in one transaction;
// - one at a time: the double pushes the next message only once the previous one is
//   acknowledged, so nothing overlaps and each message pays the whole round trip. Beside
//   it, one row per transaction: each an INSERT of its own;
// - a backlog: the double pushes 3,000 messages at once, six times what the session buffers,
//   and the client holds it back while it works through them; the iteration ends with the
//   last acknowledgement, and the process's peak resident memory over the iteration is
//   reported beside the time (the double's frames still waiting to be sent included).
//   Beside it, the same rows inserted as many to a transaction as the store stores together.
// Every run of a case starts on a history of its own and receives ids never used before;
// once the clock has stopped it checks that the rows are in the file.
//
// The double runs on a thread of its own, as a server runs on a machine of its own, so the
// main thread does the program's work only (the CPU column); while it waits it sleeps in its
// event loop. Timed on one processor, the double's own work still takes its share of the
// time.
//
// The store signs in through the double, so the program needs the Secret Service the
// keychain tests use (scripts/with-keyring.sh).

#include "app/store/ApplicationStore.h"
#include "bench/support/BenchMain.h"
#include "bench/support/RawHistory.h"
#include "bench/support/RemoteService.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/EventLoop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUuid>

#include <memory>

namespace zav {
namespace {

using namespace zav::bench;
using test::residentMemory;
using test::resetPeakResidentMemory;
using test::ResidentMemory;

constexpr quint64 aliceUIN = 100001;
constexpr quint64 bobUIN = 100002;
// Messages pushed at once; the iteration ends with the last one's acknowledgement.
constexpr int burst = 50;
// Messages a server keeps for a client that was away, pushed at once.
constexpr int backlog = 3000;
// As many as the store takes from its buffer to store together.
constexpr int rowsStoredTogether = 100;

RemoteService::Account alice()
{
    return {QStringLiteral("alice@example.test"), QStringLiteral("alice-password"), aliceUIN, QStringLiteral("Alice"),
            QStringLiteral("alice-session-token")};
}

// A store in real-service mode on the double, signed in as Alice and online.
std::unique_ptr<ApplicationStore> signedInStore(RemoteService& service, const QString& keychainService)
{
    ApplicationStoreServices services;
    services.keychainService = keychainService;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP"), service.baseURL().toString());
    auto store = std::make_unique<ApplicationStore>(
        QStringList{QStringLiteral("murvale"), QStringLiteral("--real-service")}, environment, services);
    bool signedIn = false;
    store->signIn(QStringLiteral("alice@example.test"), QStringLiteral("alice-password"),
                  [&](StoreResult<void> result) { signedIn = result.succeeded(); });
    const bool online = test::processEventsUntil(
        [&] { return signedIn && store->state().connection.kind() == ConnectionState::Case::online; }, 10000);
    return online ? std::move(store) : nullptr;
}

// Signing out removes the keychain item the sign-in saved.
void signOut(ApplicationStore& store)
{
    store.signOut();
    test::processEventsUntil([&] { return !store.state().activeUIN.has_value(); }, 30000);
}

// Frames of messages from Bob to Alice with ids never used before.
QList<QByteArray> freshFrames(int count)
{
    const qint64 first = freshMessageNumbers(count);
    QList<QByteArray> frames;
    for (qint64 n = first; n < first + count; ++n)
        frames.append(messageFrame(n, bobUIN, aliceUIN));
    return frames;
}

// A signed-in store on the double, with a data folder of its own on the run's medium.
struct ReceivingStore {
    explicit ReceivingStore(benchmark::State& run) : folder(folderOn(int(run.range(0))))
    {
        if (!folder) {
            run.SkipWithError("no such file system here");
            return;
        }
        qputenv("XDG_DATA_HOME", folder->path().toLocal8Bit());
        const QString keychainService =
            QStringLiteral("net.zav2.bench.store.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        store = signedInStore(service, keychainService);
        if (!store)
            run.SkipWithError("could not sign in (is a Secret Service running?)");
    }

    ~ReceivingStore()
    {
        if (store)
            signOut(*store);
    }

    // After the clock: every message received must be in the state and in the file.
    void finish(benchmark::State& run, qint64 received)
    {
        run.SetItemsProcessed(received);
        if (store->state().conversations.messages(bobUIN).size() != received)
            run.SkipWithError("the state does not hold every message");
        RawDatabase file(HistoryStore::defaultDatabaseURL(aliceUIN), aliceUIN);
        if (file.messageCount(bobUIN) != received)
            run.SkipWithError("the history file does not hold every message");
    }

    std::unique_ptr<QTemporaryDir> folder;
    RemoteService service{alice()};
    std::unique_ptr<ApplicationStore> store;
};

// The double pushes count messages at once; each iteration ends with the last one's
// acknowledgement. With peakMemory, the process's peak resident memory over the iterations
// is reported beside the time.
void receiveAtOnce(benchmark::State& run, int count, bool peakMemory)
{
    ReceivingStore receiving(run);
    if (!receiving.store)
        return;
    qint64 received = 0;
    qint64 peakKilobytes = 0;
    for (auto _ : run) {
        QList<QByteArray> frames = freshFrames(count);
        const int target = receiving.service.acknowledgements() + count;
        if (peakMemory && !resetPeakResidentMemory()) {
            run.SkipWithError("the peak resident memory cannot be reset here");
            return;
        }
        const auto start = Clock::now();
        receiving.service.push(std::move(frames), RemoteService::Pace::atOnce);
        const bool all = receiving.service.waitFor(target);
        run.SetIterationTime(secondsSince(start));
        if (!all) {
            run.SkipWithError("not every message was acknowledged");
            return;
        }
        if (peakMemory)
            peakKilobytes = std::max(peakKilobytes, residentMemory().value_or(ResidentMemory{}).peakKilobytes);
        received += count;
    }
    if (peakMemory)
        run.counters["peak_rss_MiB"] = double(peakKilobytes) / 1024.0;
    receiving.finish(run, received);
}

void BM_StoreReceivesBurst(benchmark::State& run)
{
    receiveAtOnce(run, burst, false);
}

void BM_StoreReceivesBacklog(benchmark::State& run)
{
    receiveAtOnce(run, backlog, true);
}

void BM_StoreReceivesOneAtATime(benchmark::State& run)
{
    ReceivingStore receiving(run);
    if (!receiving.store)
        return;
    qint64 received = 0;
    for (auto _ : run) {
        QList<QByteArray> frames = freshFrames(burst);
        const int target = receiving.service.acknowledgements() + burst;
        const auto start = Clock::now();
        receiving.service.push(std::move(frames), RemoteService::Pace::eachAfterAcknowledgement);
        const bool all = receiving.service.waitFor(target);
        run.SetIterationTime(secondsSince(start));
        if (!all) {
            run.SkipWithError("a message was not acknowledged");
            return;
        }
        received += burst;
    }
    receiving.finish(run, received);
}

// The raw side (RawReceiver): count frames, rowsPerTransaction rows to a transaction, on a
// connection with the history's file settings.
void receiveRaw(benchmark::State& run, int rowsPerTransaction, int count = burst)
{
    const auto folder = folderOn(int(run.range(0)));
    if (!folder) {
        run.SkipWithError("no such file system here");
        return;
    }
    RawDatabase raw(folder->filePath(QStringLiteral("history.sqlite3")), aliceUIN);
    RawReceiver receiver(raw);
    qint64 stored = 0;
    for (auto _ : run) {
        const QList<QByteArray> frames = freshFrames(count);
        const auto start = Clock::now();
        const bool written = receiver.store(frames, rowsPerTransaction);
        run.SetIterationTime(secondsSince(start));
        if (!written) {
            run.SkipWithError("a raw insert failed");
            return;
        }
        stored += count;
    }
    run.SetItemsProcessed(stored);
    if (raw.messageCount(bobUIN) != stored)
        run.SkipWithError("the file does not hold every row");
}

void BM_RawBatchedInserts(benchmark::State& run)
{
    receiveRaw(run, burst);
}

void BM_RawOneRowPerTransaction(benchmark::State& run)
{
    receiveRaw(run, 1);
}

void BM_RawBacklogInserts(benchmark::State& run)
{
    receiveRaw(run, rowsStoredTogether, backlog);
}

BENCHMARK(BM_StoreReceivesBurst)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_RawBatchedInserts)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_StoreReceivesOneAtATime)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_RawOneRowPerTransaction)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_StoreReceivesBacklog)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_RawBacklogInserts)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QCoreApplication>(argc, argv, zav::bench::Home::privateFolder);
}
