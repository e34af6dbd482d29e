/*
 * Checks the sending of attachments from the chosen file to the accepted message, including what
 * survives a lost connection, a sign-out or a restart. Sending copies the file and a manifest into
 * a staging folder and queues a message; the server's results then drive the chunks and the commit
 * by offset. Staged files must last as long as a queued message needs them and go afterwards, and
 * much of the code tests that rule by interrupting the upload at a chosen moment. A write lock on
 * the history file holds the store's writes back where the moment falls inside one.
 */
#include "app/store/AttachmentFile.h"
#include "infrastructure/session/SessionValidationError.h"
#include "platform/core/FileSystemError.h"
#include "app/store/StagingFolder.h"
#include "tests/store/AttachmentTransferTest.h"
#include "tests/support/Await.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>
#include <sys/stat.h>

#include <utility>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;
using test::AttachmentTransferDouble;

using test::chunk;

// The mask keeps the permission bits, with setuid, setgid and sticky, and drops the file type. A
// failed stat gives 0, which matches none of the expected modes.
mode_t permissions(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Holds the write lock of a history file, as another connection in the middle of a write
// would: the store's writes wait behind it (up to the history's busy timeout) until release.
class HistoryWriteLock {
public:
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. If opening or locking fails, m_held stays false, so a test has to check held() before
    // relying on the lock.
    explicit HistoryWriteLock(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_database, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK)
            m_held = sqlite3_exec(m_database, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Ends the transaction before closing. SQLite hands out a connection object even when opening
    // fails, so the close does not depend on m_held.
    ~HistoryWriteLock()
    {
        release();
        sqlite3_close(m_database);
    }
    HistoryWriteLock(const HistoryWriteLock&) = delete;
    HistoryWriteLock& operator=(const HistoryWriteLock&) = delete;

    bool held() const { return m_held; }
    // May be called more than once: the exchange clears the flag, so the destructor does nothing
    // further after an explicit release. The transaction wrote nothing, and the rollback just
    // frees the lock.
    void release()
    {
        if (std::exchange(m_held, false))
            sqlite3_exec(m_database, "ROLLBACK;", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* m_database = nullptr;
    bool m_held = false;
};

class StoreAttachmentUploadTest : public test::AttachmentTransferTest {
protected:
    // Sends the file without the server answering, and returns the begun upload's id.
    QString beginUnanswered(const QUrl& file, const test::CompletionProbe<void>& probe,
                            AttachmentKind kind = AttachmentKind::file)
    {
        // Stays in force after this helper returns; a test that wants the upload to go on turns
        // the answers back on.
        transfers.setAnswers(false);
        // Counted before sending, so that with a second upload in the same test the wait is for
        // the new begin and not for an earlier one.
        const qsizetype begun = commands(pb::Envelope::kAttachmentBegin).size();
        store->sendAttachment(peerUIN, file, kind, 0, probe.completion());
        // The empty id signals that no begin was seen.
        if (!waitForCommands(pb::Envelope::kAttachmentBegin, begun + 1))
            return {};
        // The begin carries the client's message id as its request id, and the same id names the
        // staged files and the pending upload.
        return commands(pb::Envelope::kAttachmentBegin).last().requestID();
    }

    // Builds the server's progress answer for attachment att-9. Without a client message id it can
    // be matched by the attachment id alone, which works once an earlier answer has linked the
    // two.
    AttachmentTransferDouble::Result step(quint64 nextOffset, const QString& clientMessageID = {})
    {
        AttachmentTransferDouble::Result result;
        result.attachmentID = QStringLiteral("att-9");
        result.nextOffset = nextOffset;
        result.clientMessageID = clientMessageID;
        return result;
    }

    // An attachment message to the peer with its files staged, as sending it leaves them
    // before its message is written.
    ChatMessage stagedAttachmentMessage(const QString& id, double seconds, const QByteArray& bytes)
    {
        // The descriptor's own id is left unset, because the server assigns it later.
        AttachmentDescriptor descriptor;
        descriptor.filename = id + QStringLiteral(".bin");
        descriptor.mediaType = attachment_file::octetStreamMediaType;
        descriptor.byteLength = quint64(bytes.size());
        descriptor.sha256 = sha256(bytes);
        ChatMessage message;
        message.id = id;
        message.peerUIN = peerUIN;
        message.outgoing = true;
        message.timestamp = Date::fromSecondsSinceReferenceDate(seconds);
        message.attachment = descriptor;
        // Staged under the account that the tests sign in with. The message itself is not stored;
        // a test that wants it queued persists it separately.
        staging::stage(test::aliceUIN, StagedAttachmentManifest{id, peerUIN, descriptor, message.timestamp}, bytes);
        return message;
    }
};

TEST_F(StoreAttachmentUploadTest, AFileIsStagedPrivatelySentInChunksCommittedAndShownAccepted)
{
    signIn();
    const QByteArray content = patternBytes(2 * chunk + 24576); // about 120 KB: three chunks
    // The later comparisons with content hold because writeFile fills a file of this size with the
    // same pattern.
    const QUrl file = writeFile(QStringLiteral("report.pdf"), content.size());
    const test::CompletionProbe<void> probe;
    const QString id = beginUnanswered(file, probe);
    ASSERT_FALSE(id.isEmpty());

    // Before the server answers: staged owner-only, the manifest as the folder's format has it.
    EXPECT_EQ(id, id.toLower());
    // The folder is closed to group and others, and so are the two files in it, each by its own
    // mode.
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
    // No server id is known at this point, so the manifest holds an empty one.
    EXPECT_EQ(descriptor.value("id").toString(), QString());
    EXPECT_EQ(descriptor.value("kind").toInt(), 1);
    EXPECT_EQ(descriptor.value("filename").toString(), QStringLiteral("report.pdf"));
    EXPECT_EQ(descriptor.value("mediaType").toString(), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(descriptor.value("byteLength").toInteger(), content.size());
    EXPECT_EQ(QByteArray::fromBase64(descriptor.value("sha256").toString().toLatin1()), sha256(content));
    // The default is true, so a manifest without this key fails the check as well as one that says
    // true.
    EXPECT_FALSE(descriptor.value("unavailable").toBool(true));

    // Queued in the transcript, and the begin names the recipient and the descriptor.
    ASSERT_TRUE(shownMessage(id));
    // The message is visible as queued before the server has answered anything.
    EXPECT_EQ(shownMessage(id)->delivery, DeliveryState::queued);
    const pb::AttachmentBegin begin = commands(pb::Envelope::kAttachmentBegin).last().envelope.attachment_begin();
    EXPECT_EQ(begin.recipient_uin(), peerUIN);
    EXPECT_EQ(begin.descriptor().byte_length(), quint64(content.size()));

    transfers.setAnswers(true);
    // The begin went unanswered while answers were off, and turning them on does not bring it
    // back, so it is answered by hand. The chunks and the commit that follow are answered by the
    // double.
    transfers.answer(commands(pb::Envelope::kAttachmentBegin).last());
    ASSERT_TRUE(probe.wait().succeeded());

    QList<std::pair<quint64, qsizetype>> chunks;
    for (const test::RecordedEnvelope& sent : commands(pb::Envelope::kAttachmentChunk))
        chunks.append({sent.envelope.attachment_chunk().offset(), qsizetype(sent.envelope.attachment_chunk().data().size())});
    // 122880 bytes split at 49152 give two full chunks and a last one of 24576 at offset 98304.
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
    // The upload is already off the pending list when the probe completes, but the files may be
    // removed later, so this waits.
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
        // Resizing fills the file with zero bytes without writing megabytes of content; only the
        // length matters here.
        ASSERT_TRUE(file.resize(row.size));
        file.close();
        const test::CompletionProbe<void> probe;
        if (row.accepted) {
            // An accepted file shows itself by its begin. The upload stays unfinished, since the
            // server does not answer.
            const QString id = beginUnanswered(QUrl::fromLocalFile(path), probe, row.kind);
            ASSERT_FALSE(id.isEmpty());
            EXPECT_FALSE(probe.done());
            // The pending upload holds the complete file in memory.
            EXPECT_EQ(store->pendingAttachmentUploads().at(id).data.size(), row.size);
        } else {
            // A rejected file sends no begin to wait for, so the probe's error is awaited instead.
            // The voice limit is half that of the other kinds: 8388609 bytes fail as voice but
            // would pass as a file.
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
    // Being offline is noticed before the call returns, whereas the unreadable file further down
    // is reported through a wait.
    ASSERT_TRUE(offline.done());
    EXPECT_EQ(offline.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());

    signIn();
    const test::CompletionProbe<void> missing;
    store->sendAttachment(peerUIN, QUrl::fromLocalFile(files.filePath(QStringLiteral("none"))), AttachmentKind::file,
                          0, missing.completion());
    EXPECT_EQ(missing.wait().errorAs<FileSystemError>()->errorCase(), FileSystemError::Case::readFile);
    EXPECT_TRUE(store->pendingAttachmentUploads().empty());
    // The failed read comes before anything is announced to the server.
    EXPECT_TRUE(commands(pb::Envelope::kAttachmentBegin).isEmpty());
}

// The extension counts for images alone, in any letter case, and it is the last one:
// "archive.jpg.zip" gets the default image type. Files and voice messages have a fixed type,
// whatever their name.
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

// Plays the server by hand, one result at a time. The next offset in a result says what to do:
// below the size asks for the chunk starting there, equal to the size asks for a commit, and above
// the size is an error.
TEST_F(StoreAttachmentUploadTest, TheServerDrivesChunksAndCommitsByOffset)
{
    signIn();
    const qint64 size = 2 * chunk + 1000;
    const QByteArray content = patternBytes(size);
    const test::CompletionProbe<void> probe;
    const QString id = beginUnanswered(writeFile(QStringLiteral("three.bin"), size), probe);
    ASSERT_FALSE(id.isEmpty());
    // Returns a copy of the newest chunk command, so it must not be called before a chunk has been
    // sent.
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
    // One result brings one chunk; the store does not send ahead of the server's answers.
    ASSERT_EQ(commands(pb::Envelope::kAttachmentChunk).size(), 1);
    EXPECT_EQ(lastChunk().attachment_id(), "att-9");
    EXPECT_EQ(QByteArray::fromStdString(lastChunk().data()), content.left(chunk));
    settle(AttachmentTransferDouble::resultEvent(step(chunk)));
    EXPECT_EQ(QByteArray::fromStdString(lastChunk().data()), content.mid(chunk, chunk));
    settle(AttachmentTransferDouble::resultEvent(step(2 * chunk)));
    EXPECT_EQ(lastChunk().offset(), quint64(2 * chunk));
    // The remainder after 98304 is 1000 bytes, so the last chunk is shorter than the others.
    EXPECT_EQ(QByteArray::fromStdString(lastChunk().data()), content.mid(2 * chunk));

    settle(AttachmentTransferDouble::resultEvent(step(size)));
    EXPECT_EQ(commits(), 1);
    // Commits are identified by the server's attachment id, while the begin was identified by the
    // client's message id.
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
    // The probe reports the error first; the message's new state may reach the transcript later,
    // so it is waited for.
    EXPECT_TRUE(test::processEventsUntil([&] {
        return shownMessage(id) && shownMessage(id)->delivery == DeliveryState::permanentlyFailed;
    }));
    EXPECT_TRUE(test::processEventsUntil([&] { return !isStaged(id); }));
    // An offset out of range costs the upload, not the connection.
    EXPECT_TRUE(store->session());
}

TEST_F(StoreAttachmentUploadTest, ACancelledResultFailsTheUploadAndALaterResultIsIgnored)
{
    signIn();
    const test::CompletionProbe<void> probe;
    const QString id = beginUnanswered(writeFile(QStringLiteral("c.bin"), 10), probe);
    ASSERT_FALSE(id.isEmpty());
    // Names the message, unlike the anonymous cancellation in the previous test, and therefore
    // takes effect.
    AttachmentTransferDouble::Result cancelled = step(0, id);
    cancelled.cancelled = true;
    settle(AttachmentTransferDouble::resultEvent(cancelled));
    EXPECT_EQ(probe.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());

    // The result still names a message whose upload has ended. It must neither send a chunk nor be
    // taken for a protocol error that closes the session.
    settle(AttachmentTransferDouble::resultEvent(step(0, id)));
    EXPECT_TRUE(commands(pb::Envelope::kAttachmentChunk).isEmpty());
    EXPECT_TRUE(store->session());
}

TEST_F(StoreAttachmentUploadTest, ADroppedConnectionResumesFromTheServersOffsetAfterTheNextGreeting)
{
    signIn();
    const QByteArray content = patternBytes(3 * chunk + 10);
    // The second chunk is recorded but gets no answer, which leaves the server's offset at 49152
    // when the connection drops.
    transfers.stopAnsweringAfterChunks(1);
    const test::CompletionProbe<void> probe;
    store->sendAttachment(peerUIN, writeFile(QStringLiteral("big.bin"), content.size()), AttachmentKind::file, 0,
                          probe.completion());
    // The first chunk was taken and answered; the second got lost with the connection.
    ASSERT_TRUE(waitForCommands(pb::Envelope::kAttachmentChunk, 2));
    service.session().dropConnection();
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::waiting));
    // Losing the connection does not fail an upload, in contrast to a download, which ends with an
    // error.
    EXPECT_FALSE(probe.done());

    // Lifts the limit before reconnecting, so that the resumed upload can run to its end.
    transfers.stopAnsweringAfterChunks(-1);
    // The reconnect waits on the test clock, so moving to its deadline starts it without real
    // delay. The deadline exists because the connection was seen to be waiting.
    clock.advanceTo(*clock.nextDeadline());
    ASSERT_TRUE(probe.wait().succeeded());
    EXPECT_EQ(transfers.uploaded(QStringLiteral("att-1")), content);
    QList<quint64> resumed;
    for (const test::RecordedEnvelope& sent : commands(pb::Envelope::kAttachmentChunk)) {
        // Connections are numbered from 1, so 2 picks out the chunks sent after the drop.
        if (sent.connection == 2)
            resumed.append(sent.envelope.attachment_chunk().offset());
    }
    // The file has 147466 bytes. The second connection starts at 49152, not at 0, and the chunk at
    // 147456 carries the last 10 bytes.
    EXPECT_EQ(resumed, (QList<quint64>{chunk, 2 * chunk, 3 * chunk}));
}

TEST_F(StoreAttachmentUploadTest, AStoreRestartedMidUploadRebuildsItFromTheStagingFolderAndFinishesIt)
{
    signIn();
    const QByteArray content = patternBytes(2 * chunk + 5);
    transfers.stopAnsweringAfterChunks(1);
    const test::CompletionProbe<void> probe;
    store->sendAttachment(peerUIN, writeFile(QStringLiteral("restart.bin"), content.size()), AttachmentKind::file, 0,
                          probe.completion());
    // The second chunk means that the first was answered, so the server holds part of the file
    // when the store goes away.
    ASSERT_TRUE(waitForCommands(pb::Envelope::kAttachmentChunk, 2));
    const QString id = commands(pb::Envelope::kAttachmentBegin).last().requestID();

    // The process ends; the next one signs the same account in.
    log.reset();
    store.reset();
    // Destroying the store must leave the staged files alone, as they are what the next store
    // rebuilds the upload from.
    ASSERT_TRUE(isStaged(id));
    transfers.stopAnsweringAfterChunks(-1);
    signIn();
    // The probe belonged to the destroyed store, so success is read from the transcript of the new
    // one.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return shownMessage(id) && shownMessage(id)->delivery == DeliveryState::serverAccepted;
    }));
    EXPECT_EQ(transfers.uploaded(QStringLiteral("att-1")), content);
    EXPECT_TRUE(store->pendingAttachmentUploads().empty());
    EXPECT_TRUE(test::processEventsUntil([&] { return !isStaged(id); }));
}

TEST_F(StoreAttachmentUploadTest, SigningOutEndsTheUploadButKeepsItsFilesForTheNextSignIn)
{
    signIn();
    const QByteArray content = patternBytes(chunk + 7);
    const test::CompletionProbe<void> probe;
    const QString id = beginUnanswered(writeFile(QStringLiteral("later.bin"), content.size()), probe);
    ASSERT_FALSE(id.isEmpty());

    store->signOut();
    // The completion is told at sign-out that the upload ended, even though the message stays
    // queued and will be sent later.
    EXPECT_EQ(probe.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());
    EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::signedOut);
    EXPECT_TRUE(isStaged(id));

    transfers.setAnswers(true);
    const test::CompletionProbe<void> signedIn;
    // Signs in on the same store, to show that it picks the upload up again without being created
    // anew.
    store->signIn(test::aliceEmail, test::alicePassword, signedIn.completion());
    ASSERT_TRUE(signedIn.wait().succeeded());
    ASSERT_TRUE(test::processEventsUntil([&] {
        // Asks for the id first, because the server has none for this message until the begin
        // arrives. Then the bytes must be complete and the upload gone from the pending list.
        return !transfers.attachmentIDFor(id).isEmpty() && transfers.uploaded(transfers.attachmentIDFor(id)) == content &&
               store->pendingAttachmentUploads().empty();
    }));
    EXPECT_TRUE(test::processEventsUntil([&] { return !isStaged(id); }));
}

