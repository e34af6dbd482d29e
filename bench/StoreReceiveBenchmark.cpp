// Incoming messages from the service double through the real store: each frame decoded,
// stored in the account's history file, shown and acknowledged. Beside it, raw SQLite
// commits one row per transaction with the history's file settings, in the same folder and
// run. Both report items per second: messages received, rows committed.
//
// Two ways of receiving:
// - a burst: the double pushes 50 messages at once, as a server does with what waited for
//   an offline client; the iteration ends with the 50th acknowledgement;
// - one at a time: the double pushes the next message only once the previous one is
//   acknowledged, so nothing overlaps and each message pays the whole round trip.
// While it waits, the main thread sleeps in its event loop, so the CPU column is the main
// thread's own work (the store's and the double's, which share it).
//
// The store signs in through the double, so the program needs the Secret Service the
// keychain tests use (scripts/with-keyring.sh).

#include "app/store/ApplicationStore.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessengerServiceDouble.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace zav {
namespace {

namespace wire = zav::protocol::v1;
using Clock = std::chrono::steady_clock;

constexpr quint64 aliceUIN = 100001;
constexpr quint64 bobUIN = 100002;
constexpr int tmpfs = 0;
constexpr int disk = 1;
// Messages pushed at once; the iteration ends with the last one's acknowledgement.
constexpr int burst = 50;

// One data folder per medium for the whole run, shared by the store and the raw side.
const QTemporaryDir* dataFolderOn(int medium)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& folder = folders[medium];
    if (!folder) {
        const QString parent = medium == tmpfs ? QStringLiteral("/dev/shm") : QDir::currentPath();
        folder = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/zav-store-bench-XXXXXX"));
    }
    return folder->isValid() ? folder.get() : nullptr;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A store in real-service mode on the double, signed in as Alice and online.
std::unique_ptr<ApplicationStore> signedInStore(test::MessengerServiceDouble& service, const QString& keychainService)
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

// Counts the acknowledgements the double receives and sleeps in the event loop until a
// number of them has arrived.
class AcknowledgementCounter {
public:
    explicit AcknowledgementCounter(test::SessionServiceDouble& session)
    {
        QObject::connect(&session, &test::SessionServiceDouble::envelopeReceived, &m_context,
                         [this](const test::RecordedEnvelope& received) {
                             if (received.payloadCase() != wire::Envelope::kAcknowledgement)
                                 return;
                             if (++m_count >= m_target)
                                 m_loop.quit();
                         });
    }

    int count() const { return m_count; }

