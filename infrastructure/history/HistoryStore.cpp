#include "infrastructure/history/HistoryStore.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "domain/MessageJson.h"
#include "infrastructure/history/HistoryStatements.h"
#include "platform/core/FileSystemError.h"
#include "platform/core/UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zav {

namespace {

namespace sql = history_sql;

constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
constexpr mode_t ownerOnlyFile = 0600;
constexpr mode_t ownerOnlyFolder = 0700;

std::filesystem::path fileSystemPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString reasonOf(const std::error_code& error)
{
    return QString::fromStdString(error.message());
}

// Creates the folder and its missing parents with default attributes.
void createFolder(const QString& folder)
{
    std::error_code error;
    std::filesystem::create_directories(fileSystemPath(folder), error);
    if (error)
        throw FileSystemError::createFolder(folder, reasonOf(error));
}

// Creates the account folder owner-only from the start; an existing one is made
// owner-only as well (a failure of that is ignored).
void createOwnerOnlyFolder(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), ownerOnlyFolder) != 0) {
        const int error = errno;
        if (error != EEXIST)
            throw FileSystemError::createFolder(folder, reasonOf(std::error_code(error, std::generic_category())));
        if (!QFileInfo(folder).isDir())
            throw FileSystemError::createFolder(folder, reasonOf(std::make_error_code(std::errc::not_a_directory)));
    }
    (void)::chmod(encoded.constData(), ownerOnlyFolder);
}

// The database file and the journal files SQLite keeps beside it are created owner-only
// before SQLite opens anything: SQLite gives its -wal and -shm files the permissions of
// the database file, so no file of the history is ever readable by others, not even
// briefly. Failures are left to SQLite's own open, which reports them.
void prepareOwnerOnlyFiles(const QString& databasePath)
{
    const QByteArray encoded = QFile::encodeName(databasePath);
    const int descriptor = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY,
                                  ownerOnlyFile);
    if (descriptor >= 0) {
        (void)::fchmod(descriptor, ownerOnlyFile);
        ::close(descriptor);
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray journal = encoded + suffix;
        struct stat status {};
        if (::lstat(journal.constData(), &status) == 0 && S_ISREG(status.st_mode))
            (void)::chmod(journal.constData(), ownerOnlyFile);
    }
}

QString resolvedDatabaseURL(quint64 ownerUIN, const std::optional<QString>& databaseURL)
{
    if (!ZAV2Limits::isValidUIN(ownerUIN))
        throw DomainError::invalidUIN();
    return databaseURL ? *databaseURL : HistoryStore::defaultDatabaseURL(ownerUIN);
}

qint64 clamped(qint64 limit, qint64 maximum)
{
    return std::clamp<qint64>(limit, 1, maximum);
}

QString textColumn(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    return QString::fromUtf8(bytes, length);
}

QByteArray blobOfTextColumn(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    return QByteArray(bytes, length);
}

bool isNull(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

QString likePattern(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QByteArray sharedContactsColumn(const QList<SharedContactCard>& cards)
{
    return cards.isEmpty() ? QByteArrayLiteral("[]") : toJsonDocument(cards);
}

SQLiteValue attachmentColumn(const std::optional<AttachmentDescriptor>& attachment)
{
    if (!attachment)
        return nullptr;
    return QString::fromUtf8(toJsonDocument(*attachment));
}

bool sameContactUINs(const QList<SharedContactCard>& a, const QList<SharedContactCard>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SharedContactCard& x, const SharedContactCard& y) { return x.uin == y.uin; });
}

// Whether a stored row and a received copy of it describe the same message.
bool agree(const ChatMessage& stored, const ChatMessage& received)
{
    if (stored.peerUIN != received.peerUIN || stored.outgoing != received.outgoing)
        return false;
    // A copy of one's own message may carry the server's rewritten text when it carries
    // contact cards; it replaces the stored text then.
    const bool textMayDiffer =
        !stored.serverID && received.outgoing && !received.sharedContacts.isEmpty();
    if (!textMayDiffer && !unicode::canonicallyEqual(stored.text, received.text))
        return false;
    if (!sameContactUINs(stored.sharedContacts, received.sharedContacts))
        return false;
    if (stored.attachment.has_value() != received.attachment.has_value())
        return false;
    if (stored.attachment && !(*stored.attachment == *received.attachment))
        return false;
    return !stored.serverID || unicode::canonicallyEqual(*stored.serverID, *received.serverID);
}

} // namespace