// The server took the upload while a sign-out ended it: the history still records the sent
// message, and since no connect will rebuild that upload, its staged files go.
TEST_F(StoreAttachmentUploadTest, ASignOutDuringTheWriteThatCompletesAnUploadLeavesNoStagedFiles)
{
    signIn();
    const QByteArray content = patternBytes(10);
    const test::CompletionProbe<void> probe;
    const QString id = beginUnanswered(writeFile(QStringLiteral("done.bin"), content.size()), probe);
    ASSERT_FALSE(id.isEmpty());
    // Kept for reopening the file at the end, when the store is signed out.
    const QString historyPath = store->history()->databaseURL();

    // Taken after the begin has gone out. From here on the store can handle the server's result
    // but cannot finish writing it.
    HistoryWriteLock lock(historyPath);
    ASSERT_TRUE(lock.held());
    AttachmentTransferDouble::Result committed = step(quint64(content.size()), id);
    // The message id, length and digest make this the result of a finished upload, not a request
    // for a commit.
    committed.messageID = QStringLiteral("msg-9");
    committed.byteLength = quint64(content.size());
    committed.sha256 = sha256(content);
    service.session().push(AttachmentTransferDouble::resultEvent(committed));
    // The handler names the server's attachment just before it writes the message.
    ASSERT_TRUE(test::processEventsUntil([&] {
        // The server id turning up in the pending upload shows that the handler has run as far as
        // the blocked write. Signing out earlier would test an upload that was still open.
        const auto upload = store->pendingAttachmentUploads().find(id);
        return upload != store->pendingAttachmentUploads().end() && !upload->second.serverAttachmentID.isEmpty();
    }));
    store->signOut();
    EXPECT_EQ(probe.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());
    // The write started before the sign-out can now complete, and the files may go because the
    // message is no longer queued.
    lock.release();

    EXPECT_TRUE(test::processEventsUntil([&] { return !isStaged(id); }));
    // Reads the file through a new history, so the check does not depend on anything the
    // signed-out store kept.
    const auto history = test::await(HistoryStoreActor::open(test::aliceUIN, historyPath));
    const std::optional<ChatMessage> stored = test::await(history->message(QStringLiteral("msg-9")));
    test::await(history->close());
    ASSERT_TRUE(stored);
    // The message is found by its server id and still carries the client's id, so the existing
    // message was updated and not doubled.
    EXPECT_EQ(stored->id, id);
    EXPECT_EQ(stored->delivery, DeliveryState::serverAccepted);
}

