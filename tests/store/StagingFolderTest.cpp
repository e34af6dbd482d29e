/*
 * Checks how attachments waiting to be sent are written to disk, removed, and rebuilt into
 * uploads. A manifest and its bytes become a .json and a .bin file named after the message;
 * restoring reads such pairs back and keeps those that agree with a queued message. Some tests go
 * through the store's asynchronous calls and some call the staging functions directly. Both work
 * on the same folder of one owner, so a test can damage files between staging and restoring.
 */
#include "app/store/StagingFolder.h"
#include "tests/store/StoreTestSupport.h"
#include "platform/core/FileSystemError.h"
#include "tests/support/Await.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace zav {
namespace {

constexpr quint64 owner = 100001;
constexpr quint64 peer = 100002;

// Length and digest are computed from the data, so the manifest is valid until a test changes it.
// The timestamp lets a test tell two manifests for one message apart.
StagedAttachmentManifest manifestFor(const QString& id, const QByteArray& data, double timestamp = 10.0)
{
    StagedAttachmentManifest manifest;
    manifest.clientMessageID = id;
    manifest.peerUIN = peer;
    manifest.descriptor.kind = AttachmentKind::image;
    manifest.descriptor.filename = QStringLiteral("photo.png");
    manifest.descriptor.mediaType = QStringLiteral("image/png");
    manifest.descriptor.byteLength = quint64(data.size());
    manifest.descriptor.sha256 = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    manifest.timestamp = Date::fromSecondsSinceReferenceDate(timestamp);
    return manifest;
}

// Copies the ID, peer and descriptor from the manifest, so the pair matches; a test then alters
// one side to break the match.
ChatMessage queuedMessageFor(const StagedAttachmentManifest& manifest)
{
    ChatMessage message;
    message.id = manifest.clientMessageID;
    message.peerUIN = manifest.peerUIN;
    message.outgoing = true;
    message.timestamp = manifest.timestamp;
    message.attachment = manifest.descriptor;
    return message;
}

// The mask drops the file type bits and keeps the permission bits: a regular file with mode
// 0100600 gives 0600.
mode_t permissionsOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

class StagingFolderTest : public ::testing::Test {
protected:
    QString folder() const { return staging::directory(owner, false); }
    QString path(const QString& name) const { return folder() + u'/' + name; }
};

TEST_F(StagingFolderTest, StagedFilesAreOwnerOnlyFromTheStartWhateverTheCreationMask)
{
    // With a mask of 0 the system removes no permission bits, so a file created with looser rights
    // would show them. The mask belongs to the whole process, so it is put back once the awaited
    // staging has ended.
    const mode_t previous = ::umask(0);
    const QByteArray data("attachment bytes");
    const StagedAttachmentManifest manifest = manifestFor(QStringLiteral("msg-1"), data);
    const auto store = test::mockStore();
    test::await(store->stageAttachment(manifest, data, owner));
    ::umask(previous);

    EXPECT_EQ(test::await(store->attachmentStagingDirectory(owner, false)), folder());
    EXPECT_TRUE(folder().endsWith(QStringLiteral("/ZAV2/Accounts/100001/attachment-staging")));
    EXPECT_EQ(permissionsOf(folder()), mode_t(0700));
    EXPECT_EQ(permissionsOf(path("msg-1.bin")), mode_t(0600));
    EXPECT_EQ(permissionsOf(path("msg-1.json")), mode_t(0600));

    QFile bytes(path("msg-1.bin"));
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes.readAll(), data);
    QFile manifestFile(path("msg-1.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(manifestFile.readAll()).object();
    EXPECT_EQ(json.value("clientMessageID").toString(), QStringLiteral("msg-1"));
    EXPECT_EQ(json.value("peerUIN").toInteger(), qint64(peer));
    EXPECT_EQ(json.value("timestamp").toDouble(), 10.0);
    const QJsonObject descriptor = json.value("descriptor").toObject();
    EXPECT_EQ(descriptor.value("id").toString(), QString());
    // The kind is stored as a number, and image is 2. The digest below is stored as Base64 text,
    // not as hexadecimal.
    EXPECT_EQ(descriptor.value("kind").toInteger(), 2);
    EXPECT_EQ(descriptor.value("byteLength").toInteger(), data.size());
    EXPECT_EQ(descriptor.value("sha256").toString(), QString::fromLatin1(manifest.descriptor.sha256.toBase64()));
    // An acceptance time that is not set leaves no key, whereas the false flag below must be
    // written out: a missing key would give an undefined value, which differs from false.
    EXPECT_FALSE(descriptor.contains("acceptedAt"));
    EXPECT_EQ(descriptor.value("unavailable"), QJsonValue(false));
    // Only the two files: no temporary is left behind.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(StagingFolderTest, AnExistingFolderIsMadeOwnerOnly)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // chmod sets 0755 whatever the creation mask, so the folder is surely open to others before
    // staging tightens it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    staging::stage(owner, manifestFor(QStringLiteral("msg-1"), "x"), "x");
    EXPECT_EQ(permissionsOf(folder()), mode_t(0700));
}

TEST_F(StagingFolderTest, StagingFailsWhenTheFolderCannotBeMade)
{
    // A file where the staging folder belongs.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder()).absolutePath()));
    // Only the parent folder was made, so this file can take the staging folder's own name, and no
    // directory can then be created there.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(staging::stage(owner, manifestFor(QStringLiteral("msg-1"), "x"), "x"), FileSystemError);
}

TEST_F(StagingFolderTest, RemovingTakesBothFilesAndToleratesMissingOnes)
{
    const auto store = test::mockStore();
    test::await(store->stageAttachment(manifestFor(QStringLiteral("msg-1"), "x"), "x", owner));
    test::await(store->removeStagedAttachment(owner, QStringLiteral("msg-1")));
    EXPECT_FALSE(QFile::exists(path("msg-1.bin")));
    EXPECT_FALSE(QFile::exists(path("msg-1.json")));
    // Both files are already gone here, and the next call names an owner for whom this test staged
    // nothing. Neither is an error.
    test::await(store->removeStagedAttachment(owner, QStringLiteral("msg-1")));
    test::await(store->removeStagedAttachment(123456, QStringLiteral("msg-1")));
}

TEST_F(StagingFolderTest, RestoreRebuildsOnlyUploadsThatStillMatchAQueuedMessage)
{
    const QByteArray data("the staged bytes");
    const StagedAttachmentManifest good = manifestFor(QStringLiteral("good"), data);
    staging::stage(owner, good, data);

    // A case can break the match in two places: change edits the manifest and the message before
    // they are staged and queued, and spoilFiles damages the files on disk afterwards. Either may
    // be empty, so the loop tests it before calling.
    struct Spoiled {
        const char* name;
        QString id;
        std::function<void(StagedAttachmentManifest& staged, ChatMessage& queued)> change;
        std::function<void()> spoilFiles;
    };
    // The data is 16 bytes long. Cutting it leaves 3 and appending makes 17, so both differ from
    // the length in the descriptor.
    const Spoiled cases[] = {
        {"message no longer queued", "unqueued", {}, {}},
        {"peer differs", "peer", [](auto&, ChatMessage& queued) { queued.peerUIN = 100003; }, {}},
        {"descriptor differs", "descriptor", [](auto&, ChatMessage& queued) { queued.attachment->filename = "b"; }, {}},
        {"data missing", "missing", {}, [this] { QFile::remove(path("missing.bin")); }},
        {"data shorter", "shorter", {}, [this] { QFile::resize(path("shorter.bin"), 3); }},
        {"data longer", "longer", {},
         [this] {
             QFile file(path("longer.bin"));
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("!");
         }},
        {"digest differs", "digest",
         [](StagedAttachmentManifest& staged, ChatMessage& queued) {
             // The message gets the same altered digest, so the two descriptors still agree and
             // only the comparison with the actual bytes can reject this upload.
             staged.descriptor.sha256[0] = 'x';
             queued.attachment->sha256 = staged.descriptor.sha256;
         },
         {}},
    };
    QList<ChatMessage> queued{queuedMessageFor(good)};
    for (const Spoiled& each : cases) {
        StagedAttachmentManifest staged = manifestFor(each.id, data);
        ChatMessage message = queuedMessageFor(staged);
        if (each.change)
            each.change(staged, message);
        staging::stage(owner, staged, data);
        // This case is picked out by its name. Its files are intact, so if the name changed in the
        // table alone, the message would be queued and two uploads would be restored instead of
        // one.
        if (QString::fromUtf8(each.name) != QStringLiteral("message no longer queued"))
            queued.append(message);
        if (each.spoilFiles)
            each.spoilFiles();
    }
    // Neither an upper-case extension nor a hidden file is read.
    QFile::copy(path("good.json"), path("upper.JSON"));
    QFile::copy(path("good.json"), path(".hidden.json"));

    const QStringList before = QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    const auto store = test::mockStore();
    // The 7 is the session generation, which the restored upload must carry.
    const std::map<QString, PendingAttachmentUpload> restored =
        test::await(store->restoreStagedAttachmentUploads(owner, 7, queued));
    ASSERT_EQ(restored.size(), 1u);
    const PendingAttachmentUpload& upload = restored.at(QStringLiteral("good"));
    EXPECT_EQ(upload.ownerUIN, owner);
    EXPECT_EQ(upload.generation, 7u);
    EXPECT_EQ(upload.peerUIN, peer);
    EXPECT_EQ(upload.descriptor, good.descriptor);
    // No server ID and no commit sent: the rebuilt upload starts as one the server has not yet
    // answered.
    EXPECT_TRUE(upload.serverAttachmentID.isEmpty());
    EXPECT_EQ(upload.data, data);
    EXPECT_EQ(upload.timestamp, good.timestamp);
    EXPECT_FALSE(upload.commitSent);
    // Skipped entries stay on disk.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

TEST_F(StagingFolderTest, ALaterManifestForTheSameMessageReplacesAnEarlierOne)
{
    const QByteArray data("bytes");
    const StagedAttachmentManifest first = manifestFor(QStringLiteral("same"), data, 1.0);
    staging::stage(owner, first, data);
    // A second manifest under another name, listed later, for the same message.
    StagedAttachmentManifest second = first;
    second.timestamp = Date::fromSecondsSinceReferenceDate(2.0);
    // Only the manifest gets a second name. There is no zz-same.bin, so the bytes must be found
    // through the message ID inside the manifest.
    QFile copy(path("zz-same.json"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(encodeStagedAttachmentManifest(second));
    copy.close();

    // Both manifests are accepted although the queued message has timestamp 1.0 and the second
    // manifest 2.0, so the timestamp is not part of the match. The store then keys uploads by
    // message ID, which turns the two entries into one, and the later one stays.
    const QList<staging::RestoredUpload> restored = staging::restore(owner, {queuedMessageFor(first)});
    ASSERT_EQ(restored.size(), 2);
    const auto store = test::mockStore();
    const auto uploads = test::await(store->restoreStagedAttachmentUploads(owner, 1, {queuedMessageFor(first)}));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads.at(QStringLiteral("same")).timestamp, second.timestamp);
}

} // namespace
} // namespace zav
