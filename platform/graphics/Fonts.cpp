#include "platform/graphics/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace zav::Fonts {

namespace {

// Families that have the same glyph widths as the one named, best first.
QStringList familyCandidates(const QString& family)
{
    if (family == u"Arial")
        return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    return {family};
}

bool containsFamily(const QStringList& installed, const QString& family)
{
    return installed.contains(family, Qt::CaseInsensitive);
}

} // namespace

std::optional<ResolvedName> resolveName(const QString& name, const QStringList& installedFamilies)
{
    static const QString boldSuffix = QStringLiteral(" Bold");
    QString family = name;
    bool bold = false;
    // "Arial Bold" is the bold face of "Arial"; a family whose own name ends in " Bold" wins.
    if (name.endsWith(boldSuffix) && !containsFamily(installedFamilies, name)) {
        family = name.chopped(boldSuffix.size());
        bold = true;
    }
    for (const QString& candidate : familyCandidates(family)) {
        if (containsFamily(installedFamilies, candidate))
            return ResolvedName{candidate, bold};
    }
    return std::nullopt;
}

void setPixelSize(QFont& font, qreal pixelSize)
{
    // A point size scaled by the screen's logical resolution renders at exactly pixelSize.
    qreal dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    font.setPointSizeF(pixelSize * 72.0 / dpi);
}

std::optional<QFont> named(const QString& name, qreal pixelSize)
{
    const std::optional<ResolvedName> resolved = resolveName(name, QFontDatabase::families());
    if (!resolved)
        return std::nullopt;
    QFont font(resolved->family);
    font.setBold(resolved->bold);
    // Never let the font engine substitute a different family silently.
    font.setStyleStrategy(QFont::PreferMatch);
    setPixelSize(font, pixelSize);
    return font;
}

QFont system(qreal pixelSize, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(bold);
    setPixelSize(font, pixelSize);
    return font;
}

} // namespace zav::Fonts
