#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace zav {

// The largest picture from someone else that is decoded: a side of 16384 pixels and, within
// Qt's own allocation limit (kept at its default), 64 megapixels.
inline constexpr int maximumPeerImageSide = 16384;
inline constexpr qint64 maximumPeerImagePixels = 64LL * 1024 * 1024;

// Decodes image bytes that came from outside. The size in the header is checked before any
// pixel is decoded, so a small file cannot claim a picture too large to hold or to scale.
// Nothing when the bytes are no image or one too large.
std::optional<QImage> decodePeerImage(const QByteArray& bytes);

} // namespace zav
