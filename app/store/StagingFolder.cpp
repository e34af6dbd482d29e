/*
 * Keeps outgoing attachments on disk, per account, as a data file and a JSON manifest that share
 * the client message id as their base name. stage writes the pair through temporary files, and
 * restore and restoreUpload give an upload back only when its manifest matches a queued message
 * and its bytes match the described length and digest. Reading and removing treat a folder that
 * cannot be located as empty, while staging throws. No lock is taken here, so callers must keep
 * staging and cleanup of one account from overlapping.
 */
#include "app/store/StagingFolder.h"

#include "platform/core/FileSystemError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zav::staging {

namespace {

constexpr mode_t ownerOnlyFolder = 0700;
constexpr mode_t ownerOnlyFile = 0600;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

const QString dataSuffix = QStringLiteral(".bin");
const QString manifestSuffix = QStringLiteral(".json");
const QString temporarySuffix = QStringLiteral(".tmp");

QString dataFileName(const QString& clientMessageID)
{
    return clientMessageID + dataSuffix;
}

QString manifestFileName(const QString& clientMessageID)
{
    return clientMessageID + manifestSuffix;
}

// A file being written: "." + its final name + "." + a UUID + ".tmp".
QString temporaryFileName(const QString& fileName)
{
    return u'.' + fileName + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces) + temporarySuffix;
}

// The staged file a name stands for: the client message id, and whether the file is one
// still being written; nothing for a name staging never writes.
struct StagedFileName {
    QString clientMessageID;
    bool temporary = false;
};

// Undoes dataFileName, manifestFileName and temporaryFileName. For a temporary of "abc.bin" the
// name has 49 characters and the tail 1 + 36 + 4 = 41, so mid(1, 7) gives "abc.bin", and the loop
// below then cuts it to "abc".
std::optional<StagedFileName> parseStagedFileName(QString name)
{
    StagedFileName parsed;
    if (name.startsWith(u'.')) {
        // The UUID of a temporary's name has 36 characters.
        constexpr qsizetype uuidLength = 36;
        const qsizetype tail = 1 + uuidLength + temporarySuffix.size();
        // At least one character must remain between the leading dot and the tail.
        if (!name.endsWith(temporarySuffix) || name.size() <= 1 + tail)
            return std::nullopt;
        name = name.mid(1, name.size() - 1 - tail);
        parsed.temporary = true;
    }
    for (const QString& suffix : {dataSuffix, manifestSuffix}) {
        if (name.endsWith(suffix) && name.size() > suffix.size()) {
            parsed.clientMessageID = name.chopped(suffix.size());
            return parsed;
        }
    }
    return std::nullopt;
}

// Creates the folder owner-only; an existing one is made owner-only, and staging fails
// when that is not possible.
void createOwnerOnlyFolder(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), ownerOnlyFolder) != 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        if (error != EEXIST)
            throw FileSystemError::createFolder(folder, systemReason(error));
        // EEXIST is also reported when the name belongs to something other than a folder.
        if (!QFileInfo(folder).isDir())
            throw FileSystemError::createFolder(folder, systemReason(ENOTDIR));
    }
    // Needed after a fresh mkdir too, since the process's creation mask may have removed owner
    // bits.
    if (::chmod(encoded.constData(), ownerOnlyFolder) != 0)
        throw FileSystemError::createFolder(folder, systemReason(errno));
}

