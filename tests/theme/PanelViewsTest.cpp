/*
 * Draws the classic theme's widgets into images and compares single pixels with the expected
 * colours. rendered() paints one pixel per layout unit, so the coordinates in the tests are the
 * widget's own, and the last column of a widget 100 wide is 99. Appearance and skin are state of
 * the whole process: a test pins them before it renders and lifts them again, so that the next
 * test starts from the defaults. Expected colours are written out as numbers rather than asked of
 * the theme, except for the icon, whose pixel is read from its image.
 */
#include "app/theme/ClassicEntryStripView.h"
#include "app/theme/ClassicListFrameView.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "app/theme/ClassicTheme.h"
#include "tests/theme/ThemeResourcesFixture.h"
#include "tests/theme/ThemeTestSupport.h"

#include <QApplication>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

namespace zav {
namespace {

using test::pixelAt;
using test::rendered;
using test::sameColor;
using test::ScopedAppearance;

// The colours expected in one appearance: the inside, the light line and the dark line.
struct Bevel {
    QColor fill;
    QColor highlight;
    QColor shadow;
};

TEST(ClassicPanelView, FillsWithItsColourAndBevelsLightTopLeftAndDarkBottomRight)
{
    const std::pair<Appearance, Bevel> cases[] = {
        {Appearance::light, {grey(240), QColor(255, 255, 246), grey(64)}},
        {Appearance::dark, {grey(42), grey(111), grey(12)}},
    };
    // One panel serves both appearances, and its colour is set before either is pinned, so the
    // colour must be resolved anew at each paint.
    ClassicPanelView panel;
    panel.setPanelColor(ClassicTheme::panelColor());
    panel.resize(100, 50);
    for (const auto& [appearance, bevel] : cases) {
        ScopedAppearance pinned(appearance);
        const QImage image = rendered(panel);
        EXPECT_TRUE(sameColor(pixelAt(image, 50, 25), bevel.fill));
        EXPECT_TRUE(sameColor(pixelAt(image, 0, 25), bevel.highlight));
        EXPECT_TRUE(sameColor(pixelAt(image, 50, 0), bevel.highlight));
        EXPECT_TRUE(sameColor(pixelAt(image, 99, 25), bevel.shadow));
        EXPECT_TRUE(sameColor(pixelAt(image, 50, 49), bevel.shadow));
        // The bevel is one pixel wide: column 1 already has the fill.
        EXPECT_TRUE(sameColor(pixelAt(image, 1, 25), bevel.fill));
    }
}

TEST(ClassicPanelView, AnUnconfiguredPanelHasTheWindowBackgroundAndTheContactListColourIsItsOwn)
{
    ScopedAppearance light(Appearance::light);
    ClassicPanelView plain;
    plain.resize(40, 40);
    EXPECT_TRUE(sameColor(pixelAt(rendered(plain), 20, 20), grey(236)));
    ClassicPanelView contactList;
    contactList.setPanelColor(ClassicTheme::contactListPanelColor());
    contactList.resize(40, 40);
    EXPECT_TRUE(sameColor(pixelAt(rendered(contactList), 20, 20), QColor(212, 208, 200)));
}

TEST(ClassicViews, AnAppearanceChangeRepaintsTheViewsThatFollowIt)
{
    ScopedAppearance light(Appearance::light);
    QWidget window;
    window.resize(300, 100);
    // The window owns the three views and deletes them with itself.
    auto* panel = new ClassicPanelView(&window);
    panel->setGeometry(0, 0, 100, 50);
    auto* list = new ClassicListFrameView(&window);
    list->setGeometry(100, 0, 100, 50);
    auto* page = new ClassicSettingsPageView(QStringLiteral("Page"), &window);
    page->setGeometry(200, 0, 100, 50);
    window.show();
    // Lets the paints caused by showing the window happen now, before the counters are installed,
    // so that they are not counted.
    QApplication::processEvents();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            // False passes the event on, so the view still paints itself.
            return false;
        }
    };
    PaintCounter counters[3];
    QWidget* views[] = {panel, list, page};
    for (int i = 0; i < 3; ++i)
        views[i]->installEventFilter(&counters[i]);
    // Set directly, over the pin made above; the destructor of that pin lifts this override too.
    setAppearanceOverride(Appearance::dark);
    QApplication::processEvents();
    // At least one, not exactly one: how many paint events Qt makes of the change does not matter
    // here.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(counters[i].paints, 1) << i;
}

