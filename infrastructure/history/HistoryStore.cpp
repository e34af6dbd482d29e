#include "infrastructure/history/HistoryStore.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "infrastructure/history/HistoryStatementSupport.h"
#include "infrastructure/history/HistoryStatements.h"
#include "platform/core/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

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

} // namespace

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

} // namespace zav
