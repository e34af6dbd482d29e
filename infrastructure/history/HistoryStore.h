#pragma once

#include "domain/AttachmentDescriptor.h"
#include "domain/ChatMessage.h"
#include "infrastructure/history/HistoryConversationSummary.h"
#include "infrastructure/history/HistoryStoreFailure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace zav {

// A value bound to a statement placeholder: an integer, a text or null.
using SQLiteValue = std::variant<qint64, QString, std::nullptr_t>;

// A received message merged into the history: its row as stored afterwards, whether the
// row is new (false when a stored row matched), and whether it is an incoming message the
// user has not been shown yet: new now, or stored before by a handling that ended first.
// The caller that shows it marks it announced.
struct MergedMessage {
    ChatMessage stored;
    bool inserted = false;
    bool unannounced = false;

    friend bool operator==(const MergedMessage&, const MergedMessage&) = default;
};

// Several received messages merged in one transaction: the leading ones that were merged,
// in order, and why the one after them was not (null when every one was).
struct MergedMessages {
    QList<MergedMessage> merged;
    std::exception_ptr failure;
};

// The message history of one account in an SQLite database file of its own.
//
// The class is synchronous and not thread-safe: one thread at a time uses it. The
// application reaches it only through HistoryStoreActor, which runs every call on one
// worker thread so that no database work happens on the main thread.
//
// Errors: HistoryStoreFailure for database failures, DomainError for refused values,
// JsonDecodingError / JsonEncodingError for the JSON columns, FileSystemError for the
// folders.
class HistoryStore {
public:
    // Opens (creating when needed) and migrates the database. Without a path the file is
    // the account's default one. Throws DomainError::invalidUIN for an invalid owner.
    explicit HistoryStore(quint64 ownerUIN, std::optional<QString> databaseURL = std::nullopt);
    // Closes the connection when the owner did not.
    ~HistoryStore();

    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    quint64 ownerUIN() const { return m_ownerUIN; }
    // The database file, a local path.
    const QString& databaseURL() const { return m_databaseURL; }
    bool isOpen() const { return m_database != nullptr; }

    // The account's database file: <data>/ZAV2/Accounts/<uin>/history.sqlite3. Creates
    // the account folder (owner-only) when missing. The UIN is not validated here.
    static QString defaultDatabaseURL(quint64 ownerUIN);
    // Removes the account's folder with everything in it. The account's store must be
    // closed first.
    static void deleteAccountDirectory(quint64 ownerUIN);

    // Idempotent; later operations fail with code 21.
    void close();

    // Writes.
    void persistOutgoing(const ChatMessage& message);
    void persistIncoming(const ChatMessage& message);
    // True when a new row was inserted, false when a stored row matched.
    bool mergeIncoming(const ChatMessage& message);
    // mergeIncoming, and the stored row read back (by server id) in the same transaction.
    // Throws HistoryStoreFailure("persisted-row-missing", 1), storing nothing, when no row
    // can be read back.
    MergedMessage mergeIncomingReadingBack(const ChatMessage& message);
    // mergeIncomingReadingBack for each message in order, all in one transaction. Stops at
    // the first message that fails: those before it are committed, it and those after it
    // are not stored. Throws, storing nothing, when the transaction cannot be begun or
    // committed. A message given twice is unannounced at its first place only.
    // The same transaction first marks the messages of `announced` announced (see
    // markAnnounced), so showing one run costs no write of its own when another follows.
    MergedMessages mergeIncomingReadingBack(const QList<ChatMessage>& messages, const QStringList& announced = {});
    // These incoming messages have been shown to the user: their next delivery only merges.
    // One transaction that does not wait for the disk (a power cut may undo it, which shows
    // the messages once more but never loses them).
    void markAnnounced(const QStringList& localIDs);
    // The newest `limit` messages of the conversation have been shown; as markAnnounced, and
    // nothing is written while no message is waiting to be shown.
    void markConversationAnnounced(quint64 peerUIN, qint64 limit);
    void markServerAccepted(const QString& localID, const QString& serverID);
    void completeOutgoingAttachment(const QString& localID, const QString& serverID,
                                    const AttachmentDescriptor& attachment);
    void markRecipientDelivered(const QString& serverID);
    void markPermanentlyFailed(const QString& localID);

    // Queries; limits are clamped into their range, never refused.
    QList<ChatMessage> queuedOutgoingMessages(qint64 limit);
    // The queued outgoing messages among these local ids, in the order of the ids.
    QList<ChatMessage> queuedOutgoingMessages(const QStringList& localIDs);
    QList<ChatMessage> messages(quint64 peerUIN, qint64 limit);
    std::optional<ChatMessage> message(const QString& serverID);
    QList<ChatMessage> recentMessages(quint64 peerUIN, qint64 limit);
    QList<ChatMessage> search(const QString& text, qint64 limit);
    // The incoming messages stored but never shown (their handling ended first), oldest first.
    QList<ChatMessage> unannouncedMessages();
    QList<HistoryConversationSummary> conversationSummaries(qint64 limit);

    // The fixed label under which a failed message insert is reported.
    static inline const char* const insertOperation = "insert-message";

private:
    class Statement;

    void configure();
    void runMigration(const char* versionTest, const char* versionLabel, const char* migration);
    void execute(const char* sql);
    void runTransactionStatement(const char* sql);
    Statement prepare(const char* sql, const QString& operation);
    static void bind(const QList<SQLiteValue>& values, Statement& statement,
                     const QString& operation);
    void runUpdate(const char* sql, const QList<SQLiteValue>& values, const QString& operation);
    QList<ChatMessage> query(const char* sql, const QList<SQLiteValue>& bindings, qint64 expectedRows);
    static ChatMessage decodeRow(sqlite3_stmt* statement);
    bool insert(const ChatMessage& message, bool unannounced = false);
    struct RowMerge {
        bool inserted = false;
        bool unannounced = false;
    };
    // The merge of mergeIncoming inside a transaction the caller holds.
    RowMerge mergeIncomingRow(const ChatMessage& message);
    // mergeIncomingRow and the stored row, inside a transaction the caller holds.
    std::pair<RowMerge, ChatMessage> mergeIncomingRowReadingBack(const ChatMessage& message);
    // mergeIncomingRow in a transaction of its own.
    RowMerge mergeIncomingAlone(const ChatMessage& message);
    bool isUnannounced(const QString& localID);
    // Removes the listed ids inside a transaction the caller holds.
    void deleteUnannounced(const QStringList& localIDs);
    // Runs write in a transaction of its own that does not wait for the disk.
    template<class Write>
    void writeWithoutWaitingForDisk(Write write);
    void rollback();

    const quint64 m_ownerUIN;
    const QString m_databaseURL;
    sqlite3* m_database = nullptr;
    // Each statement text is prepared once per connection; the key is the text's address
    // (the constants of HistoryStatements.h). Finalized by close().
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

} // namespace zav
