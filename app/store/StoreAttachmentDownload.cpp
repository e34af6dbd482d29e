/*
 * Fetches an attachment chunk by chunk and hands it over only when its SHA-256 digest matches the
 * message's descriptor. A request is recorded in m_pendingAttachmentDownloads under the attachment
 * id, then the first fetch is sent. Each result appends its bytes to the record and asks for the
 * next offset, until the described length is reached and the bytes are hashed. The record can end
 * or be replaced during any wait, so code that resumes finds it again and compares serials before
 * touching it.
 */
#include "app/store/ApplicationStore.h"

#include "app/store/AttachmentFile.h"
#include "infrastructure/session/SessionValidationError.h"

#include <QCoroFuture>
#include <QCryptographicHash>

#include <limits>

namespace zav {

void ApplicationStore::downloadAttachment(ChatMessage message, StoreCompletion<AttachmentDownload> completion)
{
    const std::optional<AttachmentDescriptor>& descriptor = message.attachment;
    // The order matters: the descriptor and the server id are tested for presence before they are
    // dereferenced.
    const bool refused = !descriptor || descriptor->id.isEmpty() || descriptor->unavailable || !message.serverID ||
                         message.serverID->isEmpty() || !isOnlineWithSession() || !m_state.activeUIN;
    if (refused) {
        return complete(completion,
                        StoreResult<AttachmentDownload>::failure(ClientModeError::historyUnavailable()));
    }
    // The length is the server's word: more than the protocol allows is never collected.
    if (descriptor->byteLength > attachment_file::largestByteLength(descriptor->kind)) {
        return complete(completion,
                        StoreResult<AttachmentDownload>::failure(SessionValidationError::messageTooLarge()));
    }

    PendingAttachmentDownload download;
    download.messageID = *message.serverID;
    download.ownerUIN = *m_state.activeUIN;
    download.generation = m_sessionGeneration;
    // The message's own descriptor is kept: length and digest are later checked against this one,
    // not against the descriptor a result carries.
    download.descriptor = *descriptor;
    download.completion = std::move(completion);
    // Tells apart two requests for the same attachment, which share one map key.
    download.serial = ++m_downloadSerial;
    // Opening the same attachment again replaces the earlier request, whose completion is
    // never called.
    m_pendingAttachmentDownloads.insert_or_assign(descriptor->id, std::move(download));

    const StorePointer self(this);
    async::spawn(this, [self, session = m_session, descriptor = *descriptor, messageID = *message.serverID,
                        serial = m_downloadSerial] {
        return downloadAttachmentTask(self, session, descriptor, messageID, serial);
    });
}

// Asks for the bytes from the start; the server's results carry them.
QCoro::Task<void> ApplicationStore::downloadAttachmentTask(StorePointer self,
                                                           std::shared_ptr<SessionController> session,
                                                           AttachmentDescriptor descriptor, QString messageID,
                                                           quint64 serial)
{
    std::exception_ptr error;
    try {
        QCoro::Task<void> fetching = session->fetchAttachment(descriptor.id, 0, messageID);
        co_await fetching;
    } catch (...) {
        error = std::current_exception();
    }
    // A fetch sent without error leaves the record pending, since the bytes arrive separately
    // through handleAttachmentDownloadResult.
    if (!self || !error)
        co_return;
    // The serial keeps a late failure from ending a newer request: if request 7 fails after
    // request 8 replaced it, the record holds 8 and stays.
    const auto found = self->m_pendingAttachmentDownloads.find(descriptor.id);
    if (found != self->m_pendingAttachmentDownloads.end() && found->second.serial == serial)
        self->completePendingAttachmentDownload(descriptor.id, StoreResult<AttachmentDownload>::failure(error));
}

// Takes a result that belongs to a pending download; a result for none goes on to the
// uploads. Each chunk must continue exactly where the held bytes end.
QCoro::Task<bool> ApplicationStore::handleAttachmentDownloadResult(StorePointer self, AttachmentTransferResult result,
                                                                   std::shared_ptr<SessionController> controller)
{
    const QString id = result.descriptor.id;
    const auto found = self->m_pendingAttachmentDownloads.find(id);
    if (id.isEmpty() || found == self->m_pendingAttachmentDownloads.end())
        co_return false;
    PendingAttachmentDownload& download = found->second;
    // Erases the record, which leaves the reference download dangling, so each use must be
    // followed by a return without reading it again.
    const auto close = [&](auto error) {
        self->completePendingAttachmentDownload(id, StoreResult<AttachmentDownload>::failure(error));
    };
    // With nobody signed in the optional is empty and equals no owner, so such a result closes the
    // download too.
    const bool ours = self->m_state.activeUIN == download.ownerUIN && self->isCurrent(download.generation);
    if (!ours || result.cancelled || result.descriptor.unavailable) {
        close(ClientModeError::historyUnavailable());
        co_return true;
    }

    // Offsets are counts of at most 16 MiB; anything past the signed range is simply wrong.
    if (result.nextOffset > quint64(std::numeric_limits<qint64>::max())) {
        close(SessionValidationError::messageTooLarge());
        co_return true;
    }
    // nextOffset is the end of the chunk, so its start is found by subtracting the chunk's size.
    // Signed numbers let a chunk longer than its end offset give a negative start instead of
    // wrapping to a huge one.
    const qint64 next = qint64(result.nextOffset);
    const qint64 count = result.data.size();
    const qint64 start = next - count;
    const qint64 held = download.data.size();
    // Copied because the record may be erased while a fetch is awaited.
    const QString messageID = download.messageID;

    // With 300 bytes held, a chunk from 100 to 200 is a repeat, and the fetch is sent again from
    // 300. A chunk from 200 to 400 overlaps only partly and is refused by the next check, as is
    // one that leaves a gap.
    if (start < held && held >= next) {
        // Bytes already held: ask again from where they end.
        QCoro::Task<void> refetching = controller->fetchAttachment(id, quint64(held), messageID);
        co_await refetching;
        co_return true;
    }
    if (start != held || quint64(next) > download.descriptor.byteLength ||
        count > SessionController::maximumAttachmentChunkBytes) {
        close(SessionValidationError::messageTooLarge());
        co_return true;
    }
    // Reserves the whole length once. downloadAttachment has already held it to the largest size
    // for the kind, which bounds this allocation.
    if (download.data.isEmpty())
        download.data.reserve(qsizetype(download.descriptor.byteLength));
    download.data.append(result.data);
    const qint64 received = download.data.size();
    // An attachment of length 0 skips this with its first empty result and goes straight to
    // verification.
    if (quint64(received) < download.descriptor.byteLength) {
        QCoro::Task<void> fetching = controller->fetchAttachment(id, quint64(received), messageID);
        co_await fetching;
        co_return true;
    }
    QCoro::Task<void> verifying = verifyDownload(self, id, download.serial);
    co_await verifying;
    co_return true;
}

// Checks the complete bytes against the descriptor's digest, off the main thread, and closes
// the download that was hashed, unless it ended or was replaced meanwhile.
QCoro::Task<void> ApplicationStore::verifyDownload(StorePointer self, QString attachmentID, quint64 serial)
{
    const auto found = self->m_pendingAttachmentDownloads.find(attachmentID);
    if (found == self->m_pendingAttachmentDownloads.end() || found->second.serial != serial)
        co_return;
    // QByteArray shares its contents, so this copies no bytes and keeps them alive for the hashing
    // thread even if the record goes.
    const QByteArray data = found->second.data;
    QFuture<QByteArray> hashing =
        self->m_stagingExecutor.run([data] { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); });
    const QByteArray digest = co_await hashing;
    if (!self)
        co_return;
    // The iterator from before the wait may be invalid by now, so the record is looked up afresh.
    const auto hashed = self->m_pendingAttachmentDownloads.find(attachmentID);
    if (hashed == self->m_pendingAttachmentDownloads.end() || hashed->second.serial != serial)
        co_return;
    const PendingAttachmentDownload& download = hashed->second;
    // The account or session may have changed during hashing, and bytes fetched for another one
    // are not delivered.
    if (self->m_state.activeUIN != download.ownerUIN || !self->isCurrent(download.generation)) {
        self->completePendingAttachmentDownload(
            attachmentID, StoreResult<AttachmentDownload>::failure(ClientModeError::historyUnavailable()));
        co_return;
    }
    if (digest != download.descriptor.sha256) {
        self->completePendingAttachmentDownload(
            attachmentID, StoreResult<AttachmentDownload>::failure(SessionValidationError::messageTooLarge()));
        co_return;
    }
    AttachmentDownload complete{download.descriptor, download.data};
    self->completePendingAttachmentDownload(attachmentID,
                                            StoreResult<AttachmentDownload>::success(std::move(complete)));
}

void ApplicationStore::completePendingAttachmentDownload(const QString& attachmentID,
                                                         StoreResult<AttachmentDownload> result)
{
    const auto found = m_pendingAttachmentDownloads.find(attachmentID);
    if (found == m_pendingAttachmentDownloads.end())
        return;
    // The record leaves the map before its completion runs, so a completion that opens the same
    // attachment again gets a new record that is not erased here.
    const PendingAttachmentDownload download = std::move(found->second);
    m_pendingAttachmentDownloads.erase(found);
    complete(download.completion, std::move(result));
}

void ApplicationStore::failPendingAttachmentDownloads(std::exception_ptr error)
{
    // The map is emptied first, so a completion that starts a new download neither disturbs this
    // loop nor has its new request failed by it.
    const auto downloads = std::exchange(m_pendingAttachmentDownloads, {});
    for (const auto& [id, download] : downloads)
        complete(download.completion, StoreResult<AttachmentDownload>::failure(error));
}

} // namespace zav
