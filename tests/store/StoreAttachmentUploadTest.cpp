#include "app/store/AttachmentFile.h"
#include "infrastructure/session/SessionValidationError.h"
#include "platform/core/FileSystemError.h"
#include "tests/store/AttachmentTransferTest.h"
#include "tests/support/Await.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;
using test::AttachmentTransferDouble;

constexpr qint64 chunk = 49152;

mode_t permissions(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

class StoreAttachmentUploadTest : public test::AttachmentTransferTest {
protected:
    // Sends the file without the server answering, and returns the begun upload's id.
    QString beginUnanswered(const QUrl& file, const test::CompletionProbe<void>& probe,
                            AttachmentKind kind = AttachmentKind::file)
    {
        transfers.setAnswers(false);
        const qsizetype begun = commands(pb::Envelope::kAttachmentBegin).size();
        store->sendAttachment(peerUIN, file, kind, 0, probe.completion());
        if (!waitForCommands(pb::Envelope::kAttachmentBegin, begun + 1))
            return {};
        return commands(pb::Envelope::kAttachmentBegin).last().requestID();
    }

    AttachmentTransferDouble::Result step(quint64 nextOffset, const QString& clientMessageID = {})
    {
        AttachmentTransferDouble::Result result;
        result.attachmentID = QStringLiteral("att-9");
        result.nextOffset = nextOffset;
        result.clientMessageID = clientMessageID;
        return result;
    }
};

TEST_F(StoreAttachmentUploadTest, AFileIsStagedPrivatelySentInChunksCommittedAndShownAccepted)
{
    signIn();
    const QByteArray content = patternBytes(2 * chunk + 24576); // about 120 KB: three chunks
    const QUrl file = writeFile(QStringLiteral("report.pdf"), content.size());
    const test::CompletionProbe<void> probe;
    const QString id = beginUnanswered(file, probe);
    ASSERT_FALSE(id.isEmpty());

    // Before the server answers: staged owner-only, the manifest as the folder's format has it.
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(permissions(stagingFolder()), mode_t(0700));
    const QString dataPath = stagingFolder() + u'/' + id + QStringLiteral(".bin");
    const QString manifestPath = stagingFolder() + u'/' + id + QStringLiteral(".json");
    EXPECT_EQ(permissions(dataPath), mode_t(0600));
    EXPECT_EQ(permissions(manifestPath), mode_t(0600));
    QFile staged(dataPath);
    ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
    EXPECT_EQ(staged.readAll(), content);
    QFile manifestFile(manifestPath);
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    EXPECT_EQ(manifest.value("clientMessageID").toString(), id);
    EXPECT_EQ(manifest.value("peerUIN").toInteger(), qint64(peerUIN));
    EXPECT_DOUBLE_EQ(manifest.value("timestamp").toDouble(), sendTime.secondsSinceReferenceDate());
    const QJsonObject descriptor = manifest.value("descriptor").toObject();
    EXPECT_EQ(descriptor.value("id").toString(), QString());
    EXPECT_EQ(descriptor.value("kind").toInt(), 1);
    EXPECT_EQ(descriptor.value("filename").toString(), QStringLiteral("report.pdf"));
    EXPECT_EQ(descriptor.value("mediaType").toString(), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(descriptor.value("byteLength").toInteger(), content.size());
    EXPECT_EQ(QByteArray::fromBase64(descriptor.value("sha256").toString().toLatin1()), sha256(content));
    EXPECT_FALSE(descriptor.value("unavailable").toBool(true));

    // Queued in the transcript, and the begin names the recipient and the descriptor.
    ASSERT_TRUE(shownMessage(id));
    EXPECT_EQ(shownMessage(id)->delivery, DeliveryState::queued);
    const pb::AttachmentBegin begin = commands(pb::Envelope::kAttachmentBegin).last().envelope.attachment_begin();
    EXPECT_EQ(begin.recipient_uin(), peerUIN);
    EXPECT_EQ(begin.descriptor().byte_length(), quint64(content.size()));

    transfers.setAnswers(true);
    transfers.answer(commands(pb::Envelope::kAttachmentBegin).last());
    ASSERT_TRUE(probe.wait().succeeded());

    QList<std::pair<quint64, qsizetype>> chunks;
    for (const test::RecordedEnvelope& sent : commands(pb::Envelope::kAttachmentChunk))
        chunks.append({sent.envelope.attachment_chunk().offset(), qsizetype(sent.envelope.attachment_chunk().data().size())});
    EXPECT_EQ(chunks, (QList<std::pair<quint64, qsizetype>>{{0, chunk}, {chunk, chunk}, {2 * chunk, 24576}}));
    EXPECT_EQ(commands(pb::Envelope::kAttachmentCommit).size(), 1);
    EXPECT_EQ(transfers.uploaded(QStringLiteral("att-1")), content);

    const std::optional<ChatMessage> shown = shownMessage(id);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->delivery, DeliveryState::serverAccepted);
    EXPECT_EQ(shown->serverID, AttachmentTransferDouble::messageIDFor(QStringLiteral("att-1")));
    ASSERT_TRUE(shown->attachment);
    EXPECT_EQ(shown->attachment->id, QStringLiteral("att-1"));
    EXPECT_TRUE(shown->attachment->acceptedAt);
    EXPECT_TRUE(store->pendingAttachmentUploads().empty());
    EXPECT_TRUE(test::processEventsUntil([&] { return !isStaged(id); }));
}

TEST_F(StoreAttachmentUploadTest, SizesAtAndPastTheLimitOfEachKind)
{
    const struct {
        const char* name;
        AttachmentKind kind;
        qint64 size;
        bool accepted;
    } rows[] = {
        {"file of exactly 16 MiB", AttachmentKind::file, 16777216, true},
        {"file one byte over", AttachmentKind::file, 16777217, false},
        {"image one byte over", AttachmentKind::image, 16777217, false},
        {"voice of exactly 8 MiB", AttachmentKind::voice, 8388608, true},
        {"voice one byte over", AttachmentKind::voice, 8388609, false},
        {"empty file", AttachmentKind::file, 0, false},
    };
    signIn();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = files.filePath(QString::fromLatin1(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(row.size));
        file.close();
        const test::CompletionProbe<void> probe;
        if (row.accepted) {
            const QString id = beginUnanswered(QUrl::fromLocalFile(path), probe, row.kind);
            ASSERT_FALSE(id.isEmpty());
            EXPECT_FALSE(probe.done());
            EXPECT_EQ(store->pendingAttachmentUploads().at(id).data.size(), row.size);
        } else {
            store->sendAttachment(peerUIN, QUrl::fromLocalFile(path), row.kind, 0, probe.completion());
            EXPECT_EQ(probe.wait().errorAs<SessionValidationError>(), SessionValidationError::messageTooLarge());
        }
    }
}

TEST_F(StoreAttachmentUploadTest, RefusalsStageNothing)
{
    // Not signed in, so not online.
    store = test::realStore(service.baseURL(), services());
    const QUrl file = writeFile(QStringLiteral("a.bin"), 10);
    const test::CompletionProbe<void> offline;
    store->sendAttachment(peerUIN, file, AttachmentKind::file, 0, offline.completion());
    ASSERT_TRUE(offline.done());
    EXPECT_EQ(offline.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());

    signIn();
    const test::CompletionProbe<void> missing;
    store->sendAttachment(peerUIN, QUrl::fromLocalFile(files.filePath(QStringLiteral("none"))), AttachmentKind::file,
                          0, missing.completion());
    EXPECT_EQ(missing.wait().errorAs<FileSystemError>()->errorCase(), FileSystemError::Case::readFile);
    EXPECT_TRUE(store->pendingAttachmentUploads().empty());
    EXPECT_TRUE(commands(pb::Envelope::kAttachmentBegin).isEmpty());
}

TEST(AttachmentMediaTypeTest, ByKindAndImageExtension)
{
    const struct {
        AttachmentKind kind;
        const char* filename;
        QString mediaType;
    } rows[] = {
        {AttachmentKind::image, "photo.JPEG", QStringLiteral("image/jpeg")},
        {AttachmentKind::image, "photo.jpg", QStringLiteral("image/jpeg")},
        {AttachmentKind::image, "anim.GIF", QStringLiteral("image/gif")},
        {AttachmentKind::image, "picture.webp", attachment_file::defaultImageMediaType},
        {AttachmentKind::image, "picture", attachment_file::defaultImageMediaType},
        {AttachmentKind::image, "archive.jpg.zip", attachment_file::defaultImageMediaType},
        {AttachmentKind::file, "photo.jpg", QStringLiteral("application/octet-stream")},
        {AttachmentKind::voice, "note.jpg", attachment_file::voiceMediaType},
    };
    for (const auto& row : rows)
        EXPECT_EQ(attachment_file::mediaType(row.kind, QString::fromLatin1(row.filename)), row.mediaType)
            << row.filename;
}

TEST_F(StoreAttachmentUploadTest, TheServerDrivesChunksAndCommitsByOffset)
{
    signIn();
    const qint64 size = 2 * chunk + 1000;
    const QByteArray content = patternBytes(size);
    const test::CompletionProbe<void> probe;
    const QString id = beginUnanswered(writeFile(QStringLiteral("three.bin"), size), probe);
    ASSERT_FALSE(id.isEmpty());
    const auto lastChunk = [&] { return commands(pb::Envelope::kAttachmentChunk).last().envelope.attachment_chunk(); };
    const auto commits = [&] { return commands(pb::Envelope::kAttachmentCommit).size(); };

    // A result naming neither message nor attachment is nobody's, even when cancelled and
    // while the upload has no server id yet.
    AttachmentTransferDouble::Result anonymous = step(0);
    anonymous.attachmentID.clear();
    anonymous.cancelled = true;
    settle(AttachmentTransferDouble::resultEvent(anonymous));
    EXPECT_FALSE(probe.done());
    EXPECT_TRUE(isStaged(id));

    // The first result names the message and gives the server id; the rest carry only that id.
    settle(AttachmentTransferDouble::resultEvent(step(0, id)));
    ASSERT_EQ(commands(pb::Envelope::kAttachmentChunk).size(), 1);
    EXPECT_EQ(lastChunk().attachment_id(), "att-9");
    EXPECT_EQ(QByteArray::fromStdString(lastChunk().data()), content.left(chunk));
    settle(AttachmentTransferDouble::resultEvent(step(chunk)));
    EXPECT_EQ(QByteArray::fromStdString(lastChunk().data()), content.mid(chunk, chunk));
    settle(AttachmentTransferDouble::resultEvent(step(2 * chunk)));
    EXPECT_EQ(lastChunk().offset(), quint64(2 * chunk));
    EXPECT_EQ(QByteArray::fromStdString(lastChunk().data()), content.mid(2 * chunk));

    settle(AttachmentTransferDouble::resultEvent(step(size)));
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(commands(pb::Envelope::kAttachmentCommit).last().requestID(), QStringLiteral("attachment-commit:att-9"));
    // The same answer again commits once; one naming the message asks for it again.
    settle(AttachmentTransferDouble::resultEvent(step(size)));
    EXPECT_EQ(commits(), 1);
    settle(AttachmentTransferDouble::resultEvent(step(size, id)));
    EXPECT_EQ(commits(), 2);
    // A chunk asked for after a commit makes the next full-size answer commit again.
    settle(AttachmentTransferDouble::resultEvent(step(chunk)));
    settle(AttachmentTransferDouble::resultEvent(step(size)));
    EXPECT_EQ(commits(), 3);

    // An offset beyond the size fails the upload: failed message, no staged files.
    settle(AttachmentTransferDouble::resultEvent(step(size + 1)));
    EXPECT_EQ(probe.wait().errorAs<SessionValidationError>(), SessionValidationError::messageTooLarge());
    EXPECT_TRUE(test::processEventsUntil([&] {
        return shownMessage(id) && shownMessage(id)->delivery == DeliveryState::permanentlyFailed;
    }));
    EXPECT_TRUE(test::processEventsUntil([&] { return !isStaged(id); }));
    EXPECT_TRUE(store->session());
}

TEST_F(StoreAttachmentUploadTest, ACancelledResultFailsTheUploadAndALaterResultIsIgnored)
{
    signIn();
    const test::CompletionProbe<void> probe;
    const QString id = beginUnanswered(writeFile(QStringLiteral("c.bin"), 10), probe);
    ASSERT_FALSE(id.isEmpty());
    AttachmentTransferDouble::Result cancelled = step(0, id);
    cancelled.cancelled = true;
    settle(AttachmentTransferDouble::resultEvent(cancelled));
    EXPECT_EQ(probe.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());

    settle(AttachmentTransferDouble::resultEvent(step(0, id)));
    EXPECT_TRUE(commands(pb::Envelope::kAttachmentChunk).isEmpty());
    EXPECT_TRUE(store->session());
}

} // namespace
} // namespace zav
