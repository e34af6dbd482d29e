/*
 * Decodes image bytes in two stages: the size in the header must pass the limits before the pixels
 * are read.
 */
#include "platform/graphics/PeerImage.h"

#include <QBuffer>
#include <QImageReader>

namespace zav {

std::optional<QImage> decodePeerImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    // Both limits matter: 16384 by 16384 passes the side check but has 268435456 pixels, above the
    // 67108864 allowed. A format that reports no size is refused too.
    if (!size.isValid() || size.isEmpty() || size.width() > maximumPeerImageSide
        || size.height() > maximumPeerImageSide
        || static_cast<qint64>(size.width()) * size.height() > maximumPeerImagePixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.size() != size)
        return std::nullopt;
    return image;
}

} // namespace zav
