#pragma once

#include "domain/AttachmentDescriptor.h"
#include "platform/core/Date.h"

#include <QByteArray>
#include <QString>

namespace zav {

// What is staged beside an outgoing attachment's bytes, so that its upload can be rebuilt
// after a restart.
struct StagedAttachmentManifest {
    QString clientMessageID;
    quint64 peerUIN = 0;
    AttachmentDescriptor descriptor;
    Date timestamp;

    friend bool operator==(const StagedAttachmentManifest&, const StagedAttachmentManifest&) = default;
};

// The manifest as a JSON document: "clientMessageID", "peerUIN", "descriptor" (the
// descriptor's JSON form) and "timestamp" (seconds since 2001 as a floating-point number).
QByteArray encodeStagedAttachmentManifest(const StagedAttachmentManifest& manifest);
// Throws JsonDecodingError when a key is missing or of the wrong type; unknown keys are
// ignored.
StagedAttachmentManifest decodeStagedAttachmentManifest(const QByteArray& document);

} // namespace zav
