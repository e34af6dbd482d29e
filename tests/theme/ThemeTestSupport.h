#pragma once

#include "app/theme/ClassicTheme.h"
#include "platform/graphics/Appearance.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace zav::test {

// Pins the appearance for one test and lifts the pin afterwards.
class ScopedAppearance {
public:
    explicit ScopedAppearance(Appearance appearance) { setAppearanceOverride(appearance); }
    ~ScopedAppearance() { setAppearanceOverride(std::nullopt); }
    ScopedAppearance(const ScopedAppearance&) = delete;
    ScopedAppearance& operator=(const ScopedAppearance&) = delete;
};

// Pins the visual skin for one test and brings back the default afterwards.
struct SkinGuard {
    explicit SkinGuard(MacVisualSkin skin) { ClassicTheme::setCurrentSkin(skin); }
    ~SkinGuard() { ClassicTheme::setCurrentSkin(MacVisualSkin::oldStyleLegacy); }
};

// The widget as it paints now, one pixel per layout unit.
inline QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline QColor pixelAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Each channel within tolerance; prints both colours on failure.
inline testing::AssertionResult sameColor(const QColor& actual, const QColor& expected, int tolerance = 0)
{
    const auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.red(), expected.red()) && close(actual.green(), expected.green())
        && close(actual.blue(), expected.blue()) && close(actual.alpha(), expected.alpha()))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got rgba(" << actual.red() << ", " << actual.green() << ", "
                                       << actual.blue() << ", " << actual.alpha() << "), expected rgba("
                                       << expected.red() << ", " << expected.green() << ", " << expected.blue()
                                       << ", " << expected.alpha() << ")";
}

} // namespace zav::test
