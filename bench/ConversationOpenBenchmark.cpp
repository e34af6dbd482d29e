// Opening a conversation reads its newest 500 stored messages from the account's history and
// merges them into the state with one notification. The cost must not grow with the length
// of the stored conversation: each benchmark runs on conversations of 500, 10,000 and
// 100,000 stored messages. Every iteration opens the same conversation, so it reads the same
// 500 rows, which after the first come from SQLite's page cache: the figure is that of a
// conversation opened again, not of a read from the device.

#include "app/store/ApplicationStore.h"
#include "bench/support/BenchData.h"
#include "bench/support/BenchMain.h"
#include "tests/support/StoreTestAccess.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <cstdlib>

namespace zav {
namespace {

using bench::account;
constexpr quint64 peer = 200001;

// Never a benchmark result: a setup step that fails ends the program.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fputs(what, stderr);
        std::fputc('\n', stderr);
        std::abort();
    }
}

template<class T>
T awaited(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

QCoro::Task<void> close(std::shared_ptr<HistoryStoreActor> history)
{
    QFuture<void> closing = history->close();
    co_await closing;
}

// The account's history file with messageCount messages of one conversation, alternating
// outgoing and incoming, written in one statement through SQLite itself.
std::shared_ptr<HistoryStoreActor> historyWith(const QTemporaryDir& folder, qint64 messageCount)
{
    const QString path = folder.filePath(QStringLiteral("history-%1.sqlite").arg(messageCount));
    std::shared_ptr<HistoryStoreActor> history = awaited(HistoryStoreActor::open(account, path));
    sqlite3* database = nullptr;
    require(sqlite3_open(path.toUtf8().constData(), &database) == SQLITE_OK, "cannot open the history file");
    const QString fill = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO messages SELECT 'm-' || i, 's-' || i, %2, 1 - i % 2, 'message number ' || i, "
        "1000000 + i * 1000, CASE i % 2 WHEN 0 THEN 'server_accepted' ELSE 'recipient_delivered' END, '[]', NULL "
        "FROM n;")
                             .arg(messageCount)
                             .arg(peer);
    require(sqlite3_exec(database, fill.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK,
            "cannot fill the history file");
    sqlite3_close(database);
    return history;
}

void BM_OpenStoredConversation(benchmark::State& run)
{
    QTemporaryDir folder;
    const std::shared_ptr<HistoryStoreActor> history = historyWith(folder, run.range(0));
    ApplicationStoreServices services;
    services.keychainService = QStringLiteral("net.zav2.bench.store");
    ApplicationStore store(QStringList{QStringLiteral("bench"), QStringLiteral("--mock")}, QProcessEnvironment(),
                           services);
    StoreTestAccess::apply(store, ApplicationAction::signedIn(account, QStringLiteral("Me"), false));
    const ApplicationState signedIn = store.state();
    qint64 notifications = 0;
    store.observers().emplace(QUuid::createUuid(), [&notifications](const ApplicationState& state) {
        ++notifications;
        benchmark::DoNotOptimize(state.conversations.messageCount());
    });

    for (auto _ : run) {
        run.PauseTiming();
        StoreTestAccess::setState(store, signedIn);
        run.ResumeTiming();
        awaited(StoreTestAccess::openConversation(store, history, peer));
    }
    require(store.state().conversations.messages(peer).size() == ApplicationStore::openedConversationMessageLimit,
            "the conversation did not open with its newest messages");
    require(notifications == qint64(run.iterations()), "one notification per opening");
    run.counters["merged"] = double(store.state().conversations.messages(peer).size());
    awaited(close(history));
}

BENCHMARK(BM_OpenStoredConversation)->Arg(500)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QCoreApplication>(argc, argv, zav::bench::Home::privateFolder);
}