    // False when they did not all arrive within 30 seconds.
    bool waitFor(int target)
    {
        if (m_count >= target)
            return true;
        m_target = target;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        timeout.start(30000);
        m_loop.exec();
        return m_count >= target;
    }

private:
    QObject m_context;
    QEventLoop m_loop;
    int m_count = 0;
    int m_target = 0;
};

wire::Envelope incomingMessage(qint64 n)
{
    return test::SessionServiceDouble::messageEvent(
        QStringLiteral("srv-%1").arg(n), bobUIN, aliceUIN,
        QStringLiteral("an incoming message of about sixty bytes, number %1").arg(n));
}

// Signing out removes the keychain item the sign-in saved.
void signOut(ApplicationStore& store)
{
    store.signOut();
    test::processEventsUntil([&] { return !store.state().activeUIN.has_value(); }, 30000);
}

// A signed-in store on the double, with its data folder on the given medium.
struct ReceivingStore {
    explicit ReceivingStore(benchmark::State& run)
    {
        const QTemporaryDir* folder = dataFolderOn(int(run.range(0)));
        if (folder == nullptr) {
            run.SkipWithError("no such file system here");
            return;
        }
        qputenv("XDG_DATA_HOME", folder->path().toLocal8Bit());
        service.addAccount(QStringLiteral("alice@example.test"), QStringLiteral("alice-password"), aliceUIN,
                           QStringLiteral("Alice"), QStringLiteral("alice-session-token"));
        const QString keychainService =
            QStringLiteral("net.zav2.bench.store.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        store = signedInStore(service, keychainService);
        if (!store) {
            run.SkipWithError("could not sign in (is a Secret Service running?)");
            return;
        }
        acknowledgements = std::make_unique<AcknowledgementCounter>(service.session());
    }

    ~ReceivingStore()
    {
        if (store)
            signOut(*store);
    }

    void finish(benchmark::State& run, qint64 received)
    {
        run.SetItemsProcessed(received);
        if (store->state().conversations.messages(bobUIN).size() != received)
            run.SkipWithError("the state does not hold every message");
    }

    test::MessengerServiceDouble service;
    std::unique_ptr<ApplicationStore> store;
    std::unique_ptr<AcknowledgementCounter> acknowledgements;
};

void BM_StoreReceivesMessages(benchmark::State& run)
{
    ReceivingStore receiving(run);
    if (!receiving.store)
        return;
    qint64 n = 0;
    for (auto _ : run) {
        QList<wire::Envelope> frames;
        for (int i = 0; i < burst; ++i, ++n)
            frames.append(incomingMessage(n));
        const int target = receiving.acknowledgements->count() + burst;
        const auto start = Clock::now();
        for (const wire::Envelope& frame : frames)
            receiving.service.session().push(frame);
        const bool all = receiving.acknowledgements->waitFor(target);
        run.SetIterationTime(secondsSince(start));
        if (!all) {
            run.SkipWithError("not every message was acknowledged");
            return;
        }
    }
    receiving.finish(run, n);
}

void BM_StoreReceivesMessagesOneAtATime(benchmark::State& run)
{
    ReceivingStore receiving(run);
    if (!receiving.store)
        return;
    qint64 n = 0;
    for (auto _ : run) {
        QList<wire::Envelope> frames;
        for (int i = 0; i < burst; ++i)
            frames.append(incomingMessage(n + i));
        const auto start = Clock::now();
        for (const wire::Envelope& frame : frames) {
            receiving.service.session().push(frame);
            if (!receiving.acknowledgements->waitFor(int(++n))) {
                run.SkipWithError("a message was not acknowledged");
                return;
            }
        }
        run.SetIterationTime(secondsSince(start));
    }
    receiving.finish(run, n);
}

// A raw connection with the history's file settings, inserting into the same table.
void BM_RawSQLiteCommits(benchmark::State& run)
{
    const QTemporaryDir* folder = dataFolderOn(int(run.range(0)));
    if (folder == nullptr) {
        run.SkipWithError("no such file system here");
        return;
    }
    // The history creates the file, so both sides share its schema and indexes.
    const QString path = folder->filePath(QStringLiteral("raw-%1.sqlite3").arg(run.range(0)));
    QFile::remove(path);
    HistoryStore(aliceUIN, path).close();
    sqlite3* database = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READWRITE, nullptr);
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=FULL;", "PRAGMA foreign_keys=ON;", "PRAGMA busy_timeout=5000;"})
        sqlite3_exec(database, pragma, nullptr, nullptr, nullptr);
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v2(database, "BEGIN IMMEDIATE;", -1, &begin, nullptr);
    sqlite3_prepare_v2(database,
                       "INSERT INTO messages(local_id, server_id, peer_uin, outgoing, body, timestamp_ms, delivery, "
                       "shared_contacts, attachment) VALUES (?, ?, ?, 0, ?, ?, 'recipient_delivered', '[]', NULL);",
                       -1, &insert, nullptr);
    sqlite3_prepare_v2(database, "COMMIT;", -1, &commit, nullptr);

    qint64 n = 0;
    for (auto _ : run) {
        const auto start = Clock::now();
        for (int i = 0; i < burst; ++i, ++n) {
            const std::string id = "srv-" + std::to_string(n);
            const std::string text = "an incoming message of about sixty bytes, number " + std::to_string(n);
            sqlite3_bind_text(insert, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, id.data(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, qint64(bobUIN));
            sqlite3_bind_text(insert, 4, text.data(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 5, 1'700'000'000'000 + n);
            bool stored = true;
            for (sqlite3_stmt* statement : {begin, insert, commit}) {
                stored = stored && sqlite3_step(statement) == SQLITE_DONE;
                sqlite3_reset(statement);
            }
            if (!stored) {
                run.SkipWithError("a raw commit failed");
                break;
            }
        }
        run.SetIterationTime(secondsSince(start));
    }
    run.SetItemsProcessed(run.iterations() * burst);
    for (sqlite3_stmt* statement : {begin, insert, commit})
        sqlite3_finalize(statement);
    sqlite3_close_v2(database);
}

BENCHMARK(BM_StoreReceivesMessages)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_StoreReceivesMessagesOneAtATime)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_RawSQLiteCommits)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    // The store's services look for their folders under HOME; keep them away from the real one.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
