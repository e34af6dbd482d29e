/*
 * Creates, tightens and checks folders by their mode bits and owner. Creation walks down from the
 * root and throws on the first failure, while tightening silently skips what it may not change.
 * Both private checks end in requirePrivate, which judges a status the caller has already read, so
 * it can serve an open file as well as a path.
 */
#include "platform/core/OwnerOnlyPaths.h"

#include "platform/core/FileSystemError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace zav::owner_only {

namespace {

// The group and other bits: 0750 & 077 gives 050, so a folder its group can read counts as open.
constexpr mode_t othersAccess = 077;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void createFolders(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray encoded = QFile::encodeName(path);
        if (::mkdir(encoded.constData(), folderMode) == 0) {
            // The umask may have taken bits away; the owner needs all three.
            if (::chmod(encoded.constData(), folderMode) != 0)
                throw FileSystemError::createFolder(path, reasonOf(errno));
            continue;
        }
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        struct stat status {};
        if (error != EEXIST)
            throw FileSystemError::createFolder(path, reasonOf(error));
        // stat follows links, so a symbolic link to a folder is accepted as a parent on the way
        // down.
        if (::stat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            throw FileSystemError::createFolder(path, reasonOf(ENOTDIR));
    }
}

void tightenFolder(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return;
    if ((status.st_mode & othersAccess) != 0)
        (void)::chmod(encoded.constData(), folderMode);
}

void requirePrivateFolder(const QString& folder)
{
    struct stat status {};
    // lstat describes a link itself; with stat, the link test in requirePrivate could never match.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        throw FileSystemError::notPrivate(folder, reasonOf(errno));
    requirePrivate(status, folder, true);
}

void requirePrivate(const struct stat& status, const QString& path, bool folder)
{
    if (S_ISLNK(status.st_mode))
        throw FileSystemError::notPrivate(path, QStringLiteral("a symbolic link"));
    // The expected type depends on the flag: a socket or device fails as "not a file".
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        throw FileSystemError::notPrivate(path, folder ? QStringLiteral("not a folder") : QStringLiteral("not a file"));
    if (status.st_uid != ::geteuid())
        throw FileSystemError::notPrivate(path, QStringLiteral("owned by another user"));
    if ((status.st_mode & othersAccess) != 0)
        throw FileSystemError::notPrivate(path, QStringLiteral("open to other users"));
}

} // namespace zav::owner_only