// The message of an upload could not be written after a sign-out had ended the upload:
// nothing in the history would ever rebuild it, so its staged files go.
TEST_F(StoreAttachmentUploadTest, AMessageWriteThatFailsAfterASignOutLeavesNoStagedFiles)
{
    signIn();
    HistoryWriteLock lock(store->history()->databaseURL());
    ASSERT_TRUE(lock.held());
    // A write of the store's own queued ahead of the message's, waiting for the lock.
    const QFuture<void> waiting = store->history()->markRecipientDelivered(QStringLiteral("srv-waiting"));
    const test::CompletionProbe<void> probe;
    // The own account is no peer: the history refuses the message once it gets to it.
    store->sendAttachment(test::aliceUIN, writeFile(QStringLiteral("own.bin"), 10), AttachmentKind::file, 0,
                          probe.completion());
    ASSERT_TRUE(test::processEventsUntil([&] { return !store->pendingAttachmentUploads().empty(); }));
    // Taken from the pending uploads, which hold the upload while its message is still unwritten.
    const QString id = store->pendingAttachmentUploads().begin()->first;
    // The files are in place before the message is stored, which is the gap this test is about.
    ASSERT_TRUE(isStaged(id));
    store->signOut();
    EXPECT_EQ(probe.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());
    lock.release();

    EXPECT_TRUE(test::processEventsUntil([&] { return !isStaged(id); }));
}

