#pragma once

#include "domain/AttachmentKind.h"

#include <QByteArray>
#include <QString>

// What an attachment file may be, and reading one for its upload. The reading is blocking
// file work: the store runs it on its staging executor, never on the main thread.
namespace zav::attachment_file {

inline constexpr quint64 largestFileByteLength = 16777216; // 16 MiB, files and images
inline constexpr quint64 largestVoiceByteLength = 8388608; // 8 MiB
inline constexpr qint64 uploadChunkBytes = 49152;

inline const QString octetStreamMediaType = QStringLiteral("application/octet-stream");
inline const QString jpegMediaType = QStringLiteral("image/jpeg");
inline const QString gifMediaType = QStringLiteral("image/gif");
// Images in any other format are labelled as PNG, voice messages as AAC in an MP4 box, the
// form voice recordings are made in.
inline const QString defaultImageMediaType = QStringLiteral("image/png");
inline const QString voiceMediaType = QStringLiteral("audio/mp4");

// The largest file of this kind; a file of exactly this many bytes is accepted.
quint64 largestByteLength(AttachmentKind kind);
// Chosen by kind, and for images by the file name's extension (any case).
QString mediaType(AttachmentKind kind, const QString& filename);

struct UploadContent {
    QByteArray data;
    QByteArray sha256;
};

// The whole file with its SHA-256 digest. Throws FileSystemError when it cannot be read and
// SessionValidationError::messageTooLarge when it is empty or larger than its kind allows;
// a file that is too large is refused before it is read.
UploadContent readForUpload(const QString& path, AttachmentKind kind);

} // namespace zav::attachment_file
