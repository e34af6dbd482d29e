/*
 * Keeps attachments that are waiting to be sent in a staging folder and turns them back into
 * pending uploads. The file work runs on the staging executor and its results come back as
 * futures, so the calling thread does not wait for the disk. Restoring comes in two forms: one
 * builds a map for a list of queued messages and returns it, the other adds a single message's
 * upload directly to the store.
 */
#include "app/store/ApplicationStore.h"

#include "app/store/StagingFolder.h"

#include <QCoroFuture>

namespace zav {

QFuture<QString> ApplicationStore::attachmentStagingDirectory(quint64 ownerUIN, bool create)
{
    return m_stagingExecutor.run([ownerUIN, create] { return staging::directory(ownerUIN, create); });
}

QFuture<void> ApplicationStore::stageAttachment(StagedAttachmentManifest manifest, QByteArray data, quint64 ownerUIN)
{
    // Manifest and bytes are moved into the closure, which therefore owns them until the executor
    // has run it.
    return m_stagingExecutor.run([manifest = std::move(manifest), data = std::move(data), ownerUIN] {
        staging::stage(ownerUIN, manifest, data);
    });
}

QFuture<void> ApplicationStore::removeStagedAttachment(quint64 ownerUIN, QString clientMessageID)
{
    return m_stagingExecutor.run(
        [ownerUIN, clientMessageID = std::move(clientMessageID)] { staging::remove(ownerUIN, clientMessageID); });
}

QCoro::Task<std::map<QString, PendingAttachmentUpload>> ApplicationStore::restoreStagedAttachmentUploads(
    quint64 ownerUIN, quint64 generation, QList<ChatMessage> queuedMessages)
{
    QFuture<QList<staging::RestoredUpload>> reading = m_stagingExecutor.run(
        [ownerUIN, queuedMessages = std::move(queuedMessages)] { return staging::restore(ownerUIN, queuedMessages); });
    // After this wait only parameters and the restored list are used; the store's own uploads stay
    // untouched, and adding the map is left to the caller.
    const QList<staging::RestoredUpload> restored = co_await reading;

    std::map<QString, PendingAttachmentUpload> uploads;
    for (const staging::RestoredUpload& upload : restored) {
        PendingAttachmentUpload record;
        record.clientMessageID = upload.manifest.clientMessageID;
        record.ownerUIN = ownerUIN;
        record.generation = generation;
        record.peerUIN = upload.manifest.peerUIN;
        record.descriptor = upload.manifest.descriptor;
        record.data = upload.data;
        record.timestamp = upload.manifest.timestamp;
        // Nobody waits for a rebuilt upload: its completion does nothing.
        record.completion = [](StoreResult<void>) {};
        // If two restored uploads share a client message id, the later one replaces the earlier.
        uploads.insert_or_assign(record.clientMessageID, std::move(record));
    }
    co_return uploads;
}

QCoro::Task<bool> ApplicationStore::rebuildStagedUpload(StorePointer self, ChatMessage message, quint64 ownerUIN,
                                                        quint64 generation)
{
    QFuture<std::optional<staging::RestoredUpload>> reading =
        self->m_stagingExecutor.run([ownerUIN, message] { return staging::restoreUpload(ownerUIN, message); });
    const std::optional<staging::RestoredUpload> restored = co_await reading;
    // The account or session may have changed during the read, and an upload must not be added to
    // another account's session.
    if (!restored || !self || self->m_state.activeUIN != ownerUIN || !self->isCurrent(generation))
        co_return false;
    PendingAttachmentUpload record;
    record.clientMessageID = message.id;
    record.ownerUIN = ownerUIN;
    record.generation = generation;
    record.peerUIN = message.peerUIN;
    record.descriptor = restored->manifest.descriptor;
    record.data = restored->data;
    record.timestamp = restored->manifest.timestamp;
    record.completion = [](StoreResult<void>) {};
    // An upload already pending under this message id is kept and the rebuilt one discarded; the
    // result is true in both cases.
    self->m_pendingAttachmentUploads.try_emplace(message.id, std::move(record));
    co_return true;
}

} // namespace zav
