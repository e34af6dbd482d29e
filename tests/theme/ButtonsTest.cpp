/*
 * Renders the classic buttons at fixed sizes and compares single pixels with expected colours,
 * beside direct checks of their layout rectangles and of mouse and keyboard input. The sampled
 * coordinates follow from the size given to resize(), so the two have to change together. Guards
 * at the top of a scope pin the appearance, the skin or the theme resources, and must stand before
 * the render they are meant to affect. Tests that need focus put the button into a shown window,
 * which then owns it.
 */
#include "app/theme/ClassicOptionButton.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "tests/theme/ThemeResourcesFixture.h"
#include "tests/theme/ThemeTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace zav {
namespace {

using test::pixelAt;
using test::rendered;
using test::sameColor;
using test::SkinGuard;
using test::ScopedAppearance;

using Kind = ClassicSurfaceButtonKind;

// Restores the legacy skin, the one every test starts with.
// The box of pixels within area that differ from background, or an empty rectangle.
QRect inkBounds(const QImage& image, const QRect& area, const QColor& background)
{
    // Starts out null, and uniting a null rectangle with a pixel gives that pixel, so the box
    // grows from the first differing one. QRect's right() and bottom() are the last column and row
    // inside the area, hence the <= in both loops.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!sameColor(image.pixelColor(x, y), background, 8))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// An 80 x 22 button has its outline in columns 0 and 79 and its bevel one pixel further in, at
// columns 1 and 78 and rows 1 and 20. Pressing must swap the two bevel colours at the same four
// points.
TEST(ClassicSurfaceButton, TextKindBevelTurnsInwardsAndItsTitleMovesWhilePressed)
{
    ScopedAppearance light(Appearance::light);
    ClassicSurfaceButton button(QStringLiteral("Send"), Kind::text);
    button.resize(80, 22);
    const QColor highlight(255, 255, 246);
    const QColor dark(110, 110, 95);

    const QImage normal = rendered(button);
    EXPECT_TRUE(sameColor(pixelAt(normal, 0, 11), grey(64)));
    EXPECT_TRUE(sameColor(pixelAt(normal, 79, 11), grey(64)));
    EXPECT_TRUE(sameColor(pixelAt(normal, 40, 0), grey(64)));
    EXPECT_TRUE(sameColor(pixelAt(normal, 3, 11), grey(240)));
    // Light on the left and the maximum-y edge, dark on the right and the minimum-y edge.
    EXPECT_TRUE(sameColor(pixelAt(normal, 1, 11), highlight));
    EXPECT_TRUE(sameColor(pixelAt(normal, 40, 20), highlight));
    EXPECT_TRUE(sameColor(pixelAt(normal, 78, 11), dark));
    EXPECT_TRUE(sameColor(pixelAt(normal, 40, 1), dark));

    button.setDown(true);
    const QImage pressed = rendered(button);
    EXPECT_TRUE(sameColor(pixelAt(pressed, 1, 11), dark));
    EXPECT_TRUE(sameColor(pixelAt(pressed, 40, 20), dark));
    EXPECT_TRUE(sameColor(pixelAt(pressed, 78, 11), highlight));
    EXPECT_TRUE(sameColor(pixelAt(pressed, 40, 1), highlight));

    // Covers columns 3 to 76 and rows 3 to 18, which leaves out the outline and the bevel; their
    // colours differ from the panel too and would count as ink.
    const QRect inside(3, 3, 74, 16);
    const QRect titleNormal = inkBounds(normal, inside, grey(240));
    // Without this, a button that draws no title at all could get as far as the comparison of two
    // empty boxes.
    ASSERT_FALSE(titleNormal.isEmpty());
    // The title moves one pixel right and one down, keeping its size.
    EXPECT_EQ(inkBounds(pressed, inside, grey(240)), titleNormal.translated(1, 1));
}

// At a height of 30 the accent bar fills rows 26 and 27, and row 25 above it must still be face.
// The kind's number goes into each message, since the loop would otherwise hide which kind failed.
TEST(ClassicSurfaceButton, ToolbarKindsUseTheToolbarFaceOutlineAndAccentBar)
{
    ScopedAppearance dark(Appearance::dark);
    for (const Kind kind : {Kind::addContact, Kind::menu, Kind::settings, Kind::planet}) {
        ClassicSurfaceButton button(QStringLiteral("Add"), kind);
        button.resize(60, 30);
        const QImage image = rendered(button);
        // The planet kind alone has a blue bar; the other three share the green one.
        const QColor accent = kind == Kind::planet ? QColor(36, 119, 181) : QColor(0, 133, 38);
        EXPECT_TRUE(sameColor(pixelAt(image, 0, 15), QColor(117, 157, 207))) << int(kind);
        EXPECT_TRUE(sameColor(pixelAt(image, 30, 26), accent)) << int(kind);
        EXPECT_TRUE(sameColor(pixelAt(image, 30, 27), accent)) << int(kind);
        EXPECT_TRUE(sameColor(pixelAt(image, 30, 25), grey(52))) << int(kind);
        EXPECT_TRUE(sameColor(pixelAt(image, 2, 15), grey(52))) << int(kind);
    }
}

TEST(ClassicSurfaceButton, ADisabledPlanetDrawsItsGlyphAndAccentAtReducedAlpha)
{
    ScopedAppearance light(Appearance::light);
    ClassicSurfaceButton button(QString(), Kind::planet);
    button.resize(40, 30);
    const QColor face(244, 242, 215);
    // Blends a colour at 45 percent over what lies below. The accent over the face gives a red of
    // 0.45 * 36 + 0.55 * 244 = 150.4, so 150, and in full (150, 187, 200).
    const auto over = [](const QColor& color, const QColor& below) {
        return QColor(qRound(0.45 * color.red() + 0.55 * below.red()), qRound(0.45 * color.green() + 0.55 * below.green()),
                      qRound(0.45 * color.blue() + 0.55 * below.blue()));
    };
    const QColor rim(10, 39, 75);
    const QColor accent(36, 119, 181);
    const QColor sea(38, 132, 203);
    const QImage enabled = rendered(button);
    EXPECT_TRUE(sameColor(pixelAt(enabled, 20, 26), accent));
    // The glyph square of a 40 x 30 button is (12, 7, 16, 16), so this point lies inside it, up
    // and to the left of its centre.
    EXPECT_TRUE(sameColor(pixelAt(enabled, 16, 11), sea));
    button.setEnabled(false);
    const QImage disabled = rendered(button);
    EXPECT_TRUE(sameColor(pixelAt(disabled, 20, 26), over(accent, face), 2));
    // The sea is laid over the rim, both translucent.
    EXPECT_TRUE(sameColor(pixelAt(disabled, 16, 11), over(sea, over(rim, face)), 2));
}

TEST(ClassicSurfaceButton, GlyphSquareIsEightLessThanTheShorterSideBetweenTenAndSixteen)
{
    struct Case {
        QSize size;
        qreal offset;
        QRectF expected;
    };
    // For 40 x 30 the shorter side less eight is 22, cut to 16 and centred at (40 - 16) / 2 = 12
    // and (30 - 16) / 2 = 7. For 20 x 14 it is 6, raised to 10. For 21 x 21 it is 13, within the
    // limits and used as it is. An offset of 1 moves the square by one pixel both ways and leaves
    // its size alone.
    const Case cases[] = {
        {{40, 30}, 0, {12, 7, 16, 16}},
        {{20, 14}, 0, {5, 2, 10, 10}},
        {{20, 14}, 1, {6, 3, 10, 10}},
        {{21, 21}, 0, {4, 4, 13, 13}},
    };
    for (const Case& c : cases) {
        ClassicSurfaceButton button(QString(), Kind::settings);
        button.resize(c.size);
        EXPECT_EQ(button.glyphRect(c.offset), c.expected) << c.size.width() << "x" << c.size.height();
    }
}

// Gives each status test a fresh online button of 100 x 22 in the light appearance. The appearance
// is declared before the button, so it is pinned before the button is built and outlives it.
class StatusButtonTest : public testing::Test {
protected:
    StatusButtonTest()
    {
        button.setPresence(PresenceStatus::online);
        button.resize(100, 22);
    }

    ScopedAppearance light{Appearance::light};
    ClassicSurfaceButton button{QStringLiteral("Online"), Kind::status};
};

TEST_F(StatusButtonTest, IconTitleAndTriangleSitWhereTheLayoutPutsThem)
{
    // The icon is centred in the height: (22 - 16) / 2 = 3. The title begins 3 pixels after the
    // icon ends at 21 and stops at 24 + 65 = 89, where the triangle's base begins. The argument is
    // the pressed shift, applied to both rectangles.
    EXPECT_EQ(button.statusIconRect(0), QRectF(5, 3, 16, 16));
    EXPECT_EQ(button.statusTitleRect(0), QRectF(24, 0, 65, 22));
    EXPECT_EQ(button.statusIconRect(1), QRectF(6, 4, 16, 16));
    EXPECT_EQ(button.statusTitleRect(1), QRectF(25, 1, 65, 22));

    // With no theme resources the button paints its own online mark, whose colours are fixed and
    // can be named here.
    test::UsingResources none(std::nullopt);
    SkinGuard skin(MacVisualSkin::murvale);
    const QColor centre(246, 207, 48);
    // The bevel is two lines deep on each side, so every appearance needs an outer and an inner
    // colour for both the light and the dark edges.
    struct Look {
        Appearance appearance;
        QColor panel, outerLight, innerLight, outerDark, innerDark;
    };
    const Look looks[] = {
        {Appearance::light, grey(240), grey(227), grey(255), grey(105), grey(160)},
        {Appearance::dark, grey(42), grey(80), grey(111), grey(12), grey(23)},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.appearance == Appearance::dark ? "dark" : "light");
        ScopedAppearance pinned(look.appearance);
        // The same button serves both passes, and the first one leaves it pressed.
        button.setDown(false);
        const QImage normal = rendered(button);
        // The drawn online mark in (5, 3, 16, 16): its centre at (13, 11), the same in both.
        EXPECT_TRUE(sameColor(pixelAt(normal, 12, 10), centre));
        EXPECT_TRUE(sameColor(pixelAt(normal, 13, 11), centre));
        // The triangle: base at y 10 from x 89 to 95, apex at (92, 13), in the label colour.
        for (const QPoint inside : {QPoint(92, 11), QPoint(91, 10)})
            EXPECT_GT(std::abs(pixelAt(normal, inside.x(), inside.y()).red() - look.panel.red()), 120);
        // These points lie just past the triangle on all four sides, so a shape that is too large
        // or has moved fails as well as a missing one.
        for (const QPoint outside : {QPoint(87, 10), QPoint(97, 10), QPoint(92, 8), QPoint(92, 14)})
            EXPECT_TRUE(sameColor(pixelAt(normal, outside.x(), outside.y()), look.panel)) << outside.x() << "," << outside.y();
        // The bevel: light lines on the left and upper edge, dark on the right and lower edge.
        EXPECT_TRUE(sameColor(pixelAt(normal, 0, 11), look.outerLight));
        EXPECT_TRUE(sameColor(pixelAt(normal, 50, 0), look.outerLight));
        EXPECT_TRUE(sameColor(pixelAt(normal, 1, 11), look.innerLight));
        EXPECT_TRUE(sameColor(pixelAt(normal, 50, 1), look.innerLight));
        EXPECT_TRUE(sameColor(pixelAt(normal, 99, 11), look.outerDark));
        EXPECT_TRUE(sameColor(pixelAt(normal, 50, 21), look.outerDark));
        EXPECT_TRUE(sameColor(pixelAt(normal, 98, 11), look.innerDark));
        EXPECT_TRUE(sameColor(pixelAt(normal, 50, 20), look.innerDark));

        button.setDown(true);
        const QImage pressed = rendered(button);
        // The mark's centre has moved from (13, 11) by one pixel each way. In the bevel the outer
        // line swaps with the outer and the inner with the inner, so the two depths stay distinct.
        EXPECT_TRUE(sameColor(pixelAt(pressed, 14, 12), centre));
        EXPECT_TRUE(sameColor(pixelAt(pressed, 0, 11), look.outerDark));
        EXPECT_TRUE(sameColor(pixelAt(pressed, 1, 11), look.innerDark));
        EXPECT_TRUE(sameColor(pixelAt(pressed, 99, 11), look.outerLight));
        EXPECT_TRUE(sameColor(pixelAt(pressed, 98, 11), look.innerLight));
        // The triangle stays.
        const QRect triangleArea(86, 8, 12, 7);
        // The area is columns 86 to 97 and rows 8 to 14, which holds the triangle with a margin,
        // so a shift by one pixel would show up as a different box.
        EXPECT_EQ(inkBounds(pressed, triangleArea, look.panel), inkBounds(normal, triangleArea, look.panel));
    }
}

TEST_F(StatusButtonTest, NarrowerThanThirtyFiveItHasNoTitleColumn)
{
    // The title column is the button's width less 35: 65 at a width of 100. At 30 that would be
    // -5, and the width has to stop at 0.
    button.resize(30, 22);
    EXPECT_EQ(button.statusTitleRect(0).width(), 0);
}

TEST_F(StatusButtonTest, ShowsTheAssetTheLegacyIconOrTheQuestionMarkBySkin)
{
    button.setPresence(PresenceStatus::freeForChat);
    {
        // Each skin is tried in a block of its own, so that its guard ends before the next one
        // begins.
        SkinGuard skin(MacVisualSkin::murvale);
        const QImage asset = ClassicTheme::image(QStringLiteral("status-free-for-chat")).toImage();
        const QImage image = rendered(button);
        // The icon square starts at (5, 3), so the image's pixel (8, 8) appears at (13, 11).
        EXPECT_TRUE(sameColor(pixelAt(image, 13, 11), asset.pixelColor(8, 8)));
    }
    {
        // The legacy icon is 15 wide and keeps its width: column 19 is its edge, 20 is panel.
        SkinGuard skin(MacVisualSkin::oldStyleLegacy);
        const QImage legacy = ClassicTheme::image(QStringLiteral("zav-status-free-for-chat")).toImage();
        // The columns below hold for this width only: the last image column, 14, lands on 5 + 14 =
        // 19. An icon stretched to the 16-pixel square would cover column 20 as well.
        ASSERT_EQ(legacy.width(), 15);
        const QImage image = rendered(button);
        EXPECT_TRUE(sameColor(pixelAt(image, 19, 11), legacy.pixelColor(14, 8)));
        EXPECT_TRUE(sameColor(pixelAt(image, 20, 11), grey(240)));
    }
    {
        SkinGuard skin(MacVisualSkin::oldStyleLegacy);
        test::UsingResources none(std::nullopt);
        const QImage image = rendered(button);
        // "?" in the icon square, never the drawn mark.
        const QRect ink = inkBounds(image, QRect(5, 3, 16, 16), grey(240));
        EXPECT_FALSE(ink.isEmpty());
        for (int y = 3; y < 19; ++y)
            for (int x = 5; x < 21; ++x) {
                // The question mark is neutral, so red and green stay close at each pixel of the
                // square. The drawn mark's (246, 207, 48) has them 39 apart and would fail.
                const QColor c = image.pixelColor(x, y);
                EXPECT_LE(std::abs(c.red() - c.green()), 12) << x << "," << y;
            }
    }
}

TEST_F(StatusButtonTest, ADisabledButtonFadesItsIconButNotTheDrawnMark)
{
    SkinGuard skin(MacVisualSkin::murvale);
    // Read while the resources are still there; the guard further down takes them away for the
    // rest of the test.
    const QColor face = ClassicTheme::image(QStringLiteral("status-online")).toImage().pixelColor(8, 8);
    button.setEnabled(false);
    const QImage faded = rendered(button);
    // The icon is blended at 45 percent over the panel's 240, so each channel is 0.45 times its
    // own value plus 132.
    EXPECT_TRUE(sameColor(pixelAt(faded, 13, 11),
                          QColor(qRound(0.45 * face.red() + 0.55 * 240), qRound(0.45 * face.green() + 0.55 * 240),
                                 qRound(0.45 * face.blue() + 0.55 * 240)),
                          2));
    test::UsingResources none(std::nullopt);
    // The button is still disabled here. Faded like the icon, the mark would come out near (243,
    // 225, 154), so its blue channel is what tells the two apart.
    EXPECT_TRUE(sameColor(pixelAt(rendered(button), 13, 11), QColor(246, 207, 48)));
}

TEST(ClassicSurfaceButton, TitleColoursFollowTheEntryFormPaletteAndTheEnabledFlag)
{
    ScopedAppearance dark(Appearance::dark);
    struct Case {
        bool entryForm;
        bool enabled;
        QColor ink;
    };
    // Over the dark panel (42): the entry-form colours are opaque, the label colours blend.
    const Case cases[] = {
        {true, true, grey(240)},
        {true, false, grey(208)},
    };
    for (const Case& c : cases) {
        // The upright strokes of a row of I's give many chances of a pixel fully covered by ink,
        // whatever the smoothing does at the edges.
        ClassicSurfaceButton button(QStringLiteral("IIIIIIIIIIIIIIIIIIII"), Kind::text);
        button.resize(160, 22);
        button.setUsesEntryFormPalette(c.entryForm);
        button.setEnabled(c.enabled);
        const QImage image = rendered(button);
        // On a dark panel smoothed edges are darker than the ink itself, so the brightest pixel is
        // the ink colour. The loops stay 3 pixels away from the border to keep the bevel's light
        // lines out.
        int brightest = 0;
        for (int y = 3; y < 19; ++y)
            for (int x = 3; x < 157; ++x)
                brightest = std::max(brightest, image.pixelColor(x, y).red());
        EXPECT_NEAR(brightest, c.ink.red(), 3) << c.enabled;
    }
}

// Shows a widget with keyboard focus inside a window of its own. The window becomes the widget's
// parent and deletes it when this object goes, so the widget must be created with new and not be
// used afterwards.
struct FocusedWindow {
    FocusedWindow(QWidget& content)
    {
        // Done before show(), because a child added to a window already on screen stays hidden
        // until shown itself, and a hidden widget can't hold the focus.
        content.setParent(&window);
        window.resize(content.width() + 20, content.height() + 20);
        content.move(10, 10);
        window.show();
        window.activateWindow();
        // Focus counts only in the active window, so the window is made active before the content
        // asks for focus; the events are then run to let both take effect.
        QApplication::setActiveWindow(&window);
        content.setFocus();
        QApplication::processEvents();
    }
    QWidget window;
};

bool bluish(const QColor& color)
{
    // Greys have equal red and blue, and the bevel's highlight (255, 255, 246) has less blue than
    // red, so neither passes for the focus ring.
    return color.blue() > color.red() + 40;
}

TEST(ClassicSurfaceButton, TheFocusedButtonDrawsARingAroundItsInsetBounds)
{
    ScopedAppearance light(Appearance::light);
    auto* button = new ClassicSurfaceButton(QStringLiteral("OK"), Kind::text);
    button->resize(80, 22);
    // Rendered before the button has a window, and so without focus: this shows that the blue
    // found later at the same point comes from the ring.
    EXPECT_FALSE(bluish(pixelAt(rendered(*button), 1, 11)));
    FocusedWindow focus(*button);
    ASSERT_TRUE(button->hasFocus());
    const QImage image = rendered(*button);
    EXPECT_TRUE(bluish(pixelAt(image, 1, 11)));
    EXPECT_TRUE(bluish(pixelAt(image, 40, 1)));
    // Five pixels in, the ring must have ended; a filled highlight would fail here.
    EXPECT_FALSE(bluish(pixelAt(image, 5, 11)));
}

TEST(ClassicSurfaceButton, StaysARealButtonForMouseAndKeyboard)
{
    auto* button = new ClassicSurfaceButton(QStringLiteral("OK"), Kind::text);
    button->resize(80, 22);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    FocusedWindow focus(*button);

    const QPointF inside(40, 11);
    // The buttons held are those after the event: the left one for a press, none for a release.
    // Both happen inside the button, which is what makes them a click.
    QMouseEvent press(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_TRUE(button->isDown());
    QMouseEvent release(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(clicks, 1);

    QKeyEvent spaceDown(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // A button goes down on the key press and clicks on the release, so both events are needed for
    // one click.
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &spaceDown);
    QApplication::sendEvent(button, &spaceUp);
    EXPECT_EQ(clicks, 2);

    button->setEnabled(false);
    // click() does nothing on a disabled button, so the count stays at 2.
    button->click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button->font(), ClassicTheme::font());
}

TEST(ClassicOptionButton, TheBoxIsCentredOnHalfPixelLines)
{
    // The top is the whole part of (height - 13) / 2, plus a half: 18 gives 2.5, 20 gives 3.5 and
    // 13 gives 0.5. A one-pixel line centred on a half coordinate fills exactly one row or column
    // instead of smearing over two.
    const std::pair<int, QRectF> cases[] = {
        {18, {0.5, 2.5, 13, 13}},
        {20, {0.5, 3.5, 13, 13}},
        {13, {0.5, 0.5, 13, 13}},
    };
    for (const auto& [height, expected] : cases) {
        ClassicOptionButton option(QStringLiteral("Option"), ClassicOptionButton::OptionStyle::checkbox);
        option.resize(120, height);
        EXPECT_EQ(option.boxRect(), expected) << height;
    }
}

// The darkest red channel inside the 13 x 13 box of an 18-pixel checkbox (white when empty).
int darkestInBox(const QImage& image)
{
    // The box is (0.5, 2.5, 13, 13), so its outline fills columns 0 and 13 and rows 2 and 15. The
    // loops take columns 1 to 12 and rows 3 to 14, all that lies between.
    int darkest = 255;
    for (int y = 3; y < 15; ++y)
        for (int x = 1; x < 13; ++x)
            darkest = std::min(darkest, image.pixelColor(x, y).red());
    return darkest;
}

TEST(ClassicOptionButton, CheckboxStatesAndInkDrawAsTheyShould)
{
    ScopedAppearance light(Appearance::light);
    struct Case {
        const char* what;
        Qt::CheckState state;
        bool enabled;
        bool immutable;
        bool tickDrawn;
        bool darkInk;
    };
    // The last case is enabled, yet has to look like the disabled one: the fixed-policy style
    // pales the ink but keeps the tick.
    const Case cases[] = {
        {"off", Qt::Unchecked, true, false, false, true},
        {"on", Qt::Checked, true, false, true, true},
        {"mixed draws an empty box", Qt::PartiallyChecked, true, false, false, true},
        {"disabled on", Qt::Checked, false, false, true, false},
        {"fixed policy, enabled and on", Qt::Checked, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClassicOptionButton option(QStringLiteral("Require authorization"), ClassicOptionButton::OptionStyle::checkbox);
        option.resize(200, 18);
        option.setCheckState(c.state);
        option.setEnabled(c.enabled);
        option.setUsesImmutablePolicyStyle(c.immutable);
        // The mixed state must survive in the button although it is drawn like an unchecked box.
        EXPECT_EQ(option.checkState(), c.state);
        const QImage image = rendered(option);
        EXPECT_TRUE(sameColor(pixelAt(image, 150, 1), grey(240)));
        // The box outline and the title take the ink colour.
        const int outline = pixelAt(image, 0, 9).red();
        EXPECT_EQ(outline < 100, c.darkInk) << outline;
        const int inBox = darkestInBox(image);
        // The limit is close to white so that the pale tick of a disabled box counts as drawn too.
        EXPECT_EQ(inBox < 250, c.tickDrawn) << inBox;
        // The title column starts at 19, clear of the box, so the box's outline can't pass for
        // title ink.
        int darkestTitle = 255;
        for (int y = 0; y < 18; ++y)
            for (int x = 19; x < 200; ++x)
                darkestTitle = std::min(darkestTitle, image.pixelColor(x, y).red());
        EXPECT_EQ(darkestTitle < 120, c.darkInk) << darkestTitle;
    }
}

TEST(ClassicOptionButton, InTheDarkAppearanceTheBoxIsDarkAndTheInkLight)
{
    ScopedAppearance dark(Appearance::dark);
    ClassicOptionButton option(QStringLiteral("Show notifications"), ClassicOptionButton::OptionStyle::checkbox);
    option.resize(200, 18);
    const QImage off = rendered(option);
    EXPECT_TRUE(sameColor(pixelAt(off, 150, 1), grey(42)));
    EXPECT_TRUE(sameColor(pixelAt(off, 7, 9), grey(30)));
    EXPECT_GT(pixelAt(off, 0, 9).red(), 180);
    option.setChecked(true);
    // The box is dark here, so a tick shows as the brightest pixel inside it, over the same
    // columns and rows as darkestInBox().
    int brightest = 0;
    const QImage on = rendered(option);
    for (int y = 3; y < 15; ++y)
        for (int x = 1; x < 13; ++x)
            brightest = std::max(brightest, on.pixelColor(x, y).red());
    EXPECT_GT(brightest, 180);
}

TEST(ClassicOptionButton, RadioDrawsACircleWithADotWhenOn)
{
    ScopedAppearance light(Appearance::light);
    ClassicOptionButton radio(QStringLiteral("Choice"), ClassicOptionButton::OptionStyle::radio);
    radio.resize(120, 18);
    // The middle of the box: 0.5 + 6.5 = 7 across and 2.5 + 6.5 = 9 down, where the dot appears
    // once the button is on.
    EXPECT_TRUE(sameColor(pixelAt(rendered(radio), 7, 9), grey(255)));
    radio.setChecked(true);
    EXPECT_LT(pixelAt(rendered(radio), 7, 9).red(), 100);
    // The circle leaves the box's corners to the panel.
    EXPECT_TRUE(sameColor(pixelAt(rendered(radio), 1, 3), grey(240), 20));
}

TEST(ClassicOptionButton, TogglesByClickAndSpaceAndShowsFocusAroundItsTitle)
{
    ScopedAppearance light(Appearance::light);
    auto* option = new ClassicOptionButton(QStringLiteral("Sounds"), ClassicOptionButton::OptionStyle::checkbox);
    option->resize(160, 18);
    // Starting from mixed shows that the first toggle goes to checked and the next one to
    // unchecked, without coming back to mixed.
    option->setCheckState(Qt::PartiallyChecked);
    FocusedWindow focus(*option);
    ASSERT_TRUE(option->hasFocus());

    option->click();
    EXPECT_EQ(option->checkState(), Qt::Checked);
    QKeyEvent spaceDown(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(option, &spaceDown);
    QApplication::sendEvent(option, &spaceUp);
    EXPECT_EQ(option->checkState(), Qt::Unchecked);

    const QImage image = rendered(*option);
    // The ring surrounds (19, 2, 141, 14), the text column inset by 2 at top and bottom.
    EXPECT_TRUE(bluish(pixelAt(image, 17, 9)));
    EXPECT_TRUE(bluish(pixelAt(image, 80, 0)));
    // Between the box, which ends at column 13, and the ring: the focus ring belongs to the title
    // and must not reach the box.
    EXPECT_FALSE(bluish(pixelAt(image, 14, 9)));
}

} // namespace
} // namespace zav