TEST(ClassicListFrameView, DrawsADarkOuterAndALightInnerFrameLine)
{
    ClassicListFrameView frame;
    frame.resize(100, 50);
    const std::pair<Appearance, Bevel> cases[] = {
        {Appearance::light, {QColor(238, 238, 234), QColor(255, 255, 246), grey(64)}},
        {Appearance::dark, {grey(30), grey(111), grey(12)}},
    };
    for (const auto& [appearance, bevel] : cases) {
        ScopedAppearance pinned(appearance);
        const QImage image = rendered(frame);
        // Outer line: the rectangle (0.5, 0.5, 99, 49); inner: (1.5, 1.5, 97, 47).
        for (const QPoint outer : {QPoint(0, 25), QPoint(99, 25), QPoint(50, 0), QPoint(50, 49)})
            EXPECT_TRUE(sameColor(pixelAt(image, outer.x(), outer.y()), bevel.shadow)) << outer.x() << "," << outer.y();
        // The same four sides one pixel further in: 99 becomes 98 and 49 becomes 48.
        for (const QPoint inner : {QPoint(1, 25), QPoint(98, 25), QPoint(50, 1), QPoint(50, 48)})
            EXPECT_TRUE(sameColor(pixelAt(image, inner.x(), inner.y()), bevel.highlight)) << inner.x() << "," << inner.y();
        // Column 2 is the first inside both lines.
        EXPECT_TRUE(sameColor(pixelAt(image, 2, 25), bevel.fill));
        EXPECT_TRUE(sameColor(pixelAt(image, 50, 25), bevel.fill));
    }
}

TEST(ClassicSettingsPageView, TheTitleSitsInTheTopLineWhichBreaksAroundIt)
{
    ScopedAppearance light(Appearance::light);
    ClassicSettingsPageView page(QStringLiteral("Privacy"));
    page.resize(448, 345);
    const QFontMetricsF metrics(ClassicTheme::font());
    const qreal textWidth = metrics.horizontalAdvance(QStringLiteral("Privacy"));
    const qreal textHeight = metrics.height();

    // Its lower edge lies textHeight + 2 below the top edge of the page.
    const QRectF title = page.titleRect();
    // The box depends on the font's metrics. With a text height of 13.5 it is 14 high and ends at
    // 15.5, so it starts at 1.5.
    EXPECT_EQ(title.x(), 11);
    EXPECT_EQ(title.width(), std::ceil(textWidth) + 6);
    EXPECT_EQ(title.height(), std::ceil(textHeight));
    EXPECT_DOUBLE_EQ(title.bottom(), textHeight + 2);

    const QImage image = rendered(page);
    const QColor border(110, 110, 95);
    EXPECT_TRUE(sameColor(pixelAt(image, 0, 200), border));
    EXPECT_TRUE(sameColor(pixelAt(image, 447, 200), border));
    EXPECT_TRUE(sameColor(pixelAt(image, 200, 344), border));
    EXPECT_TRUE(sameColor(pixelAt(image, 200, 200), grey(240)));

    // The top line runs through the title's middle, from the left edge to x 8 and from
    // three past the title box to the right edge; in between lies the title.
    const int lineRow = int(std::floor(title.center().y()));
    // The line may fall between two rows, so its exact colour is not asked for. The fill has red
    // 240 and the border 110; a line covering half the row still blends to 175, well under 235.
    const auto darkerThanPanel = [&](int x) { return pixelAt(image, x, lineRow).red() < 235; };
    EXPECT_TRUE(darkerThanPanel(4));
    EXPECT_TRUE(darkerThanPanel(7));
    EXPECT_FALSE(darkerThanPanel(9));
    // With a right edge at 61 this looks at 62, inside the gap of three, and the next check at 65,
    // where the line has begun again at 64.
    EXPECT_FALSE(darkerThanPanel(int(title.right()) + 1));
    EXPECT_TRUE(darkerThanPanel(int(title.right()) + 4));
    EXPECT_TRUE(darkerThanPanel(440));
    // Nothing of the frame above the line.
    for (int x : {4, 200, 440})
        EXPECT_TRUE(sameColor(pixelAt(image, x, 0), grey(240)));
}

