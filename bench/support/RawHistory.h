#pragma once

// What the history and store benchmarks stand beside: received frames parsed the careful
// way and their rows written with raw SQLite into a history file, with the history's own
// schema and file settings. Also the frames both sides receive, and fresh folders on tmpfs
// or on disk for them to write in.

#include "bench/support/FrameParser.h"
#include "infrastructure/history/HistoryStore.h"
#include "protocol/codec/ProtocolCodec.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zav::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Where a benchmark writes: tmpfs, whose writes and syncs never wait for a device, or the
// disk of the folder the benchmark runs from.
enum Medium : int { tmpfs = 0, disk = 1 };

// A fresh, empty folder on the medium; null when the medium has none here.
inline std::unique_ptr<QTemporaryDir> folderOn(int medium)
{
    const QString parent = medium == tmpfs ? QStringLiteral("/dev/shm") : QDir::currentPath();
    auto folder = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/zav-bench-XXXXXX"));
    if (!folder->isValid())
        return nullptr;
    return folder;
}

// Message numbers never handed out before in this process, so that no case, and no run of a
// case, receives a message some history already holds.
inline qint64 freshMessageNumbers(qint64 count)
{
    static qint64 next = 0;
    const qint64 first = next;
    next += count;
    return first;
}

inline std::string serverID(qint64 n)
{
    return "srv-" + std::to_string(n);
}

inline std::string incomingText(qint64 n)
{
    return "an incoming message of about sixty bytes, number " + std::to_string(n);
}

inline QByteArray bytesOf(const wire::Envelope& envelope)
{
    const std::string bytes = envelope.SerializeAsString();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The frame of message n from sender to recipient, as the server sends it.
inline QByteArray messageFrame(qint64 n, quint64 sender, quint64 recipient)
{
    wire::Envelope envelope;
    envelope.set_protocol_version(ProtocolCodec::protocolVersion);
    envelope.set_event_id("event-" + std::to_string(n));
    wire::MessageEvent* message = envelope.mutable_message_event();
    message->set_message_id(serverID(n));
    message->set_client_message_id("client-" + std::to_string(n));
    message->set_sender_uin(sender);
    message->set_recipient_uin(recipient);
    message->set_text(incomingText(n));
    message->set_server_unix_milliseconds(1'700'000'000'000 + n);
    return bytesOf(envelope);
}

// A raw connection to a history file the history itself created, so both sides share the
// schema, its indexes and the file settings.
class RawDatabase {
public:
    // SQLite's default connection locks itself around every call; unlocked, it takes no
    // lock, as the history's own connection does.
    explicit RawDatabase(const QString& path, quint64 ownerUIN, int extraFlags = SQLITE_OPEN_NOMUTEX)
    {
        HistoryStore(ownerUIN, path).close();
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

    // Steps a statement that returns no row and makes it ready for the next binding.
    static bool step(sqlite3_stmt* statement)
    {
        const int result = sqlite3_step(statement);
        sqlite3_reset(statement);
        return result == SQLITE_DONE;
    }

    // The number of stored messages of one conversation.
    qint64 messageCount(quint64 peerUIN)
    {
        sqlite3_stmt* count = prepare("SELECT count(*) FROM messages WHERE peer_uin = ?;");
        sqlite3_bind_int64(count, 1, qint64(peerUIN));
        const qint64 rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_reset(count);
        return rows;
    }

private:
    sqlite3* m_database = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

// The row of a received message, as the history writes it.
inline constexpr const char* rawInsert =
    "INSERT INTO messages(local_id, server_id, peer_uin, outgoing, body, timestamp_ms, delivery, "
    "shared_contacts, attachment) VALUES (?, ?, ?, 0, ?, ?, 'recipient_delivered', '[]', NULL);";

// Binds message n from peerUIN to rawInsert.
inline void bindRow(sqlite3_stmt* insert, qint64 n, quint64 peerUIN)
{
    const std::string id = serverID(n);
    const std::string text = incomingText(n);
    sqlite3_bind_text(insert, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, id.data(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, qint64(peerUIN));
    sqlite3_bind_text(insert, 4, text.data(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 5, 1'700'000'000'000 + n);
}

// Binds a parsed message to rawInsert; its texts must outlive the step.
inline void bindRow(sqlite3_stmt* insert, const wire::MessageEvent& message)
{
    const std::string& id = message.message_id();
    sqlite3_bind_text(insert, 1, id.data(), int(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, id.data(), int(id.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, qint64(message.sender_uin()));
    sqlite3_bind_text(insert, 4, message.text().data(), int(message.text().size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, message.server_unix_milliseconds());
}

// The raw side of receiving: each frame parsed into a kept arena and its row inserted,
// rowsPerTransaction rows to a transaction; one row alone is inserted in autocommit, the
// quickest way to commit a single row.
class RawReceiver {
public:
    explicit RawReceiver(RawDatabase& raw)
        : m_begin(raw.prepare("BEGIN IMMEDIATE;")), m_insert(raw.prepare(rawInsert)), m_commit(raw.prepare("COMMIT;"))
    {
    }

    // False when a frame does not parse or a statement fails.
    bool store(const QList<QByteArray>& frames, qsizetype rowsPerTransaction)
    {
        const bool alone = rowsPerTransaction == 1;
        bool written = true;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            if (!alone && i % rowsPerTransaction == 0)
                written = RawDatabase::step(m_begin) && written;
            const wire::Envelope* envelope = m_parser.parse(frames[i]);
            if (envelope == nullptr)
                return false;
            bindRow(m_insert, envelope->message_event());
            written = RawDatabase::step(m_insert) && written;
            if (!alone && ((i + 1) % rowsPerTransaction == 0 || i + 1 == frames.size()))
                written = RawDatabase::step(m_commit) && written;
        }
        return written;
    }

private:
    FrameParser m_parser;
    sqlite3_stmt* m_begin;
    sqlite3_stmt* m_insert;
    sqlite3_stmt* m_commit;
};

} // namespace zav::bench
