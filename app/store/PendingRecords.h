#pragma once

#include "app/store/StoreResult.h"
#include "domain/AttachmentDescriptor.h"
#include "domain/ServerPrivacy.h"
#include "platform/core/Date.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace zav {

// Work that waits for the server's answer. Each record carries the account and the session
// generation it belongs to, so an answer that arrives after either has changed is dropped.

struct PendingAttachmentUpload {
    QString clientMessageID; // the local id of the carrying message, and the map key
    quint64 ownerUIN = 0;
    quint64 generation = 0;
    quint64 peerUIN = 0;
    AttachmentDescriptor descriptor;
    QString serverAttachmentID; // empty until the server assigns one
    QByteArray data;
    Date timestamp;
    bool commitSent = false;
    StoreCompletion<void> completion;
};

struct AttachmentDownload {
    AttachmentDescriptor descriptor;
    QByteArray data;
};

struct PendingAttachmentDownload {
    QString messageID; // the server id of the carrying message
    quint64 ownerUIN = 0;
    quint64 generation = 0;
    AttachmentDescriptor descriptor;
    QByteArray data; // received so far
    StoreCompletion<AttachmentDownload> completion;
    quint64 serial = 0; // tells this download from a later one under the same id
};

struct PendingAppearanceUpdate {
    quint64 ownerUIN = 0;
    quint64 generation = 0;
    StoreCompletion<void> completion;
};

// The one outstanding change of the server-side privacy settings.
struct PrivacyRequest {
    QString id;
    quint64 generation = 0;
    StoreCompletion<ServerPrivacy> completion;
};

// Calls a completion held by a record that is being dropped; an empty one is skipped.
template<class T>
void complete(const StoreCompletion<T>& completion, StoreResult<T> result)
{
    if (completion)
        completion(std::move(result));
}

} // namespace zav
