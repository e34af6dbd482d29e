#include "app/store/AttachmentFile.h"

#include "infrastructure/session/SessionValidationError.h"
#include "platform/core/FileSystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace zav::attachment_file {

quint64 largestByteLength(AttachmentKind kind)
{
    return kind == AttachmentKind::voice ? largestVoiceByteLength : largestFileByteLength;
}

QString mediaType(AttachmentKind kind, const QString& filename)
{
    switch (kind) {
    case AttachmentKind::file:
        return octetStreamMediaType;
    case AttachmentKind::voice:
        return voiceMediaType;
    case AttachmentKind::image:
        break;
    }
    const QString extension = QFileInfo(filename).suffix().toLower();
    if (extension == QStringLiteral("jpg") || extension == QStringLiteral("jpeg"))
        return jpegMediaType;
    if (extension == QStringLiteral("gif"))
        return gifMediaType;
    return defaultImageMediaType;
}

UploadContent readForUpload(const QString& path, AttachmentKind kind)
{
    const quint64 limit = largestByteLength(kind);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError::readFile(path, file.errorString());
    // A file that is plainly too large is never read; one that grows meanwhile is read only
    // one byte past the limit, enough to refuse it.
    if (file.size() > qint64(limit))
        throw SessionValidationError::messageTooLarge();
    // Room for the size the file has now and one byte more, to notice that it grew.
    QByteArray data;
    data.resize(qsizetype(file.size()) + 1);
    qint64 held = 0;
    while (true) {
        if (held == data.size()) {
            if (quint64(held) > limit)
                throw SessionValidationError::messageTooLarge();
            data.resize(qsizetype(limit) + 1);
        }
        const qint64 count = file.read(data.data() + held, data.size() - held);
        if (count < 0)
            throw FileSystemError::readFile(path, file.errorString());
        if (count == 0)
            break;
        held += count;
    }
    if (held == 0 || quint64(held) > limit)
        throw SessionValidationError::messageTooLarge();
    // Shrinking in place: the bytes are never copied.
    data.truncate(qsizetype(held));
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    return UploadContent{std::move(data), digest};
}

} // namespace zav::attachment_file