TEST_F(StoreAttachmentUploadTest, ACommitFailureFailsOnlyItsOwnUpload)
{
    signIn();
    const test::CompletionProbe<void> first;
    const test::CompletionProbe<void> second;
    // Two uploads wait side by side; the server gives them different attachment ids below.
    const QString firstID = beginUnanswered(writeFile(QStringLiteral("a.bin"), 10), first);
    const QString secondID = beginUnanswered(writeFile(QStringLiteral("b.bin"), 20), second);
    AttachmentTransferDouble::Result full;
    full.attachmentID = QStringLiteral("att-a");
    full.nextOffset = 10;
    full.clientMessageID = firstID;
    // The next offset of 10 equals the size of the first file, so the store commits at once
    // without sending a chunk. The second file does the same with 20.
    settle(AttachmentTransferDouble::resultEvent(full));
    full.attachmentID = QStringLiteral("att-b");
    full.nextOffset = 20;
    full.clientMessageID = secondID;
    settle(AttachmentTransferDouble::resultEvent(full));
    ASSERT_EQ(commands(pb::Envelope::kAttachmentCommit).size(), 2);

    pb::Envelope failure = test::SessionServiceDouble::failureEvent(QStringLiteral("too_late"), QStringLiteral("No."));
    // The failure names the commit by the first attachment's id, the same form in which the store
    // sent it.
    failure.set_request_id("attachment-commit:att-a");
    settle(failure);
    EXPECT_EQ(first.wait().errorAs<ProtocolFailure>()->code, QStringLiteral("too_late"));
    EXPECT_FALSE(second.done());
    EXPECT_TRUE(store->pendingAttachmentUploads().contains(secondID));
    EXPECT_TRUE(store->session());
}

