#pragma once

// The statement texts of the history database. The schema and migration texts are part
// of the file format: files written by earlier versions were created with exactly these,
// so they are never edited in place; a change of schema is a new migration.

namespace zav::history_sql {

inline constexpr const char* journalMode = "PRAGMA journal_mode=WAL;";
inline constexpr const char* synchronousFull = "PRAGMA synchronous=FULL;";
inline constexpr const char* foreignKeys = "PRAGMA foreign_keys=ON;";
inline constexpr const char* busyTimeout = "PRAGMA busy_timeout=5000;";

inline constexpr const char* createDeliveryReceipts =
    "CREATE TABLE IF NOT EXISTS delivery_receipts(server_id TEXT PRIMARY KEY NOT NULL);";

inline constexpr const char* createSchemaMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations (\n"
    "    version INTEGER PRIMARY KEY,\n"
    "    applied_at_ms INTEGER NOT NULL\n"
    ");";

// The first form of the messages table; a new file starts here and migrates at once.
inline constexpr const char* createMessagesVersion1 =
    "CREATE TABLE IF NOT EXISTS messages (\n"
    "    local_id TEXT PRIMARY KEY NOT NULL,\n"
    "    server_id TEXT UNIQUE,\n"
    "    peer_uin INTEGER NOT NULL,\n"
    "    outgoing INTEGER NOT NULL CHECK (outgoing IN (0, 1)),\n"
    "    body TEXT NOT NULL,\n"
    "    timestamp_ms INTEGER NOT NULL,\n"
    "    delivery TEXT NOT NULL,\n"
    "    CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 16384)\n"
    ");";

inline constexpr const char* createPeerTimeIndex =
    "CREATE INDEX IF NOT EXISTS messages_peer_time ON messages(peer_uin, timestamp_ms);";
inline constexpr const char* createDeliveryIndex =
    "CREATE INDEX IF NOT EXISTS messages_delivery ON messages(delivery, outgoing);";

inline constexpr const char* recordVersion1 =
    "INSERT OR IGNORE INTO schema_migrations(version, applied_at_ms) VALUES (1, "
    "CAST(strftime('%s', 'now') AS INTEGER) * 1000);";

inline constexpr const char* hasVersion2 = "SELECT 1 FROM schema_migrations WHERE version = 2;";
inline constexpr const char* hasVersion3 = "SELECT 1 FROM schema_migrations WHERE version = 3;";
inline constexpr const char* hasVersion4 = "SELECT 1 FROM schema_migrations WHERE version = 4;";
inline constexpr const char* hasVersion5 = "SELECT 1 FROM schema_migrations WHERE version = 5;";

// Adds shared contact cards.
inline constexpr const char* migration2 =
    "BEGIN IMMEDIATE;\n"
    "CREATE TABLE messages_i0 (\n"
    "    local_id TEXT PRIMARY KEY NOT NULL,\n"
    "    server_id TEXT UNIQUE,\n"
    "    peer_uin INTEGER NOT NULL,\n"
    "    outgoing INTEGER NOT NULL CHECK (outgoing IN (0, 1)),\n"
    "    body TEXT NOT NULL,\n"
    "    timestamp_ms INTEGER NOT NULL,\n"
    "    delivery TEXT NOT NULL,\n"
    "    shared_contacts TEXT NOT NULL DEFAULT '[]',\n"
    "    CHECK (length(CAST(body AS BLOB)) <= 16384),\n"
    "    CHECK (length(body) > 0 OR shared_contacts <> '[]')\n"
    ");\n"
    "INSERT INTO messages_i0 SELECT local_id, server_id, peer_uin, outgoing, body, timestamp_ms, "
    "delivery, '[]' FROM messages;\n"
    "DROP TABLE messages;\n"
    "ALTER TABLE messages_i0 RENAME TO messages;\n"
    "CREATE INDEX messages_peer_time ON messages(peer_uin, timestamp_ms);\n"
    "CREATE INDEX messages_delivery ON messages(delivery, outgoing);\n"
    "INSERT INTO schema_migrations(version, applied_at_ms) VALUES (2, "
    "CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n"
    "COMMIT;";

// Adds the attachment descriptor.
inline constexpr const char* migration3 =
    "BEGIN IMMEDIATE;\n"
    "CREATE TABLE messages_i1 (\n"
    "    local_id TEXT PRIMARY KEY NOT NULL,\n"
    "    server_id TEXT UNIQUE,\n"
    "    peer_uin INTEGER NOT NULL,\n"
    "    outgoing INTEGER NOT NULL CHECK (outgoing IN (0, 1)),\n"
    "    body TEXT NOT NULL,\n"
    "    timestamp_ms INTEGER NOT NULL,\n"
    "    delivery TEXT NOT NULL,\n"
    "    shared_contacts TEXT NOT NULL DEFAULT '[]',\n"
    "    attachment TEXT,\n"
    "    CHECK (length(CAST(body AS BLOB)) <= 16384),\n"
    "    CHECK (length(body) > 0 OR shared_contacts <> '[]' OR attachment IS NOT NULL)\n"
    ");\n"
    "INSERT INTO messages_i1 SELECT local_id, server_id, peer_uin, outgoing, body, timestamp_ms, "
    "delivery, shared_contacts, NULL FROM messages;\n"
    "DROP TABLE messages;\n"
    "ALTER TABLE messages_i1 RENAME TO messages;\n"
    "CREATE INDEX messages_peer_time ON messages(peer_uin, timestamp_ms);\n"
    "CREATE INDEX messages_delivery ON messages(delivery, outgoing);\n"
    "INSERT INTO schema_migrations(version, applied_at_ms) VALUES (3, "
    "CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n"
    "COMMIT;";

// Gives the conversation index the id after the time, so the newest messages of a
// conversation are read by walking the index backwards instead of sorting every run of
// equal times. The name stays: the index still serves all it did, and the set-up above
// ("IF NOT EXISTS") leaves it alone.
inline constexpr const char* migration4 =
    "BEGIN IMMEDIATE;\n"
    "DROP INDEX IF EXISTS messages_peer_time;\n"
    "CREATE INDEX messages_peer_time ON messages(peer_uin, timestamp_ms, local_id);\n"
    "INSERT INTO schema_migrations(version, applied_at_ms) VALUES (4, "
    "CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n"
    "COMMIT;";

// Lists the received messages that are stored but were never handed to the user. Messages
// that arrive together are stored together before the first of them is shown; when the
// handling ends part-way (a sign-out, a lost connection), the server delivers the rest
// again, and they must be shown then instead of counting as known. A row leaves the list
// once its message is shown, so the list stays short. Every message of an earlier file
// was shown.
inline constexpr const char* migration5 =
    "BEGIN IMMEDIATE;\n"
    "CREATE TABLE unannounced_messages(local_id TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;\n"
    "INSERT INTO schema_migrations(version, applied_at_ms) VALUES (5, "
    "CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n"
    "COMMIT;";

inline constexpr const char* beginImmediate = "BEGIN IMMEDIATE;";
inline constexpr const char* commit = "COMMIT;";
inline constexpr const char* rollback = "ROLLBACK;";

#define ZAV_HISTORY_MESSAGE_COLUMNS                                                                \
    "SELECT local_id, server_id, peer_uin, outgoing, body, timestamp_ms, delivery, "               \
    "shared_contacts, attachment\n"

inline constexpr const char* insertMessage =
    "INSERT INTO messages(local_id, server_id, peer_uin, outgoing, body, timestamp_ms, delivery, "
    "shared_contacts, attachment)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);";

inline constexpr const char* findForMerge =
    ZAV_HISTORY_MESSAGE_COLUMNS "FROM messages WHERE local_id = ? OR server_id = ?;";

inline constexpr const char* insertUnannounced =
    "INSERT OR IGNORE INTO unannounced_messages(local_id) VALUES (?);";
inline constexpr const char* isUnannounced = "SELECT 1 FROM unannounced_messages WHERE local_id = ?;";
inline constexpr const char* markAnnounced = "DELETE FROM unannounced_messages WHERE local_id = ?;";
inline constexpr const char* anyUnannounced = "SELECT 1 FROM unannounced_messages LIMIT 1;";
// The newest messages of a conversation, as opening it shows them, leave the list.
inline constexpr const char* markConversationAnnounced =
    "DELETE FROM unannounced_messages WHERE local_id IN (SELECT local_id FROM messages WHERE peer_uin = ? "
    "ORDER BY timestamp_ms DESC, local_id DESC LIMIT ?);";
// Only for writing shown marks on their own: losing such a write to a power cut shows the
// messages once more, never loses them, so it need not wait for the disk.
inline constexpr const char* synchronousNormal = "PRAGMA synchronous=NORMAL;";

inline constexpr const char* mergeSenderCopy =
    "UPDATE messages SET body = ?, shared_contacts = ?, attachment = ? WHERE local_id = ?;";

inline constexpr const char* mergePersistedReceipt =
    "UPDATE messages SET delivery = 'recipient_delivered' WHERE server_id = ? AND outgoing = 1 "
    "AND server_id IN (SELECT server_id FROM delivery_receipts);";

inline constexpr const char* markServerAccepted =
    "UPDATE messages SET server_id = ?, delivery = CASE WHEN delivery = 'recipient_delivered' OR "
    "? IN (SELECT server_id FROM delivery_receipts) THEN 'recipient_delivered' ELSE ? END WHERE "
    "local_id = ? AND outgoing = 1;";

// Takes the same delivery rule as the acceptance: a repeated or late completion never
// moves a delivered message back to merely accepted.
inline constexpr const char* completeOutgoingAttachment =
    "UPDATE messages\n"
    "SET server_id = ?, delivery = CASE WHEN delivery = 'recipient_delivered' OR ? IN (SELECT "
    "server_id FROM delivery_receipts) THEN 'recipient_delivered' ELSE ? END, attachment = ?\n"
    "WHERE local_id = ? AND outgoing = 1\n"
    "  AND (server_id IS NULL OR server_id = ?);";

inline constexpr const char* persistReceipt =
    "INSERT OR IGNORE INTO delivery_receipts(server_id) VALUES (?);";
inline constexpr const char* markRecipientDelivered =
    "UPDATE messages SET delivery = ? WHERE server_id = ? AND outgoing = 1;";
inline constexpr const char* markFailed =
    "UPDATE messages SET delivery = ? WHERE local_id = ? AND outgoing = 1 AND delivery = 'queued';";

inline constexpr const char* queuedOutgoing = ZAV_HISTORY_MESSAGE_COLUMNS
    "FROM messages WHERE outgoing = 1 AND delivery = ?\n"
    "ORDER BY timestamp_ms ASC LIMIT ?;";
inline constexpr const char* queuedOutgoingByLocalID =
    ZAV_HISTORY_MESSAGE_COLUMNS "FROM messages WHERE local_id = ? AND outgoing = 1 AND delivery = ?;";
inline constexpr const char* conversation =
    ZAV_HISTORY_MESSAGE_COLUMNS "FROM messages WHERE peer_uin = ? ORDER BY timestamp_ms ASC LIMIT ?;";
inline constexpr const char* byServerID = ZAV_HISTORY_MESSAGE_COLUMNS "FROM messages WHERE server_id = ?;";
inline constexpr const char* recentConversation = ZAV_HISTORY_MESSAGE_COLUMNS
    "FROM messages WHERE peer_uin = ? ORDER BY timestamp_ms DESC, local_id DESC LIMIT ?;";
inline constexpr const char* unannouncedMessages = ZAV_HISTORY_MESSAGE_COLUMNS
    "FROM messages WHERE local_id IN (SELECT local_id FROM unannounced_messages)\n"
    "ORDER BY timestamp_ms ASC, local_id ASC;";
inline constexpr const char* search = ZAV_HISTORY_MESSAGE_COLUMNS
    "FROM messages WHERE body LIKE ? ESCAPE '\\' ORDER BY timestamp_ms DESC LIMIT ?;";

#undef ZAV_HISTORY_MESSAGE_COLUMNS

inline constexpr const char* conversationSummaries =
    "SELECT peer_uin, COUNT(*), MAX(timestamp_ms)\n"
    "FROM messages\n"
    "GROUP BY peer_uin\n"
    "ORDER BY MAX(timestamp_ms) DESC, peer_uin ASC\n"
    "LIMIT ?;";

} // namespace zav::history_sql
