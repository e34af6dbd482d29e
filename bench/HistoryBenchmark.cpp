// The history beside raw SQLite doing the same work in the same run:
// - receiving a message: its frame decoded, merged into the history on the store's worker
//   and read back, against the frame parsed into a kept arena and its row inserted in
//   autocommit, a transaction of its own (same file settings, statement prepared once), on
//   tmpfs and on disk, into a conversation that holds no message yet and one that holds
//   100,000. Each run writes a fresh file; once the clock has stopped it checks that the
//   file holds a row for every iteration. The raw row is one INSERT on its own, which
//   SQLite commits by itself: the fastest way to commit one row.
// - receiving a burst: 50 frames decoded and merged in one transaction on the worker, which
//   also writes that the 50 of the run before were shown, as the store does while messages
//   keep arriving; against the 50 frames parsed and their rows inserted in one transaction.
//   After the clock it checks the rows, and that no message is left listed as unshown.
// - opening a conversation: the newest 500 of its messages, against the same SELECT
//   stepped raw. Every iteration reads the same 500 rows, so after the first they come
//   from SQLite's page cache on both sides: the figures are those of a warm open (a
//   conversation opened again), not of a read from the device.
// Only the work itself is timed; building frames is not.

#include "bench/support/BenchMain.h"
#include "bench/support/RawHistory.h"
#include "infrastructure/history/DurableMessageReceiver.h"
#include "tests/support/Await.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <ctime>
#include <memory>
#include <stdexcept>

