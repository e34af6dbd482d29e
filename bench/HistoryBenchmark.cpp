// The history beside raw SQLite doing the same work in the same run and folder:
// - receiving a message: its frame decoded, merged into the history on the store's worker
//   and read back, against a bare insert committed in its own transaction (same file
//   settings, statement prepared once), on tmpfs and on disk;
// - opening a conversation: the newest 500 of its messages, against the same SELECT
//   stepped raw.
// Only the work itself is timed; building frames and rows is not.

#include "infrastructure/history/DurableMessageReceiver.h"
#include "infrastructure/history/HistoryStore.h"
#include "protocol/codec/ProtocolCodec.h"
#include "tests/support/Await.h"
#include "zav/protocol/v1/envelope.pb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zav {
namespace {

namespace wire = zav::protocol::v1;
using Clock = std::chrono::steady_clock;

constexpr quint64 owner = 100001;
constexpr quint64 peer = 200002;
constexpr int tmpfs = 0;
constexpr int disk = 1;

// A folder of its own on tmpfs or on the disk the benchmark runs from.
std::unique_ptr<QTemporaryDir> folderOn(int medium)
{
    const QString parent = medium == tmpfs ? QStringLiteral("/dev/shm") : QDir::currentPath();
    auto folder = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/zav-history-bench-XXXXXX"));
    if (!folder->isValid())
        return nullptr;
    return folder;
}

std::string serverID(qint64 n)
{
    return "srv-" + std::to_string(n);
}

std::string body(qint64 n)
{
    return "an incoming message of about sixty bytes, number " + std::to_string(n);
}

QByteArray messageFrame(qint64 n)
{
    wire::Envelope envelope;
    envelope.set_protocol_version(ProtocolCodec::protocolVersion);
    envelope.set_event_id("event-" + std::to_string(n));
    wire::MessageEvent* message = envelope.mutable_message_event();
    message->set_message_id(serverID(n));
    message->set_client_message_id("client-" + std::to_string(n));
    message->set_sender_uin(peer);
    message->set_recipient_uin(owner);
    message->set_text(body(n));
    message->set_server_unix_milliseconds(1'700'000'000'000 + n);
    const std::string bytes = envelope.SerializeAsString();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A raw connection to a history file the history itself created, so both sides share the
// schema, its indexes and the file settings.
class RawDatabase {
public:
    // SQLite's default connection locks itself around every call; unlocked, it takes no
    // lock, as the history's own connection does.
    explicit RawDatabase(const QString& path, int extraFlags = 0)
    {
        HistoryStore(owner, path).close();
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_database, SQLITE_OPEN_READWRITE | extraFlags,
                            nullptr)
            != SQLITE_OK)
            throw std::runtime_error("raw open failed");
        for (const char* pragma : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=FULL;", "PRAGMA foreign_keys=ON;",
                                   "PRAGMA busy_timeout=5000;"})
            exec(pragma);
    }
    ~RawDatabase()
    {
        for (sqlite3_stmt* statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close_v2(m_database);
    }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_database));
    }

    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_database));
        m_statements.push_back(statement);
        return statement;
    }

    static void step(sqlite3_stmt* statement, int expected)
    {
        const int result = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (result != expected)
            throw std::runtime_error("raw step failed");
    }

private:
    sqlite3* m_database = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

constexpr const char* rawInsert =
    "INSERT INTO messages(local_id, server_id, peer_uin, outgoing, body, timestamp_ms, delivery, "
    "shared_contacts, attachment) VALUES (?, ?, ?, 0, ?, ?, 'recipient_delivered', '[]', NULL);";

void bindRow(sqlite3_stmt* insert, qint64 n, quint64 peerUIN)
{
    const std::string id = serverID(n);
    const std::string text = body(n);
    sqlite3_bind_text(insert, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, id.data(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, qint64(peerUIN));
    sqlite3_bind_text(insert, 4, text.data(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 5, 1'700'000'000'000 + n);
}

// ---- Receiving a message -----------------------------------------------------------

void BM_ReceiveThroughHistory(benchmark::State& run)
{
    const auto folder = folderOn(int(run.range(0)));
    if (!folder) {
        run.SkipWithError("no such file system here");
        return;
    }
    auto store = test::await(HistoryStoreActor::open(owner, folder->filePath(QStringLiteral("history.sqlite3"))));
    qint64 n = 0;
    for (auto _ : run) {
        const QByteArray frame = messageFrame(n++);
        const auto start = Clock::now();
        InboundEnvelope envelope = ProtocolCodec::decode(frame, ProtocolCodec::maximumFrameBytes);
        WireMessage message = envelope.event.as<ServerEvent::Message>()->message;
        const PersistedMessage stored =
            test::await(DurableMessageReceiver::persist(std::move(message), owner, true, store));
        run.SetIterationTime(secondsSince(start));
        if (!stored.inserted)
            run.SkipWithError("a message was not new");
    }
    run.SetItemsProcessed(run.iterations());
    test::await(store->close());
}

void BM_ReceiveRawSQLite(benchmark::State& run)
{
    const auto folder = folderOn(int(run.range(0)));
    if (!folder) {
        run.SkipWithError("no such file system here");
        return;
    }
    RawDatabase raw(folder->filePath(QStringLiteral("raw.sqlite3")));
    sqlite3_stmt* begin = raw.prepare("BEGIN IMMEDIATE;");
    sqlite3_stmt* insert = raw.prepare(rawInsert);
    sqlite3_stmt* commit = raw.prepare("COMMIT;");
    qint64 n = 0;
    for (auto _ : run) {
        bindRow(insert, n++, peer);
        const auto start = Clock::now();
        RawDatabase::step(begin, SQLITE_DONE);
        RawDatabase::step(insert, SQLITE_DONE);
        RawDatabase::step(commit, SQLITE_DONE);
        run.SetIterationTime(secondsSince(start));
    }
    run.SetItemsProcessed(run.iterations());
}

BENCHMARK(BM_ReceiveThroughHistory)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_ReceiveRawSQLite)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();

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
    RawDatabase raw(filled.path);
    sqlite3_stmt* insert = raw.prepare(rawInsert);
    raw.exec("BEGIN;");
    for (qint64 n = 0; n < count; ++n) {
        bindRow(insert, n, peer);
        RawDatabase::step(insert, SQLITE_DONE);
    }
    raw.exec("COMMIT;");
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
    RawDatabase raw(filled.path, extraFlags);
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
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