// What a crash leaves in the staging folder, beside the files of a queued message: the
// next sign-in keeps what a queued message needs and removes the rest.
TEST_F(StoreAttachmentUploadTest, SigningInRemovesStagedFilesThatNoQueuedMessageNeeds)
{
    const QByteArray bytes = patternBytes(100);
    // The files and manifests are alike apart from the id, so what becomes of them depends on the
    // history and on which files remain.
    const auto stageFor = [&](const QString& id) { return stagedAttachmentMessage(id, 100, bytes); };
    const ChatMessage queued = stageFor(QStringLiteral("still-queued"));
    const ChatMessage accepted = stageFor(QStringLiteral("accepted-since"));
    // Killed after staging, before the message was written.
    stageFor(QStringLiteral("never-written"));
    // Killed between the data file and its manifest, and while writing a manifest.
    stageFor(QStringLiteral("data-only"));
    ASSERT_TRUE(QFile::remove(stagingFolder() + QStringLiteral("/data-only.json")));
    // A temporary manifest is removed even though its name contains the id of a message that is
    // still queued; the finished manifest beside it is what that message needs.
    const QString halfWritten =
        stagingFolder() + QStringLiteral("/.still-queued.json.00000000-0000-4000-8000-000000000009.tmp");
    const QString unrelated = stagingFolder() + QStringLiteral("/notes.txt");
    for (const QString& path : {halfWritten, unrelated}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        // The block closes this history before the sign-in opens the same account's file.
        const auto history = test::await(HistoryStoreActor::open(test::aliceUIN));
        test::await(history->persistOutgoing(queued));
        test::await(history->persistOutgoing(accepted));
        // Accepted by the server, this message has no further use for its staged files.
        test::await(history->markServerAccepted(accepted.id, QStringLiteral("srv-accepted")));
        test::await(history->close());
    }
    // Without answers the queued upload stays pending. If it finished, its files would be removed
    // as well and the check that they were kept would fail.
    transfers.setAnswers(false);
    signIn();

    EXPECT_TRUE(isStaged(queued.id));
    EXPECT_TRUE(store->pendingAttachmentUploads().contains(queued.id));
    for (const QString& id : {accepted.id, QStringLiteral("never-written"), QStringLiteral("data-only")})
        EXPECT_FALSE(isStaged(id)) << id.toStdString();
    EXPECT_FALSE(QFile::exists(halfWritten));
    // Cleaning up is limited to files that look like staged ones, so a foreign file in the folder
    // stays.
    EXPECT_TRUE(QFile::exists(unrelated));
}

