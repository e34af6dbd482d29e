/*
 * Keeps one temporary folder per user id, with the path fixed at construction and nothing touched
 * on disk until prepare() runs. prepare() has to come before createFile(), which does not make the
 * folder itself. It also sweeps out stale files, so leftovers go without a separate cleanup step.
 */
#include "platform/core/PrivateTemporaryFolder.h"

#include "platform/core/FileSystemError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zav {
namespace {

constexpr mode_t ownerOnlyFolder = 0700;

QString systemReason()
{
    // Reads errno as it stands, so it must be called before anything else can change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

PrivateTemporaryFolder::PrivateTemporaryFolder(const QString& parentPath)
    : m_path(QDir(parentPath).filePath(QStringLiteral("murvale-%1").arg(::getuid())))
{
}

PrivateTemporaryFolder PrivateTemporaryFolder::forCurrentUser()
{
    QString parent = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (parent.isEmpty())
        parent = QDir::tempPath();
    return PrivateTemporaryFolder(parent);
}

void PrivateTemporaryFolder::prepare(const QDateTime& now) const
{
    const QByteArray encoded = QFile::encodeName(m_path);
    // An existing entry is no failure yet; the checks below decide whether it can be used.
    if (::mkdir(encoded.constData(), ownerOnlyFolder) != 0 && errno != EEXIST)
        throw FileSystemError::createFolder(m_path, systemReason());

    // In a shared parent someone else may have made the name first, as a folder or a link.
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0)
        throw FileSystemError::createFolder(m_path, systemReason());
    if (!S_ISDIR(status.st_mode))
        throw FileSystemError::createFolder(m_path, QStringLiteral("not a folder"));
    if (status.st_uid != ::getuid())
        throw FileSystemError::createFolder(m_path, QStringLiteral("owned by another user"));
    // The mask 07777 takes in the set-id and sticky bits too, so 02700 is reset to 0700 just as
    // 0755 is. It also restores owner bits that the umask removed from a new folder.
    if ((status.st_mode & 07777) != ownerOnlyFolder && ::chmod(encoded.constData(), ownerOnlyFolder) != 0)
        throw FileSystemError::createFolder(m_path, systemReason());

    removeFilesModifiedBefore(now.addSecs(-staleAfterSeconds));
}

QString PrivateTemporaryFolder::createFile(const QString& stem, const QString& suffix) const
{
    // QTemporaryFile creates the file exclusively with owner-only permissions.
    QTemporaryFile file(QDir(m_path).filePath(stem + QStringLiteral("-XXXXXX.") + suffix));
    // Otherwise the file would be deleted when this local object goes out of scope, and the
    // returned path would name nothing.
    file.setAutoRemove(false);
    if (!file.open())
        throw FileSystemError::writeFile(file.fileTemplate(), file.errorString());
    return file.fileName();
}

int PrivateTemporaryFolder::removeFilesModifiedBefore(const QDateTime& cutoff) const
{
    int removed = 0;
    QDirIterator entries(m_path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // The comparison is strict, so a file modified exactly at the cutoff stays. One that
        // cannot be removed is skipped and not counted.
        if (entry.lastModified() < cutoff && QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace zav