// A prepared statement, finalized when it goes out of scope on every path.
class HistoryStore::Statement {
public:
    explicit Statement(sqlite3_stmt* handle) : m_handle(handle) {}
    ~Statement() { sqlite3_finalize(m_handle); }
    Statement(Statement&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    sqlite3_stmt* get() const { return m_handle; }

private:
    sqlite3_stmt* m_handle;
};

HistoryStore::HistoryStore(quint64 ownerUIN, std::optional<QString> databaseURL)
    : m_ownerUIN(ownerUIN), m_databaseURL(resolvedDatabaseURL(ownerUIN, databaseURL))
{
    createFolder(QFileInfo(m_databaseURL).absolutePath());
    prepareOwnerOnlyFiles(m_databaseURL);

    sqlite3* handle = nullptr;
    const int result =
        sqlite3_open_v2(QFile::encodeName(m_databaseURL).constData(), &handle, openFlags, nullptr);
    if (result != SQLITE_OK || handle == nullptr) {
        if (handle != nullptr)
            sqlite3_close_v2(handle);
        throw HistoryStoreFailure(QStringLiteral("open"), result);
    }
    m_database = handle;
    try {
        configure();
    } catch (...) {
        close();
        throw;
    }
    (void)::chmod(QFile::encodeName(m_databaseURL).constData(), ownerOnlyFile);
}

HistoryStore::~HistoryStore()
{
    close();
}

QString HistoryStore::defaultDatabaseURL(quint64 ownerUIN)
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty())
        throw FileSystemError::locateFolder(QStringLiteral("GenericDataLocation"), {});
    createFolder(dataFolder);
    const QString accounts = dataFolder + QStringLiteral("/ZAV2/Accounts");
    createFolder(accounts);
    const QString accountFolder = accounts + QLatin1Char('/') + QString::number(ownerUIN);
    createOwnerOnlyFolder(accountFolder);
    // Linux has no backup-exclusion mark for a folder; nothing to set.
    return accountFolder + QStringLiteral("/history.sqlite3");
}

void HistoryStore::deleteAccountDirectory(quint64 ownerUIN)
{
    if (!ZAV2Limits::isValidUIN(ownerUIN))
        throw DomainError::invalidUIN();
    const QFileInfo database(defaultDatabaseURL(ownerUIN));
    const QDir folder = database.absoluteDir();
    const QString parentName = QFileInfo(folder.absolutePath()).dir().dirName();
    if (folder.dirName() != QString::number(ownerUIN) || parentName != QStringLiteral("Accounts"))
        throw HistoryStoreFailure(QStringLiteral("delete-account-path"), SQLITE_MISUSE);
    // remove_all removes nothing and succeeds when the folder is already gone.
    std::error_code error;
    std::filesystem::remove_all(fileSystemPath(folder.absolutePath()), error);
    if (error)
        throw FileSystemError::removeItem(folder.absolutePath(), reasonOf(error));
}

void HistoryStore::close()
{
    if (m_database == nullptr)
        return;
    sqlite3_close_v2(m_database);
    m_database = nullptr;
}

// ---- Connection set-up -------------------------------------------------------------

void HistoryStore::configure()
{
    for (const char* statement :
         {sql::journalMode, sql::synchronousFull, sql::foreignKeys, sql::busyTimeout,
          sql::createDeliveryReceipts, sql::createSchemaMigrations, sql::createMessagesVersion1,
          sql::createPeerTimeIndex, sql::createDeliveryIndex, sql::recordVersion1})
        execute(statement);
    runMigration(sql::hasVersion2, "migration-version", sql::migration2);
    runMigration(sql::hasVersion3, "migration-version-3", sql::migration3);
}

void HistoryStore::runMigration(const char* versionTest, const char* versionLabel,
                                const char* migration)
{
    const QString label = QString::fromLatin1(versionLabel);
    sqlite3_stmt* handle = nullptr;
    if (m_database == nullptr
        || sqlite3_prepare_v2(m_database, versionTest, -1, &handle, nullptr) != SQLITE_OK
        || handle == nullptr) {
        sqlite3_finalize(handle);
        throw HistoryStoreFailure(label, SQLITE_ERROR);
    }
    const int result = [&] {
        const Statement test(handle);
        return sqlite3_step(test.get());
    }();
    if (result == SQLITE_ROW)
        return;
    if (result != SQLITE_DONE)
        throw HistoryStoreFailure(label, result);
    try {
        execute(migration);
    } catch (const HistoryStoreFailure&) {
        rollback();
        throw;
    }
}