// Queued attachment messages waiting in the history before a sign-in: every one whose staged
// files are sound gets its upload back, wherever it stands in the queue.
TEST_F(StoreAttachmentUploadTest, EveryStagedUploadOfAQueuedMessageIsRebuiltAndOnlyDamagedOnesFail)
{
    const QByteArray bytes = patternBytes(100);
    // The times fix the places in the queue: damaged at 1, early at 2, the texts at 10 to 208, and
    // late at 5000.
    const ChatMessage damaged = stagedAttachmentMessage(QStringLiteral("damaged"), 1, bytes);
    const ChatMessage early = stagedAttachmentMessage(QStringLiteral("early"), 2, bytes);
    const ChatMessage late = stagedAttachmentMessage(QStringLiteral("late"), 5000, bytes);
    QFile truncated(stagingFolder() + QStringLiteral("/damaged.bin"));
    // Half of the 100 bytes are cut off, so the data no longer fits the length and digest in its
    // manifest.
    ASSERT_TRUE(truncated.resize(50));
    {
        const auto history = test::await(HistoryStoreActor::open(test::aliceUIN));
        for (const ChatMessage& message : {damaged, early, late})
            test::await(history->persistOutgoing(message));
        // Enough older texts that the late attachment is not among those the greeting re-sends.
        for (int index = 0; index < 199; ++index) {
            ChatMessage text;
            text.id = QStringLiteral("text-%1").arg(index);
            text.peerUIN = peerUIN;
            text.outgoing = true;
            text.text = QStringLiteral("hi");
            text.timestamp = Date::fromSecondsSinceReferenceDate(10.0 + index);
            test::await(history->persistOutgoing(text));
        }
        test::await(history->close());
    }
    transfers.setAnswers(false);
    signIn();
    // The queue holds 202 messages: two attachments, 199 texts and the late attachment. The first
    // 200 are the two early attachments and 198 texts, hence this number.
    ASSERT_TRUE(waitForCommands(pb::Envelope::kMessageSend, 198));

    QStringList begun;
    for (const test::RecordedEnvelope& begin : commands(pb::Envelope::kAttachmentBegin))
        begun.append(begin.requestID());
    // One begin goes out. The damaged attachment cannot be sent, and the late one is beyond the
    // messages taken up at the greeting.
    EXPECT_EQ(begun, QStringList{early.id});
    EXPECT_TRUE(store->pendingAttachmentUploads().contains(early.id));
    // The late upload is rebuilt although its begin has not been sent, so its files are known to
    // be needed.
    EXPECT_TRUE(store->pendingAttachmentUploads().contains(late.id));
    EXPECT_FALSE(store->pendingAttachmentUploads().contains(damaged.id));
    // Asks the history itself, since the damaged message has to be stored as no longer queued and
    // not merely be missing from the pending uploads.
    const QList<ChatMessage> stillQueued = test::await(
        store->history()->queuedOutgoingMessages(QStringList{damaged.id, early.id, late.id}));
    QStringList queuedIDs;
    for (const ChatMessage& message : stillQueued)
        queuedIDs.append(message.id);
    EXPECT_EQ(queuedIDs, (QStringList{early.id, late.id}));
    // The failed one can never be sent: its staged files go; the others' stay.
    EXPECT_TRUE(test::processEventsUntil([&] { return !isStaged(damaged.id); }));
    EXPECT_TRUE(isStaged(early.id));
    EXPECT_TRUE(isStaged(late.id));
}

} // namespace
} // namespace zav
