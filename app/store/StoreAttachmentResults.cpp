/*
 * Ends pending attachment transfers and reports the outcome to whoever waits. A record is moved
 * out of its map before its completion is called, so it is completed once at most. A failed upload
 * also loses its staged files, and a separate task marks its message as permanently failed, first
 * in the history and then in the state.
 */
#include "app/store/ApplicationStore.h"

namespace zav {

// Takes a result that belongs to a pending download; a result for none goes on to the
// uploads. A download that is no longer this account's or this session's is closed.
QCoro::Task<bool> ApplicationStore::handleAttachmentDownloadResult(StorePointer self, AttachmentTransferResult result,
                                                                   std::shared_ptr<SessionController> controller)
{
    Q_UNUSED(controller);
    const QString id = result.descriptor.id;
    const auto found = self->m_pendingAttachmentDownloads.find(id);
    if (id.isEmpty() || found == self->m_pendingAttachmentDownloads.end())
        co_return false;
    const PendingAttachmentDownload& download = found->second;
    // The account is tested for presence before it is dereferenced.
    if (!self->m_state.activeUIN || *self->m_state.activeUIN != download.ownerUIN ||
        !self->isCurrent(download.generation) || result.cancelled) {
        self->completePendingAttachmentDownload(id,
                                                StoreResult<AttachmentDownload>::failure(ClientModeError::historyUnavailable()));
    }
    // True even when the download was just closed: the result belonged to it and is used up.
    co_return true;
}

// The upload's steps as the server answers them belong to the upload itself; a result for
// an upload nobody waits for changes nothing.
QCoro::Task<void> ApplicationStore::handleAttachmentUploadResult(StorePointer self, AttachmentTransferResult result,
                                                                 std::shared_ptr<SessionController> controller)
{
    Q_UNUSED(self);
    Q_UNUSED(result);
    Q_UNUSED(controller);
    co_return;
}

void ApplicationStore::failPendingAttachmentUpload(const QString& clientMessageID, std::exception_ptr error)
{
    const auto found = m_pendingAttachmentUploads.find(clientMessageID);
    if (found == m_pendingAttachmentUploads.end())
        return;
    // From here the id is read from the moved record, since the caller's reference might point
    // into the erased entry.
    const PendingAttachmentUpload upload = std::move(found->second);
    m_pendingAttachmentUploads.erase(found);
    removeStagedAttachment(upload.ownerUIN, upload.clientMessageID);
    const StorePointer self(this);
    const QString id = upload.clientMessageID;
    // Runs on its own, so the completion below does not wait for the history write to finish.
    async::spawn(this, [self, id] { return markAttachmentFailedTask(self, id); });
    complete(upload.completion, StoreResult<void>::failure(std::move(error)));
}

QCoro::Task<void> ApplicationStore::markAttachmentFailedTask(StorePointer self, QString clientMessageID)
{
    if (!self)
        co_return;
    // The local pointer keeps the history alive during the write, even if the store lets go of it.
    // Without a history, only the state is marked.
    if (const std::shared_ptr<HistoryStoreActor> history = self->m_history) {
        try {
            QFuture<void> marking = history->markPermanentlyFailed(clientMessageID);
            co_await marking;
        } catch (...) {
        }
    }
    // The store may have been destroyed during the write, so it is tested again.
    if (!self)
        co_return;
    try {
        // Reached even when the history write failed, so the message still shows as failed.
        self->apply(ApplicationAction::markPermanentlyFailed(clientMessageID));
    } catch (...) {
    }
    self->notifyObservers();
}

void ApplicationStore::completePendingAttachmentDownload(const QString& attachmentID,
                                                         StoreResult<AttachmentDownload> result)
{
    const auto found = m_pendingAttachmentDownloads.find(attachmentID);
    if (found == m_pendingAttachmentDownloads.end())
        return;
    const PendingAttachmentDownload download = std::move(found->second);
    m_pendingAttachmentDownloads.erase(found);
    complete(download.completion, std::move(result));
}

} // namespace zav
