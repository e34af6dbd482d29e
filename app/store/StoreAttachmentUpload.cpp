#include "app/store/ApplicationStore.h"

#include "app/store/AttachmentFile.h"
#include "app/store/StagingFolder.h"
#include "infrastructure/session/SessionValidationError.h"
#include "platform/core/FileSystemError.h"
#include "platform/core/Uuid.h"

#include <QCoroFuture>
#include <QFileInfo>

#include <algorithm>

namespace zav {

namespace {

// What staging hands back to the main thread: the described file and its bytes, held once
// and shared with the pending record.
struct StagedContent {
    AttachmentDescriptor descriptor;
    QByteArray data;
};

// Reads, checks and hashes the file, then stages it with its manifest. Blocking file work.
StagedContent readAndStage(const QString& path, AttachmentKind kind, quint32 durationMilliseconds,
                           const QString& clientMessageID, quint64 peerUIN, Date timestamp, quint64 ownerUIN)
{
    attachment_file::UploadContent content = attachment_file::readForUpload(path, kind);
    AttachmentDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.filename = QFileInfo(path).fileName();
    descriptor.mediaType = attachment_file::mediaType(kind, descriptor.filename);
    descriptor.byteLength = quint64(content.data.size());
    descriptor.sha256 = content.sha256;
    descriptor.durationMilliseconds = durationMilliseconds;
    staging::stage(ownerUIN, StagedAttachmentManifest{clientMessageID, peerUIN, descriptor, timestamp}, content.data);
    return StagedContent{std::move(descriptor), std::move(content.data)};
}

} // namespace

void ApplicationStore::sendAttachment(quint64 peerUIN, QUrl fileURL, AttachmentKind kind,
                                      quint32 durationMilliseconds, StoreCompletion<void> completion)
{
    if (!isOnlineWithSession() || !m_state.activeUIN)
        return complete(completion, StoreResult<void>::failure(ClientModeError::historyUnavailable()));
    if (!fileURL.isLocalFile()) {
        return complete(completion, StoreResult<void>::failure(FileSystemError::readFile(
                                        fileURL.toString(), QStringLiteral("Not a local file."))));
    }
    const StorePointer self(this);
    async::spawn(this, [self, peerUIN, path = fileURL.toLocalFile(), kind, durationMilliseconds, completion,
                        session = m_session, ownerUIN = *m_state.activeUIN, generation = m_sessionGeneration] {
        return stageAndSendAttachment(self, peerUIN, path, kind, durationMilliseconds, completion, session, ownerUIN,
                                      generation);
    });
}

// The file is read, hashed and staged off the main thread; the upload is pending from then on.
QCoro::Task<void> ApplicationStore::stageAndSendAttachment(StorePointer self, quint64 peerUIN, QString path,
                                                           AttachmentKind kind, quint32 durationMilliseconds,
                                                           StoreCompletion<void> completion,
                                                           std::shared_ptr<SessionController> session,
                                                           quint64 ownerUIN, quint64 generation)
{
    const QString clientMessageID = makeLowercaseUuid();
    const Date timestamp = self->m_now();
    QFuture<StagedContent> staging =
        self->m_stagingExecutor.run([path, kind, durationMilliseconds, clientMessageID, peerUIN, timestamp, ownerUIN] {
            return readAndStage(path, kind, durationMilliseconds, clientMessageID, peerUIN, timestamp, ownerUIN);
        });
    std::optional<StagedContent> staged;
    std::exception_ptr error;
    try {
        staged = co_await staging;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        co_return complete(completion, StoreResult<void>::failure(error));
    if (self->m_state.activeUIN != ownerUIN || !self->isCurrent(generation)) {
        // Signed out or connected anew meanwhile: this upload belongs to no live session, and
        // its message was never written, so nothing would ever rebuild it.
        self->removeStagedAttachment(ownerUIN, clientMessageID);
        co_return complete(completion, StoreResult<void>::failure(ClientModeError::historyUnavailable()));
    }

    PendingAttachmentUpload upload;
    upload.clientMessageID = clientMessageID;
    upload.ownerUIN = ownerUIN;
    upload.generation = generation;
    upload.peerUIN = peerUIN;
    upload.descriptor = staged->descriptor;
    upload.data = std::move(staged->data);
    upload.timestamp = timestamp;
    upload.completion = std::move(completion);
    self->m_pendingAttachmentUploads.insert_or_assign(clientMessageID, std::move(upload));

    QCoro::Task<void> sending =
        sendAttachmentTask(self, clientMessageID, peerUIN, staged->descriptor, session, ownerUIN);
    co_await sending;
}

// Writes the message as queued, shows it, and asks the session that was current when the
// user sent it to begin the upload.
QCoro::Task<void> ApplicationStore::sendAttachmentTask(StorePointer self, QString clientMessageID, quint64 peerUIN,
                                                       AttachmentDescriptor descriptor,
                                                       std::shared_ptr<SessionController> session, quint64 ownerUIN)
{
    if (!self)
        co_return;
    const std::shared_ptr<HistoryStoreActor> history = self->m_history;
    if (!history) {
        self->failPendingAttachmentUpload(clientMessageID,
                                          std::make_exception_ptr(ClientModeError::historyUnavailable()));
        co_return;
    }
    const auto pending = self->m_pendingAttachmentUploads.find(clientMessageID);
    ChatMessage message;
    message.id = clientMessageID;
    message.peerUIN = peerUIN;
    message.outgoing = true;
    message.timestamp = pending != self->m_pendingAttachmentUploads.end() ? pending->second.timestamp : self->m_now();
    message.delivery = DeliveryState::queued;
    message.attachment = descriptor;

    std::exception_ptr error;
    try {
        QFuture<void> persisting = history->persistOutgoing(message);
        co_await persisting;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        // The message was never written, so nothing would ever rebuild the upload from its
        // staged files, even when a sign-out has ended the upload meanwhile.
        self->removeStagedAttachment(ownerUIN, clientMessageID);
        co_return self->failPendingAttachmentUpload(clientMessageID, error);
    }
    // Ended meanwhile by a sign-out or an account change: the message waits in its account's
    // history for that account's next sign-in and must not show in whatever state is current.
    if (!self->m_pendingAttachmentUploads.contains(clientMessageID))
        co_return;
    try {
        self->apply(ApplicationAction::queueMessage(message));
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return self->failPendingAttachmentUpload(clientMessageID, error);
    self->notifyObservers();
    if (!self)
        co_return;

    bool begun = true;
    try {
        QCoro::Task<void> beginning = session->beginAttachment(clientMessageID, peerUIN, descriptor);
        co_await beginning;
    } catch (...) {
        begun = false;
    }
    if (begun)
        co_return;
    // The upload stays pending: the next greeting begins it again.
    session->disconnect();
    if (self && self->m_session == session)
        self->handleSessionLoss(session);
}

// The server drives the upload: each result names the next offset it wants, or the message
// it made of the upload.
QCoro::Task<void> ApplicationStore::handleAttachmentUploadResult(StorePointer self, AttachmentTransferResult result,
                                                                 std::shared_ptr<SessionController> controller)
{
    QString key = result.clientMessageID;
    if (key.isEmpty()) {
        // A result that names neither the message nor an attachment belongs to no upload; by
        // the server id alone it would match any upload the server has not named yet.
        if (result.descriptor.id.isEmpty())
            co_return;
        for (const auto& [id, record] : self->m_pendingAttachmentUploads) {
            if (record.serverAttachmentID == result.descriptor.id) {
                key = id;
                break;
            }
        }
    }
    const auto found = self->m_pendingAttachmentUploads.find(key);
    if (key.isEmpty() || found == self->m_pendingAttachmentUploads.end())
        co_return;
    PendingAttachmentUpload& upload = found->second;
    const bool ours = self->m_state.activeUIN == upload.ownerUIN && self->isCurrent(upload.generation);
    if (!ours || result.cancelled) {
        self->failPendingAttachmentUpload(key, std::make_exception_ptr(ClientModeError::historyUnavailable()));
        co_return;
    }
    if (!result.descriptor.id.isEmpty())
        upload.serverAttachmentID = result.descriptor.id;

    if (!result.messageID.isEmpty()) {
        const std::shared_ptr<HistoryStoreActor> history = self->m_history;
        if (!history)
            throw ClientModeError::historyUnavailable();
        const AttachmentDescriptor finalDescriptor =
            result.descriptor.id.isEmpty() ? upload.descriptor : result.descriptor;
        ChatMessage message;
        message.id = key;
        message.serverID = result.messageID;
        message.peerUIN = upload.peerUIN;
        message.outgoing = true;
        message.timestamp = upload.timestamp;
        message.delivery = DeliveryState::serverAccepted;
        message.attachment = finalDescriptor;
        const quint64 ownerUIN = upload.ownerUIN;

        QFuture<void> completing = history->completeOutgoingAttachment(key, result.messageID, finalDescriptor);
        co_await completing;
        if (!self)
            co_return;
        // The history holds the sent message: no connect may rebuild its upload, also when a
        // sign-out has ended it meanwhile.
        self->removeStagedAttachment(ownerUIN, key);
        // Ended meanwhile by a sign-out: the history holds the outcome, the state is another's.
        if (!self->m_pendingAttachmentUploads.contains(key) || self->m_state.activeUIN != ownerUIN)
            co_return;
        self->apply(ApplicationAction::mergePersistedMessage(message));
        self->notifyObservers();
        if (!self)
            co_return;
        const auto finished = self->m_pendingAttachmentUploads.find(key);
        if (finished == self->m_pendingAttachmentUploads.end())
            co_return;
        const PendingAttachmentUpload record = std::move(finished->second);
        self->m_pendingAttachmentUploads.erase(finished);
        complete(record.completion, StoreResult<void>::success());
        co_return;
    }

    const quint64 next = result.nextOffset;
    const quint64 length = upload.descriptor.byteLength;
    if (next > length || length > quint64(upload.data.size())) {
        self->failPendingAttachmentUpload(key, std::make_exception_ptr(SessionValidationError::messageTooLarge()));
        co_return;
    }
    const QString serverAttachmentID = upload.serverAttachmentID;
    if (next < length) {
        upload.commitSent = false;
        const qsizetype count = qsizetype(std::min<quint64>(length - next, attachment_file::uploadChunkBytes));
        QByteArray chunk = upload.data.mid(qsizetype(next), count);
        QCoro::Task<void> sending = controller->sendAttachmentChunk(serverAttachmentID, next, std::move(chunk));
        co_await sending;
        co_return;
    }
    // The server holds every byte. A repeat of the same answer commits once; one that names
    // the message again asks for the commit again.
    const bool commitSent = std::exchange(upload.commitSent, true);
    if (commitSent && result.clientMessageID.isEmpty())
        co_return;
    QCoro::Task<void> committing = controller->commitAttachment(serverAttachmentID);
    co_await committing;
}

void ApplicationStore::failPendingAttachmentUpload(const QString& clientMessageID, std::exception_ptr error)
{
    const auto found = m_pendingAttachmentUploads.find(clientMessageID);
    if (found == m_pendingAttachmentUploads.end())
        return;
    const PendingAttachmentUpload upload = std::move(found->second);
    m_pendingAttachmentUploads.erase(found);
    removeStagedAttachment(upload.ownerUIN, upload.clientMessageID);
    const StorePointer self(this);
    const QString id = upload.clientMessageID;
    async::spawn(this, [self, id] { return markAttachmentFailedTask(self, id); });
    complete(upload.completion, StoreResult<void>::failure(std::move(error)));
}

QCoro::Task<void> ApplicationStore::markAttachmentFailedTask(StorePointer self, QString clientMessageID)
{
    if (!self)
        co_return;
    if (const std::shared_ptr<HistoryStoreActor> history = self->m_history) {
        try {
            QFuture<void> marking = history->markPermanentlyFailed(clientMessageID);
            co_await marking;
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    try {
        self->apply(ApplicationAction::markPermanentlyFailed(clientMessageID));
    } catch (...) {
    }
    self->notifyObservers();
}

} // namespace zav