TEST(ClassicEntryStripView, ShowsTheOnlineIconOrTheDrawnFlowerAndIgnoresTheAppearance)
{
    ClassicEntryStripView strip;
    strip.resize(50, 220);
    const QColor yellow(255, 254, 166);
    QImage images[2];
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        ScopedAppearance pinned(appearance);
        // The comparison serves as the index: light goes to 0, dark to 1.
        images[appearance == Appearance::dark] = rendered(strip);
    }
    EXPECT_EQ(images[0], images[1]);
    EXPECT_TRUE(sameColor(pixelAt(images[0], 2, 150), yellow));
    // The 16-pixel icon doubled into (9, 8, 32, 32): its middle is the icon's face.
    const QImage icon = ClassicTheme::image(QStringLiteral("status-online")).toImage();
    // Stops here without the icon, because the next check reads one of its pixels.
    ASSERT_FALSE(icon.isNull());
    // Doubled, icon pixel (8, 8) covers two by two pixels from x 9 + 16 = 25 and y 8 + 16 = 24.
    EXPECT_TRUE(sameColor(pixelAt(images[0], 25, 24), icon.pixelColor(8, 8)));
    // Columns 8 and 41 lie just outside the icon, which covers 9 to 40.
    EXPECT_TRUE(sameColor(pixelAt(images[0], 8, 24), yellow));
    EXPECT_TRUE(sameColor(pixelAt(images[0], 41, 24), yellow));

    // Without the image: the online flower of a presence indicator in the same square.
    test::UsingResources none(std::nullopt);
    // The skin is set back right after the render, before any check; the missing resources stay in
    // force until the test ends.
    ClassicTheme::setCurrentSkin(MacVisualSkin::murvale);
    const QImage fallback = rendered(strip);
    ClassicTheme::setCurrentSkin(MacVisualSkin::oldStyleLegacy);
    // The square's centre is the point (25, 24); the two pixels checked touch it from opposite
    // corners.
    EXPECT_TRUE(sameColor(pixelAt(fallback, 24, 23), QColor(246, 207, 48)));
    EXPECT_TRUE(sameColor(pixelAt(fallback, 25, 24), QColor(246, 207, 48)));
}

TEST(ClassicEntryStripView, DrawsTheLogoInBlackBelowTheIcon)
{
    ClassicEntryStripView strip;
    strip.resize(50, 220);
    const QImage image = rendered(strip);
    // Stays -1 when no ink is found, which fails the check of the top edge, so a missing logo
    // cannot pass.
    int inkTop = -1;
    int inkBottom = -1;
    // Starts below the icon, which ends at row 39, and one row above the logo's box; runs on past
    // the box's end, so that ink spilling over either edge is seen.
    for (int y = 42; y < 80; ++y) {
        for (int x = 0; x < 50; ++x) {
            // The strip's yellow has red 255, so a low red value marks ink.
            if (pixelAt(image, x, y).red() < 60) {
                if (inkTop < 0)
                    inkTop = y;
                inkBottom = y;
            }
        }
    }
    // The logo's ink lies within (1, 43, 48, 24).
    EXPECT_GE(inkTop, 43);
    // The box starts at 43 and is 24 high, so 66 is its last row.
    EXPECT_LT(inkBottom, 67);
}

} // namespace
} // namespace zav
