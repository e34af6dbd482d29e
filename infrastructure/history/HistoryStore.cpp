#include "infrastructure/history/HistoryStore.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "infrastructure/history/HistoryStatementSupport.h"
#include "infrastructure/history/HistoryStatements.h"
#include "platform/core/FileSystemError.h"
#include "platform/core/OwnerOnlyPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zav {

namespace {

namespace sql = history_sql;

// One thread at a time uses a store, so the connection takes no lock of its own around
// every call (reading one row makes a dozen of them).
constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

std::filesystem::path fileSystemPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString reasonOf(const std::error_code& error)
{
    return QString::fromStdString(error.message());
}

// The database file and the journal files SQLite keeps beside it must be this user's own
// plain files, closed to others, before SQLite opens anything: SQLite gives its -wal and
// -shm files the permissions of the database file, so no file of the history is ever
// readable by others, not even briefly. A file made by someone else, or a symbolic link
// that would send the history elsewhere, is refused before a byte is written. Returns the
// identity of the database file; nothing when it could not be opened, which SQLite's own
// open then reports.
std::optional<std::pair<dev_t, ino_t>> prepareOwnerOnlyFiles(const QString& databasePath)
{
    const QByteArray encoded = QFile::encodeName(databasePath);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray journal = encoded + suffix;
        const QString journalPath = QFile::decodeName(journal);
        struct stat status {};
        if (::lstat(journal.constData(), &status) != 0)
            continue;
        if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
            (void)::chmod(journal.constData(), owner_only::fileMode);
            (void)::lstat(journal.constData(), &status);
        }
        owner_only::requirePrivate(status, journalPath, false);
    }

    std::optional<std::pair<dev_t, ino_t>> identity;
    const int descriptor = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                                  owner_only::fileMode);
    if (descriptor >= 0) {
        struct stat status {};
        const bool known = ::fstat(descriptor, &status) == 0;
        if (known && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            (void)::fchmod(descriptor, owner_only::fileMode);
        const bool checked = known && ::fstat(descriptor, &status) == 0;
        ::close(descriptor);
        if (!checked)
            throw FileSystemError::notPrivate(databasePath, QString::fromLocal8Bit(std::strerror(errno)));
        owner_only::requirePrivate(status, databasePath, false);
        identity = std::pair(status.st_dev, status.st_ino);
    } else {
        // A symbolic link, or a file that this user may not open because it is not theirs.
        struct stat status {};
        if (::lstat(encoded.constData(), &status) == 0 && !S_ISDIR(status.st_mode))
            owner_only::requirePrivate(status, databasePath, false);
    }
    return identity;
}

// After SQLite has opened the path: it must still be the file checked before.
void requireSameFile(const QString& databasePath, const std::pair<dev_t, ino_t>& identity)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(databasePath).constData(), &status) != 0)
        throw FileSystemError::notPrivate(databasePath, QString::fromLocal8Bit(std::strerror(errno)));
    owner_only::requirePrivate(status, databasePath, false);
    if (std::pair(status.st_dev, status.st_ino) != identity)
        throw FileSystemError::notPrivate(databasePath, QStringLiteral("replaced while opening"));
}

QString resolvedDatabaseURL(quint64 ownerUIN, const std::optional<QString>& databaseURL)
{
    if (!ZAV2Limits::isValidUIN(ownerUIN))
        throw DomainError::invalidUIN();
    return databaseURL ? *databaseURL : HistoryStore::defaultDatabaseURL(ownerUIN);
}

} // namespace

HistoryStore::HistoryStore(quint64 ownerUIN, std::optional<QString> databaseURL)
    : m_ownerUIN(ownerUIN), m_databaseURL(resolvedDatabaseURL(ownerUIN, databaseURL))
{
    const QString folder = QFileInfo(m_databaseURL).absolutePath();
    owner_only::createFolders(folder);
    owner_only::requirePrivateFolder(folder);
    const auto identity = prepareOwnerOnlyFiles(m_databaseURL);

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
        if (identity)
            requireSameFile(m_databaseURL, *identity);
        configure();
    } catch (...) {
        close();
        throw;
    }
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
    const QString product = dataFolder + QStringLiteral("/ZAV2");
    const QString accounts = product + QStringLiteral("/Accounts");
    const QString accountFolder = accounts + QLatin1Char('/') + QString::number(ownerUIN);
    owner_only::createFolders(accountFolder);
    // Earlier versions made these with the umask's permissions.
    for (const QString& folder : {product, accounts, accountFolder})
        owner_only::tightenFolder(folder);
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
    for (const auto& [text, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    sqlite3_close_v2(m_database);
    m_database = nullptr;
}

// ---- Connection set-up -------------------------------------------------------------

void HistoryStore::configure()
{
    // The wait for a busy file comes first: another connection to the file may still be
    // writing, one of a history that closes once what it showed reaches the desktop.
    for (const char* statement :
         {sql::busyTimeout, sql::journalMode, sql::synchronousFull, sql::foreignKeys,
          sql::createDeliveryReceipts, sql::createSchemaMigrations, sql::createMessagesVersion1,
          sql::createPeerTimeIndex, sql::createDeliveryIndex, sql::recordVersion1})
        execute(statement);
    runMigration(sql::hasVersion2, "migration-version", sql::migration2);
    runMigration(sql::hasVersion3, "migration-version-3", sql::migration3);
    runMigration(sql::hasVersion4, "migration-version-4", sql::migration4);
    runMigration(sql::hasVersion5, "migration-version-5", sql::migration5);
}

void HistoryStore::runMigration(const char* versionTest, const char* versionLabel,
                                const char* migration)
{
    const QString label = QString::fromLatin1(versionLabel);
    const int result = [&] {
        const Statement test = prepare(versionTest, label);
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

} // namespace zav