namespace zav {
namespace {

using namespace zav::bench;

constexpr quint64 owner = 100001;
constexpr quint64 peer = 200002;

// ---- Receiving a message -----------------------------------------------------------

// A history file whose conversation with the peer already holds `count` messages, written
// in one transaction.
void fill(const QString& path, qint64 count)
{
    RawDatabase raw(path, owner);
    sqlite3_stmt* insert = raw.prepare(rawInsert);
    raw.exec("BEGIN;");
    for (qint64 n = 0; n < count; ++n) {
        bindRow(insert, freshMessageNumbers(1), peer);
        if (!RawDatabase::step(insert))
            throw std::runtime_error("a row could not be stored");
    }
    raw.exec("COMMIT;");
}

// A fresh history file on the run's medium holding the run's number of stored messages.
std::unique_ptr<QTemporaryDir> filledFolder(benchmark::State& run)
{
    auto folder = folderOn(int(run.range(0)));
    if (!folder) {
        run.SkipWithError("no such file system here");
        return nullptr;
    }
    fill(folder->filePath(QStringLiteral("history.sqlite3")), run.range(1));
    return folder;
}

// After the clock: the file holds the stored messages and those of every iteration.
void checkRows(benchmark::State& run, const QString& path, qint64 perIteration = 1)
{
    run.SetItemsProcessed(run.iterations() * perIteration);
    if (RawDatabase(path, owner).messageCount(peer) != run.range(1) + run.iterations() * perIteration)
        run.SkipWithError("the file does not hold every message");
}

void BM_ReceiveThroughHistory(benchmark::State& run)
{
    const auto folder = filledFolder(run);
    if (!folder)
        return;
    const QString path = folder->filePath(QStringLiteral("history.sqlite3"));
    auto store = test::await(HistoryStoreActor::open(owner, path));
    for (auto _ : run) {
        const QByteArray frame = messageFrame(freshMessageNumbers(1), peer, owner);
        const auto start = Clock::now();
        InboundEnvelope envelope = ProtocolCodec::decode(frame, ProtocolCodec::maximumFrameBytes);
        // A message that arrives alone is a run of one, as the program stores it.
        QList<WireMessage> messages{envelope.event.as<ServerEvent::Message>()->message};
        const PersistedMessages stored =
            test::await(DurableMessageReceiver::persistAll(std::move(messages), owner, true, store));
        run.SetIterationTime(secondsSince(start));
        if (stored.persisted.size() != 1 || !stored.persisted.first().inserted)
            run.SkipWithError("a message was not new");
    }
    test::await(store->close());
    checkRows(run, path);
}

// The frame parsed into a kept arena and its row inserted and committed by one INSERT.
void BM_ReceiveRawSQLite(benchmark::State& run)
{
    const auto folder = filledFolder(run);
    if (!folder)
        return;
    const QString path = folder->filePath(QStringLiteral("history.sqlite3"));
    {
        RawDatabase raw(path, owner);
        RawReceiver receiver(raw);
        for (auto _ : run) {
            const QList<QByteArray> frame = {messageFrame(freshMessageNumbers(1), peer, owner)};
            const auto start = Clock::now();
            const bool stored = receiver.store(frame, 1);
            run.SetIterationTime(secondsSince(start));
            if (!stored)
                run.SkipWithError("a raw insert failed");
        }
    }
    checkRows(run, path);
}

BENCHMARK(BM_ReceiveThroughHistory)->ArgNames({"disk", "stored"})->ArgsProduct({{tmpfs, disk}, {0, 100000}})->UseManualTime();
BENCHMARK(BM_ReceiveRawSQLite)->ArgNames({"disk", "stored"})->ArgsProduct({{tmpfs, disk}, {0, 100000}})->UseManualTime();

constexpr qint64 burst = 50;

// CPU time of the whole process, every thread: the history's worker and the thread that
// waits for it, where wall time would also count the waits for a busy machine's scheduler.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Reports the process's CPU time per message in microseconds beside the wall time.
void reportCpuPerMessage(benchmark::State& run, double cpuSeconds)
{
    run.counters["cpu_us_per_message"] = cpuSeconds * 1e6 / double(run.iterations() * burst);
}

QList<QByteArray> burstFrames()
{
    const qint64 first = freshMessageNumbers(burst);
    QList<QByteArray> frames;
    for (qint64 n = first; n < first + burst; ++n)
        frames.append(messageFrame(n, peer, owner));
    return frames;
}

void BM_ReceiveBurstThroughHistory(benchmark::State& run)
{
    const auto folder = filledFolder(run);
    if (!folder)
        return;
    const QString path = folder->filePath(QStringLiteral("history.sqlite3"));
    auto store = test::await(HistoryStoreActor::open(owner, path));
    double cpu = 0;
    for (auto _ : run) {
        const QList<QByteArray> frames = burstFrames();
        const auto start = Clock::now();
        const double cpuStart = processSeconds();
        QList<WireMessage> messages;
        messages.reserve(burst);
        for (const QByteArray& frame : frames)
            messages.append(
                ProtocolCodec::decode(frame, ProtocolCodec::maximumFrameBytes).event.as<ServerEvent::Message>()->message);
        const PersistedMessages stored =
            test::await(DurableMessageReceiver::persistAll(std::move(messages), owner, true, store));
        cpu += processSeconds() - cpuStart;
        run.SetIterationTime(secondsSince(start));
        // The store shows them and notes it; the next run's transaction writes the notes.
        for (const PersistedMessage& message : stored.persisted) {
            if (!message.inserted || !message.unannounced)
                run.SkipWithError("a message was not new");
            store->noteAnnounced(message.message.id);
        }
        if (stored.persisted.size() != burst)
            run.SkipWithError("a message was not stored");
    }
    test::await(store->close());
    reportCpuPerMessage(run, cpu);
    checkRows(run, path, burst);
    if (!HistoryStore(owner, path).unannouncedMessages().isEmpty())
        run.SkipWithError("a message shown is still listed as unshown");
}

// The frames parsed into a kept arena and their rows inserted in one transaction.
void BM_ReceiveBurstRawSQLite(benchmark::State& run)
{
    const auto folder = filledFolder(run);
    if (!folder)
        return;
    const QString path = folder->filePath(QStringLiteral("history.sqlite3"));
    {
        RawDatabase raw(path, owner);
        RawReceiver receiver(raw);
        double cpu = 0;
        for (auto _ : run) {
            const QList<QByteArray> frames = burstFrames();
            const auto start = Clock::now();
            const double cpuStart = processSeconds();
            const bool stored = receiver.store(frames, burst);
            cpu += processSeconds() - cpuStart;
            run.SetIterationTime(secondsSince(start));
            if (!stored)
                run.SkipWithError("a raw insert failed");
        }
        reportCpuPerMessage(run, cpu);
    }
    checkRows(run, path, burst);
}

BENCHMARK(BM_ReceiveBurstThroughHistory)->ArgNames({"disk", "stored"})->ArgsProduct({{tmpfs, disk}, {0, 100000}})->UseManualTime();
BENCHMARK(BM_ReceiveBurstRawSQLite)->ArgNames({"disk", "stored"})->ArgsProduct({{tmpfs, disk}, {0, 100000}})->UseManualTime();

// ---- Opening a conversation --------------------------------------------------------

constexpr qint64 newest = 500;

// A history file on tmpfs whose one conversation holds `count` messages, written in one
// transaction.
struct FilledHistory {
    std::unique_ptr<QTemporaryDir> folder;
    QString path;
};

FilledHistory filledHistory(qint64 count)
{
    FilledHistory filled{folderOn(tmpfs), {}};
    if (!filled.folder)
        filled.folder = folderOn(disk);
    filled.path = filled.folder->filePath(QStringLiteral("history.sqlite3"));
    fill(filled.path, count);
    return filled;
}

void BM_OpenConversationThroughHistory(benchmark::State& run)
{
    const FilledHistory filled = filledHistory(run.range(0));
    HistoryStore store(owner, filled.path);
    for (auto _ : run) {
        const QList<ChatMessage> rows = store.recentMessages(peer, newest);
        if (rows.size() != newest)
            run.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(rows.constData());
    }
    run.SetItemsProcessed(run.iterations() * newest);
}

// The statement the history runs, every column read as the decoder reads it.
void openConversationRaw(benchmark::State& run, int extraFlags)
{
    const FilledHistory filled = filledHistory(run.range(0));
    RawDatabase raw(filled.path, owner, extraFlags);
    sqlite3_stmt* select = raw.prepare(
        "SELECT local_id, server_id, peer_uin, outgoing, body, timestamp_ms, delivery, shared_contacts, attachment\n"
        "FROM messages WHERE peer_uin = ? ORDER BY timestamp_ms DESC, local_id DESC LIMIT ?;");
    for (auto _ : run) {
        sqlite3_bind_int64(select, 1, qint64(peer));
        sqlite3_bind_int64(select, 2, newest);
        qint64 rows = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column : {0, 1, 4, 6, 7, 8}) {
                benchmark::DoNotOptimize(sqlite3_column_text(select, column));
                bytes += std::size_t(sqlite3_column_bytes(select, column));
            }
            bytes += std::size_t(sqlite3_column_int64(select, 2) + sqlite3_column_int64(select, 3)
                                 + sqlite3_column_int64(select, 5));
            ++rows;
        }
        sqlite3_reset(select);
        if (rows != newest)
            run.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(bytes);
    }
    run.SetItemsProcessed(run.iterations() * newest);
}

// On a connection that locks itself around every call (SQLite's default), and on one that
// takes no lock, like the history's.
void BM_OpenConversationRawSQLite(benchmark::State& run)
{
    openConversationRaw(run, 0);
}

void BM_OpenConversationRawSQLiteUnlocked(benchmark::State& run)
{
    openConversationRaw(run, SQLITE_OPEN_NOMUTEX);
}

BENCHMARK(BM_OpenConversationThroughHistory)->Arg(1000)->Arg(100000);
BENCHMARK(BM_OpenConversationRawSQLite)->Arg(1000)->Arg(100000);
BENCHMARK(BM_OpenConversationRawSQLiteUnlocked)->Arg(1000)->Arg(100000);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
