/*
 * Checks the helpers for frame geometry, font lookup and light or dark appearance without drawing
 * anything. The geometry and font lookup tests mostly run tables of inputs through functions whose
 * result depends on the arguments alone. The appearance test instead changes the override and the
 * palette of the whole application, and puts both back.
 */
#include "platform/graphics/Appearance.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/FrameGeometry.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace zav {
namespace {

TEST(FrameGeometry, BottomLeftFramesBecomeTopLeftOnes)
{
    struct Case {
        QRectF frame;
        int parentHeight;
        QRect expected;
    };
    // The new top is the parent's height less the frame's y and height: 220 - 30 - 22 = 168.
    const Case cases[] = {
        {{0, 0, 50, 220}, 220, {0, 0, 50, 220}},
        {{20, 30, 100, 22}, 220, {20, 168, 100, 22}},
        {{0, 198, 340, 22}, 220, {0, 0, 340, 22}},
        {{10, 0, 30, 10}, 100, {10, 90, 30, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameFromBottomLeft(c.frame, c.parentHeight), c.expected) << c.frame.y();
}

TEST(FrameGeometry, IntegralRectWidensToWholeEdges)
{
    EXPECT_EQ(integralRect(QRectF(0, 0, 15, 16)), QRectF(0, 0, 15, 16));
    EXPECT_EQ(integralRect(QRectF(0, 0, 28.125, 30)), QRectF(0, 0, 29, 30));
    // Left and top round down, right and bottom up: 0.5 to 2.5 becomes 0 to 3, and 1.25 to 3.25
    // becomes 1 to 4.
    EXPECT_EQ(integralRect(QRectF(0.5, 1.25, 2, 2)), QRectF(0, 1, 3, 3));
    // A rectangle without width gives the null rectangle; its position is dropped.
    EXPECT_EQ(integralRect(QRectF(3, 3, 0, 5)), QRectF());
}

TEST(Fonts, ArialResolvesToAMetricCompatibleFamilyOrToNothing)
{
    using Resolved = Fonts::ResolvedName;
    struct Case {
        const char* name;
        QStringList installed;
        std::optional<Resolved> expected;
    };
    const Case cases[] = {
        {"Arial", {"DejaVu Sans", "Liberation Sans"}, Resolved{"Liberation Sans", false}},
        {"Arial Bold", {"Liberation Sans"}, Resolved{"Liberation Sans", true}},
        {"Arial", {"Arial", "Liberation Sans"}, Resolved{"Arial", false}},
        {"Arial", {"arimo"}, Resolved{"Arimo", false}},
        {"Arial", {"DejaVu Sans"}, std::nullopt},
        {"Arial Bold", {}, std::nullopt},
        // The metric stand-ins have no black weight: the caller falls back.
        {"Arial Black", {"Liberation Sans"}, std::nullopt},
        {"Arial Black", {"Arial Black"}, Resolved{"Arial Black", false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fonts::resolveName(QString::fromLatin1(c.name), c.installed), c.expected) << c.name;
}

TEST(Fonts, AMissingFontFallsBackToTheSystemFontOfThatSize)
{
    // An unknown family gives nothing rather than a substitute, which leaves the choice of
    // fallback to the caller.
    EXPECT_EQ(Fonts::named(QStringLiteral("No Such Family 8f3a"), 10.67), std::nullopt);
    const QFont fallback = Fonts::system(10.67, true);
    EXPECT_TRUE(fallback.bold());
    EXPECT_GT(fallback.pointSizeF(), 0.0);
}

TEST(Appearance, OverrideWinsAndEveryChangeIsAnnounced)
{
    int announced = 0;
    QObject receiver;
    // The connection ends with the receiver, which is destroyed before the counter that the lambda
    // refers to.
    QObject::connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, &receiver,
                     [&announced] { ++announced; });
    setAppearanceOverride(Appearance::dark);
    EXPECT_EQ(currentAppearance(), Appearance::dark);
    setAppearanceOverride(Appearance::light);
    EXPECT_EQ(currentAppearance(), Appearance::light);
    // Lifting the override is announced like setting it, hence three. It must be lifted before the
    // palette is changed below, since an override would win over the palette.
    setAppearanceOverride(std::nullopt);
    EXPECT_EQ(announced, 3);

    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(currentAppearance(), Appearance::dark);
    // No event loop runs in between, so the announcement has to come before setPalette returns.
    EXPECT_EQ(announced, 4);
    QGuiApplication::setPalette(original);
    EXPECT_EQ(currentAppearance(), appearanceOfPalette(original));
}

} // namespace
} // namespace zav
