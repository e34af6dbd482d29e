#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace zav {

// Fonts by name and size in pixels (one point of the layout is one pixel at 1x).
namespace Fonts {

// The installed family that stands for a font name such as "Arial" or "Arial Bold":
// the family itself, else a metric-compatible stand-in. Nothing when none is installed.
// The weight suffix of the name is returned separately.
struct ResolvedName {
    QString family;
    bool bold = false;
    bool operator==(const ResolvedName&) const = default;
};
std::optional<ResolvedName> resolveName(const QString& name, const QStringList& installedFamilies);

// The named font at a pixel size, or nothing when neither it nor a stand-in is installed.
std::optional<QFont> named(const QString& name, qreal pixelSize);

// The desktop's general font at a pixel size, regular or bold.
QFont system(qreal pixelSize, bool bold = false);

// Sets a fractional pixel size (QFont::setPixelSize takes whole pixels only).
void setPixelSize(QFont& font, qreal pixelSize);

} // namespace Fonts

} // namespace zav
