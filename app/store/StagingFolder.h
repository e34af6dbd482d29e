#pragma once

#include "app/store/StagedAttachmentManifest.h"
#include "domain/ChatMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The folder where outgoing attachments wait for their upload: per account, one data file
// ("<client message id>.bin") and one manifest ("<client message id>.json") per upload.
// Synchronous file work: the store runs it on its staging executor, never on the main
// thread. The folder is owner-only (0700) and so is every file in it (0600), from the
// moment each is created.
namespace zav::staging {

// <data>/ZAV2/Accounts/<uin>/attachment-staging. With create, makes it (and its parents)
// and makes sure it is owner-only. Throws FileSystemError.
QString directory(quint64 ownerUIN, bool create);

// Writes the data, then the manifest, each atomically. Throws FileSystemError or
// JsonEncodingError; a file already written stays.
void stage(quint64 ownerUIN, const StagedAttachmentManifest& manifest, const QByteArray& data);

// Removes both files of one upload; failures are ignored.
void remove(quint64 ownerUIN, const QString& clientMessageID);

struct RestoredUpload {
    StagedAttachmentManifest manifest;
    QByteArray data;
};

// The client message ids that the files in the folder are named for (data files,
// manifests, and what a crash left of writing them), each once, in listing order; nothing
// when the folder is missing.
QStringList stagedClientMessageIDs(quint64 ownerUIN);

// Removes every file of the folder that belongs to no upload of `kept`, and every one a
// crash left half written. Failures are ignored.
void removeAllExcept(quint64 ownerUIN, const QStringList& kept);

// One message's staged upload, read from the files named by its id, when its manifest and
// data match the message as restore() requires.
std::optional<RestoredUpload> restoreUpload(quint64 ownerUIN, const ChatMessage& message);

// The staged uploads whose message is still queued with the same peer and attachment and
// whose data file holds exactly the described bytes, in listing order (a later manifest for
// the same id comes later). Everything else is skipped and left on disk.
QList<RestoredUpload> restore(quint64 ownerUIN, const QList<ChatMessage>& queuedMessages);

} // namespace zav::staging