// Writes a new owner-only file beside the target and renames it over the target, so a
// reader sees the old file or the whole new one, and nobody else can read either.
void writeOwnerOnlyFile(const QString& path, const QByteArray& contents)
{
    const QFileInfo target(path);
    // The temporary lies in the target's own folder, because rename can replace a file atomically
    // only within one file system.
    const QString temporary = target.absolutePath() + u'/' + temporaryFileName(target.fileName());
    const QByteArray encodedTemporary = QFile::encodeName(temporary);
    // O_EXCL makes the call fail if the name already exists, so an existing file is never opened
    // or overwritten; O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int descriptor =
        ::open(encodedTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, ownerOnlyFile);
    if (descriptor < 0)
        throw FileSystemError::writeFile(path, systemReason(errno));

    // The error code comes in as a value because close and unlink may change errno. This always
    // throws, so the code after a call to it does not run.
    const auto fail = [&](int error) {
        ::close(descriptor);
        ::unlink(encodedTemporary.constData());
        throw FileSystemError::writeFile(path, systemReason(error));
    };
    // The creation mask may have taken bits away; the owner needs exactly read and write.
    if (::fchmod(descriptor, ownerOnlyFile) != 0)
        fail(errno);
    qsizetype written = 0;
    // write may accept fewer bytes than offered, so the loop goes on from the count reached; a
    // call interrupted by a signal is simply repeated.
    while (written < contents.size()) {
        const ssize_t count = ::write(descriptor, contents.constData() + written, size_t(contents.size() - written));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += count;
    }
    // The bytes are flushed before the rename, so that after a crash the final name does not stand
    // for contents that never reached the disk.
    if (::fsync(descriptor) != 0)
        fail(errno);
    // The lambda is not used from here on, because it would close the descriptor a second time.
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(encodedTemporary.constData());
        throw FileSystemError::writeFile(path, systemReason(error));
    }
    if (::rename(encodedTemporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(encodedTemporary.constData());
        throw FileSystemError::writeFile(path, systemReason(error));
    }
}

// The id alone is not enough: peer and descriptor must agree as well, so a manifest left over from
// different content under the same id is not taken up.
bool matchesQueuedMessage(const StagedAttachmentManifest& manifest, const QHash<QString, ChatMessage>& queued)
{
    const auto found = queued.constFind(manifest.clientMessageID);
    return found != queued.constEnd() && found->peerUIN == manifest.peerUIN && found->attachment &&
           *found->attachment == manifest.descriptor;
}

// Gives the bytes only if length and digest both fit. For a described length of 100, a file of 150
// bytes yields 101 and is refused before any hashing.
std::optional<QByteArray> readVerifiedData(const QString& path, const AttachmentDescriptor& descriptor)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Never read more than the described length and one byte to tell a longer file.
    const QByteArray data = file.read(qint64(descriptor.byteLength) + 1);
    if (quint64(data.size()) != descriptor.byteLength)
        return std::nullopt;
    if (QCryptographicHash::hash(data, QCryptographicHash::Sha256) != descriptor.sha256)
        return std::nullopt;
    return data;
}

} // namespace

// With create false this only builds the path and leaves the disk untouched, so the folder
// returned may not exist.
QString directory(quint64 ownerUIN, bool create)
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty())
        throw FileSystemError::locateFolder(QStringLiteral("GenericDataLocation"), {});
    const QString account = dataFolder + QStringLiteral("/ZAV2/Accounts/") + QString::number(ownerUIN);
    const QString folder = account + QStringLiteral("/attachment-staging");
    if (create) {
        // mkpath makes the missing parents, since the mkdir in createOwnerOnlyFolder creates a
        // single level.
        if (!QDir().mkpath(account))
            throw FileSystemError::createFolder(account, {});
        createOwnerOnlyFolder(folder);
    }
    return folder;
}

namespace {

// The account's staging folder for reading or removing; nothing when it cannot be located.
std::optional<QString> existingDirectory(quint64 ownerUIN)
{
    try {
        return directory(ownerUIN, false);
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
}

} // namespace

void stage(quint64 ownerUIN, const StagedAttachmentManifest& manifest, const QByteArray& data)
{
    const QString folder = directory(ownerUIN, true);
    const QByteArray document = encodeStagedAttachmentManifest(manifest);
    // The data goes first because restoring starts from the manifest: if a new message's staging
    // stops between the two writes, only a data file without a manifest is left, which restore
    // never looks at.
    writeOwnerOnlyFile(folder + u'/' + dataFileName(manifest.clientMessageID), data);
    writeOwnerOnlyFile(folder + u'/' + manifestFileName(manifest.clientMessageID), document);
}

void remove(quint64 ownerUIN, const QString& clientMessageID)
{
    const std::optional<QString> located = existingDirectory(ownerUIN);
    if (!located)
        return;
    const QString& folder = *located;
    // The results are ignored, so removing an id that was never staged, or only half staged, does
    // nothing harmful.
    QFile::remove(folder + u'/' + dataFileName(clientMessageID));
    QFile::remove(folder + u'/' + manifestFileName(clientMessageID));
}

namespace {

std::optional<StagedAttachmentManifest> readManifest(const QString& path)
{
    QFile manifestFile(path);
    if (!manifestFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A manifest that cannot be decoded counts as absent, so one damaged file does not stop the
    // others from being restored.
    try {
        return decodeStagedAttachmentManifest(manifestFile.readAll());
    } catch (...) {
        return std::nullopt;
    }
}

// Without QDir::Hidden, hidden files (our own temporaries among them) are skipped.
QStringList manifestNames(const QDir& folder)
{
    QStringList names;
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo(name).suffix() == QStringLiteral("json"))
            names.append(name);
    }
    return names;
}

// Every file of the folder that staging writes, hidden temporaries included, with what its
// name stands for.
QList<std::pair<QString, StagedFileName>> stagedFiles(const QDir& folder)
{
    QList<std::pair<QString, StagedFileName>> files;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (std::optional<StagedFileName> parsed = parseStagedFileName(name))
            files.append({name, std::move(*parsed)});
    }
    return files;
}

} // namespace

