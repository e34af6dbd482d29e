#include "platform/settings/UserDefaults.h"

#include "platform/core/FileSystemError.h"
#include "platform/core/OwnerOnlyPaths.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QIODevice>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zav {
namespace {

// Counts the writes made through any store of this process, so that every store on the same
// file reads it again at once, without waiting for the change to be reported.
std::atomic<quint64> writesInThisProcess{0};

// QSettings' text format turns Booleans and numbers into text on the way through a file;
// a value serialised as bytes comes back with the type it went in with.
QByteArray encoded(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << value;
    return bytes;
}

QVariant decoded(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QByteArray)
        return {};
    QByteArray bytes = stored.toByteArray();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    QVariant value;
    stream >> value;
    if (stream.status() != QDataStream::Ok)
        return {};
    return value;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // An earlier version left the file as the umask made it.
    if (QFileInfo::exists(filePath))
        makePrivate();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                 + QStringLiteral("/Murvale/user-defaults.conf"));
    return defaults;
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

QVariant UserDefaults::object(const QString& key) const
{
    const quint64 writes = writesInThisProcess.load(std::memory_order_acquire);
    if (!m_current || m_seenWrites != writes) {
        // Watched first, so that a change made while the file is read is reported too.
        m_current = watchForChanges();
        m_seenWrites = writes;
        m_values.clear();
        m_settings->sync();
    }
    if (const auto known = m_values.constFind(key); known != m_values.constEnd())
        return *known;
    QVariant value = decoded(m_settings->value(key));
    if (m_current)
        m_values.insert(key, value);
    return value;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

bool UserDefaults::setObject(const QVariant& value, const QString& key)
{
    makePrivate();
    // A settings object for this write alone: one keeps the first error it meets for good,
    // so only a fresh one tells whether this write reached the file. Settings objects on
    // the same file share what they hold, so the reads see the write at once.
    QSettings writer(filePath(), QSettings::IniFormat);
    const QVariant previous = writer.value(key);
    writer.setValue(key, encoded(value));
    writer.sync();
    const bool written = writer.status() == QSettings::NoError;
    if (!written) {
        // Taken back, so that no reader is shown a value that a restart would not find.
        if (previous.isValid())
            writer.setValue(key, previous);
        else
            writer.remove(key);
        writer.sync();
    }
    writesInThisProcess.fetch_add(1, std::memory_order_release);
    return written;
}

void UserDefaults::removeObject(const QString& key)
{
    makePrivate();
    m_settings->remove(key);
    m_settings->sync();
    writesInThisProcess.fetch_add(1, std::memory_order_release);
}

// The folder is the store's own: created owner-only, and closed to others where an earlier
// version made it with the umask's permissions. The file is created owner-only before the
// settings write it, which then keep its permissions when they replace it.
void UserDefaults::makePrivate() const
{
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    try {
        owner_only::createFolders(folder);
    } catch (const FileSystemError&) {
        return; // the write that follows fails and says so
    }
    owner_only::tightenFolder(folder);
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                                  owner_only::fileMode);
    if (descriptor < 0)
        return;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 07777) != owner_only::fileMode)
        (void)::fchmod(descriptor, owner_only::fileMode);
    ::close(descriptor);
}

// True while the file is watched for changes, so that what was read can be kept until one is
// reported. The report comes through the event loop of the thread that watches: only the
// application's own thread has one for certain.
bool UserDefaults::watchForChanges() const
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return false;
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        const auto changed = [this] { m_current = false; };
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, changed);
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, changed);
    }
    // The file's folder tells of the file being created, replaced or removed; until the
    // folder exists, the nearest folder above it tells of its creation. The file itself tells
    // of a tool that rewrites it in place; once replaced it is no longer watched, so it is
    // added again.
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    QString watched = folder;
    while (!QFileInfo(watched).isDir()) {
        const QString above = QFileInfo(watched).absolutePath();
        if (above == watched)
            return false;
        watched = above;
    }
    for (const QString& directory : m_watcher->directories()) {
        if (directory != watched)
            m_watcher->removePath(directory);
    }
    if (!m_watcher->directories().contains(watched) && !m_watcher->addPath(watched))
        return false;
    if (watched == folder && !m_watcher->files().contains(path) && QFileInfo::exists(path) &&
        !m_watcher->addPath(path))
        return false;
    return true;
}

} // namespace zav