// ---- Statement helpers -------------------------------------------------------------

void HistoryStore::execute(const char* statement)
{
    if (m_database == nullptr)
        throw HistoryStoreFailure(QStringLiteral("execute"), SQLITE_MISUSE);
    const int result = sqlite3_exec(m_database, statement, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw HistoryStoreFailure(QStringLiteral("execute"), result);
}

void HistoryStore::rollback()
{
    if (m_database != nullptr)
        (void)sqlite3_exec(m_database, sql::rollback, nullptr, nullptr, nullptr);
}

HistoryStore::Statement HistoryStore::prepare(const char* statement, const QString& operation)
{
    if (m_database == nullptr)
        throw HistoryStoreFailure(operation, SQLITE_MISUSE);
    sqlite3_stmt* handle = nullptr;
    const int result = sqlite3_prepare_v2(m_database, statement, -1, &handle, nullptr);
    Statement prepared(handle);
    if (result != SQLITE_OK || handle == nullptr)
        throw HistoryStoreFailure(operation, result);
    return prepared;
}

// Texts are bound with their byte length, so a text holding U+0000 is stored whole.
void HistoryStore::bind(const QList<SQLiteValue>& values, Statement& statement,
                        const QString& operation)
{
    int index = 1;
    for (const SQLiteValue& value : values) {
        int result = SQLITE_OK;
        if (const auto* integer = std::get_if<qint64>(&value)) {
            result = sqlite3_bind_int64(statement.get(), index, *integer);
        } else if (const auto* text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            result = sqlite3_bind_text64(statement.get(), index, utf8.constData(),
                                         static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
        } else {
            result = sqlite3_bind_null(statement.get(), index);
        }
        if (result != SQLITE_OK)
            throw HistoryStoreFailure(operation, result);
        ++index;
    }
}

void HistoryStore::runUpdate(const char* statement, const QList<SQLiteValue>& values,
                             const QString& operation)
{
    Statement prepared = prepare(statement, operation);
    bind(values, prepared, operation);
    const int result = sqlite3_step(prepared.get());
    if (result != SQLITE_DONE)
        throw HistoryStoreFailure(operation, m_database == nullptr ? SQLITE_MISUSE : result);
}

QList<ChatMessage> HistoryStore::query(const char* statement, const QList<SQLiteValue>& bindings)
{
    const QString operation = QStringLiteral("query");
    Statement prepared = prepare(statement, operation);
    bind(bindings, prepared, operation);
    QList<ChatMessage> rows;
    for (;;) {
        const int result = sqlite3_step(prepared.get());
        if (result == SQLITE_DONE)
            return rows;
        if (result != SQLITE_ROW)
            throw HistoryStoreFailure(operation, result);
        rows.append(decodeRow(prepared.get()));
    }
}

ChatMessage HistoryStore::decodeRow(sqlite3_stmt* statement)
{
    enum Column { localID, serverID, peerUIN, outgoing, body, timestampMs, delivery, sharedContacts, attachment };

    const QString decodeRowLabel = QStringLiteral("decode-row");
    for (int column : {localID, body, sharedContacts, delivery}) {
        if (isNull(statement, column))
            throw HistoryStoreFailure(decodeRowLabel, SQLITE_MISMATCH);
    }
    const std::optional<DeliveryState> state = deliveryStateFromRawValue(textColumn(statement, delivery));
    if (!state)
        throw HistoryStoreFailure(decodeRowLabel, SQLITE_MISMATCH);

    ChatMessage message;
    message.id = textColumn(statement, localID);
    if (!isNull(statement, serverID))
        message.serverID = textColumn(statement, serverID);
    const qint64 peer = sqlite3_column_int64(statement, peerUIN);
    if (peer < 0 || !ZAV2Limits::isValidUIN(static_cast<quint64>(peer)))
        throw HistoryStoreFailure(QStringLiteral("decode-peer-uin"), SQLITE_MISMATCH);
    message.peerUIN = static_cast<quint64>(peer);
    message.outgoing = sqlite3_column_int64(statement, outgoing) == 1;
    message.text = textColumn(statement, body);
    message.timestamp =
        Date::fromSecondsSince1970(static_cast<double>(sqlite3_column_int64(statement, timestampMs)) / 1000.0);
    message.delivery = *state;
    message.sharedContacts = sharedContactCardsFromJsonDocument(blobOfTextColumn(statement, sharedContacts));
    if (!isNull(statement, attachment))
        message.attachment = attachmentDescriptorFromJsonDocument(blobOfTextColumn(statement, attachment));
    return message;
}

// ---- Writes ------------------------------------------------------------------------

bool HistoryStore::insert(const ChatMessage& message)
{
    if (!ZAV2Limits::isValidUIN(message.peerUIN) || message.peerUIN == m_ownerUIN)
        throw DomainError::invalidMessageLength();
    const QByteArray body = message.text.toUtf8();
    if (static_cast<quint64>(body.size()) > ZAV2Limits::maximumMessageBytes)
        throw DomainError::invalidMessageLength();
    // The table counts a text up to its first zero character as its length, so a text
    // that starts with U+0000 counts as empty there as well.
    const bool emptyText = body.isEmpty() || body.front() == '\0';
    if (emptyText && message.sharedContacts.isEmpty() && !message.attachment)
        throw DomainError::invalidMessageLength();
    if (message.sharedContacts.size() > 10)
        throw DomainError::invalidMessageLength();
    QSet<quint64> contactUINs;
    for (const SharedContactCard& card : message.sharedContacts) {
        if (contactUINs.contains(card.uin) || !ZAV2Limits::isValidUIN(card.uin))
            throw DomainError::invalidMessageLength();
        contactUINs.insert(card.uin);
    }

    const QString sharedContacts = QString::fromUtf8(sharedContactsColumn(message.sharedContacts));
    const SQLiteValue attachment = attachmentColumn(message.attachment);
    const QString operation = QString::fromLatin1(insertOperation);
    const std::optional<qint64> milliseconds = message.timestamp.unixMilliseconds();
    if (!milliseconds)
        throw HistoryStoreFailure(operation, SQLITE_MISMATCH);

    Statement prepared = prepare(sql::insertMessage, operation);
    bind({message.id,
          message.serverID ? SQLiteValue(*message.serverID) : SQLiteValue(nullptr),
          static_cast<qint64>(message.peerUIN),
          qint64(message.outgoing ? 1 : 0),
          message.text,
          *milliseconds,
          rawValue(message.delivery),
          sharedContacts,
          attachment},
         prepared, operation);
    const int result = sqlite3_step(prepared.get());
    if (result != SQLITE_DONE)
        throw HistoryStoreFailure(operation, m_database == nullptr ? SQLITE_MISUSE : result);
    return sqlite3_changes(m_database) > 0;
}

void HistoryStore::persistOutgoing(const ChatMessage& message)
{
    if (!message.outgoing)
        throw DomainError::invalidMessageDirection();
    (void)insert(message);
}

void HistoryStore::persistIncoming(const ChatMessage& message)
{
    if (message.outgoing)
        throw DomainError::invalidMessageDirection();
    if (!message.serverID || message.serverID->isEmpty())
        throw HistoryStoreFailure(QStringLiteral("missing-server-id"), SQLITE_MISUSE);
    (void)mergeIncoming(message);
}

bool HistoryStore::mergeIncoming(const ChatMessage& message)
{
    if (!message.serverID || message.serverID->isEmpty())
        throw HistoryStoreFailure(QStringLiteral("missing-server-id"), SQLITE_MISUSE);
    const QString& serverID = *message.serverID;
    execute(sql::beginImmediate);
    try {
        const QList<ChatMessage> matches = query(sql::findForMerge, {message.id, serverID});
        if (matches.size() > 1)
            throw HistoryStoreFailure(QStringLiteral("message-id-conflict"), SQLITE_CONSTRAINT);
        const bool inserted = matches.isEmpty();
        if (inserted) {
            (void)insert(message);
        } else {
            const ChatMessage& stored = matches.front();
            if (!agree(stored, message))
                throw HistoryStoreFailure(QStringLiteral("message-id-conflict"), SQLITE_CONSTRAINT);
            if (message.outgoing) {
                markServerAccepted(stored.id, serverID);
                runUpdate(sql::mergeSenderCopy,
                          {message.text, QString::fromUtf8(sharedContactsColumn(message.sharedContacts)),
                           attachmentColumn(message.attachment), stored.id},
                          QStringLiteral("merge-sender-copy"));
            }
        }
        runUpdate(sql::mergePersistedReceipt, {serverID}, QStringLiteral("merge-persisted-receipt"));
        execute(sql::commit);
        return inserted;
    } catch (...) {
        rollback();
        throw;
    }
}

void HistoryStore::markServerAccepted(const QString& localID, const QString& serverID)
{
    runUpdate(sql::markServerAccepted, {serverID, serverID, rawValue(DeliveryState::serverAccepted), localID},
              QStringLiteral("mark-server-accepted"));
}

void HistoryStore::completeOutgoingAttachment(const QString& localID, const QString& serverID,
                                              const AttachmentDescriptor& attachment)
{
    const QString operation = QStringLiteral("complete-outgoing-attachment");
    if (serverID.isEmpty() || attachment.id.isEmpty())
        throw HistoryStoreFailure(operation, SQLITE_MISUSE);
    const QString json = QString::fromUtf8(toJsonDocument(attachment));
    runUpdate(sql::completeOutgoingAttachment,
              {serverID, serverID, rawValue(DeliveryState::serverAccepted), json, localID, serverID},
              operation);
}

void HistoryStore::markRecipientDelivered(const QString& serverID)
{
    if (serverID.isEmpty())
        throw HistoryStoreFailure(QStringLiteral("missing-receipt-id"), SQLITE_MISUSE);
    execute(sql::beginImmediate);
    try {
        runUpdate(sql::persistReceipt, {serverID}, QStringLiteral("persist-receipt"));
        runUpdate(sql::markRecipientDelivered, {rawValue(DeliveryState::recipientDelivered), serverID},
                  QStringLiteral("mark-recipient-delivered"));
        execute(sql::commit);
    } catch (...) {
        rollback();
        throw;
    }
}

void HistoryStore::markPermanentlyFailed(const QString& localID)
{
    runUpdate(sql::markFailed, {rawValue(DeliveryState::permanentlyFailed), localID},
              QStringLiteral("mark-failed"));
}

// ---- Queries -----------------------------------------------------------------------

QList<ChatMessage> HistoryStore::queuedOutgoingMessages(qint64 limit)
{
    return query(sql::queuedOutgoing, {rawValue(DeliveryState::queued), clamped(limit, 1000)});
}

QList<ChatMessage> HistoryStore::messages(quint64 peerUIN, qint64 limit)
{
    if (!ZAV2Limits::isValidUIN(peerUIN))
        throw DomainError::invalidUIN();
    return query(sql::conversation, {static_cast<qint64>(peerUIN), clamped(limit, 5000)});
}

std::optional<ChatMessage> HistoryStore::message(const QString& serverID)
{
    const QList<ChatMessage> rows = query(sql::byServerID, {serverID});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

QList<ChatMessage> HistoryStore::recentMessages(quint64 peerUIN, qint64 limit)
{
    if (!ZAV2Limits::isValidUIN(peerUIN))
        throw DomainError::invalidUIN();
    QList<ChatMessage> rows =
        query(sql::recentConversation, {static_cast<qint64>(peerUIN), clamped(limit, 5000)});
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<ChatMessage> HistoryStore::search(const QString& text, qint64 limit)
{
    return query(sql::search, {likePattern(text), clamped(limit, 1000)});
}

QList<HistoryConversationSummary> HistoryStore::conversationSummaries(qint64 limit)
{
    const QString operation = QStringLiteral("conversation-summaries");
    Statement prepared = prepare(sql::conversationSummaries, operation);
    bind({clamped(limit, 5000)}, prepared, operation);
    QList<HistoryConversationSummary> summaries;
    for (;;) {
        const int result = sqlite3_step(prepared.get());
        if (result == SQLITE_DONE)
            return summaries;
        if (result != SQLITE_ROW)
            throw HistoryStoreFailure(operation, result);
        const qint64 peer = sqlite3_column_int64(prepared.get(), 0);
        const qint64 count = sqlite3_column_int64(prepared.get(), 1);
        if (peer < 0 || !ZAV2Limits::isValidUIN(static_cast<quint64>(peer)) || count < 0)
            throw HistoryStoreFailure(QStringLiteral("decode-conversation-summary"), SQLITE_MISMATCH);
        const qint64 newest = sqlite3_column_int64(prepared.get(), 2);
        summaries.append({static_cast<quint64>(peer), count,
                          Date::fromSecondsSince1970(static_cast<double>(newest) / 1000.0)});
    }
}

} // namespace zav
