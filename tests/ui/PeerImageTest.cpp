/*
 * Runs decodePeerImage over a table of byte strings. A 30 by 20 picture encoded as PNG and as JPEG
 * must decode, while plain text, no bytes, a PNG cut to 40 bytes and two PNGs claiming huge
 * dimensions must give no value. The helpers build real image bytes in memory and overwrite the
 * size fields of a small PNG.
 */
#include "platform/graphics/PeerImage.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace zav {
namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A real PNG whose header claims other dimensions than its pixels hold.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = encoded(QImage(2, 2, QImage::Format_RGB32), "PNG");
    // The IHDR chunk's width and height follow the 8-byte signature and 8 bytes of chunk header.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    return bytes;
}

TEST(PeerImage, DecodesOrdinaryPicturesAndRefusesTheRest)
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const struct {
        const char* name;
        QByteArray bytes;
        bool decodes;
    } cases[] = {
        {"png", encoded(picture, "PNG"), true},
        {"jpeg", encoded(picture, "JPG"), true},
        {"not an image", QByteArray("hello, world"), false},
        {"empty", QByteArray(), false},
        {"truncated png", encoded(picture, "PNG").left(40), false},
        {"side too long", pngClaiming(100000, 1), false},
        {"too many pixels", pngClaiming(16000, 16000), false},
    };
    for (const auto& image : cases) {
        SCOPED_TRACE(image.name);
        const std::optional<QImage> decoded = decodePeerImage(image.bytes);
        EXPECT_EQ(decoded.has_value(), image.decodes);
        // Only the two encoded copies of the picture get here, and both formats must keep its
        // size; a refused case has no image to measure.
        if (decoded) {
            EXPECT_EQ(decoded->size(), QSize(30, 20));
        }
    }
}

} // namespace
} // namespace zav
