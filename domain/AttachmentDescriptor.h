#pragma once

#include "domain/AttachmentKind.h"
#include "platform/core/Date.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zav {

// What a message says about its one attachment; the bytes travel separately.
struct AttachmentDescriptor {
    QString id;
    AttachmentKind kind = AttachmentKind::file;
    QString filename;
    QString mediaType;
    quint64 byteLength = 0;
    QByteArray sha256; // 32 bytes when set
    quint32 durationMilliseconds = 0;
    std::optional<Date> acceptedAt;
    std::optional<Date> expiresAt;
    bool unavailable = false; // the server no longer has the content

    friend bool operator==(const AttachmentDescriptor& a, const AttachmentDescriptor& b);
};

} // namespace zav