QStringList stagedClientMessageIDs(quint64 ownerUIN)
{
    const std::optional<QString> located = existingDirectory(ownerUIN);
    if (!located)
        return {};
    const QString& folder = *located;
    QStringList ids;
    for (const auto& [name, staged] : stagedFiles(QDir(folder)))
        ids.append(staged.clientMessageID);
    // The data file and manifest of one message each contribute the same id, as does a leftover
    // temporary.
    ids.removeDuplicates();
    return ids;
}

void removeAllExcept(quint64 ownerUIN, const QStringList& kept)
{
    const std::optional<QString> located = existingDirectory(ownerUIN);
    if (!located)
        return;
    const QString& folder = *located;
    const QDir listing(folder);
    for (const auto& [name, staged] : stagedFiles(listing)) {
        // Temporaries go even when their id is kept. This must not run while stage is writing for
        // the account, as the rename would then find its source gone.
        if (staged.temporary || !kept.contains(staged.clientMessageID))
            QFile::remove(listing.filePath(name));
    }
}

// Restores a single message by going straight to the files named after its id, without listing the
// folder.
std::optional<RestoredUpload> restoreUpload(quint64 ownerUIN, const ChatMessage& message)
{
    const std::optional<QString> located = existingDirectory(ownerUIN);
    if (!located)
        return std::nullopt;
    const QString& folder = *located;
    const std::optional<StagedAttachmentManifest> manifest =
        readManifest(folder + u'/' + manifestFileName(message.id));
    // A table with this one message lets the same check serve here as in restore.
    if (!manifest || !matchesQueuedMessage(*manifest, {{message.id, message}}))
        return std::nullopt;
    std::optional<QByteArray> data = readVerifiedData(folder + u'/' + dataFileName(message.id), manifest->descriptor);
    if (!data)
        return std::nullopt;
    return RestoredUpload{*manifest, std::move(*data)};
}

QList<RestoredUpload> restore(quint64 ownerUIN, const QList<ChatMessage>& queuedMessages)
{
    const std::optional<QString> located = existingDirectory(ownerUIN);
    if (!located)
        return {};
    const QString& folder = *located;
    QHash<QString, ChatMessage> queued;
    // If an id occurs twice, the later message replaces the earlier one.
    for (const ChatMessage& message : queuedMessages)
        queued.insert(message.id, message);

    QList<RestoredUpload> restored;
    const QDir listing(folder);
    // Manifests come sorted by file name, so the result follows that order and not the order of
    // the queued messages.
    for (const QString& name : manifestNames(listing)) {
        std::optional<StagedAttachmentManifest> manifest = readManifest(listing.filePath(name));
        // An entry that fails a check is skipped and its files stay on disk; deleting is left to
        // remove and removeAllExcept.
        if (!manifest || !matchesQueuedMessage(*manifest, queued))
            continue;
        std::optional<QByteArray> data =
            readVerifiedData(listing.filePath(dataFileName(manifest->clientMessageID)), manifest->descriptor);
        if (!data)
            continue;
        restored.append(RestoredUpload{std::move(*manifest), std::move(*data)});
    }
    return restored;
}

} // namespace zav::staging
