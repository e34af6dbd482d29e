/*
 * Checks the theme's skin, colours, fonts, presence image names and text field styling against
 * expected values. Colour tests pin an appearance with a scoped object and compare while it lives,
 * because a dynamic colour is resolved at the moment of use. Text field tests render a real
 * QLineEdit to an image and read single pixels from it. The skin and the application palette are
 * process-wide, so a test that changes one of them puts it back before it ends.
 */
#include "app/theme/ClassicTheme.h"
#include "platform/graphics/DynamicColor.h"
#include "platform/graphics/SystemColors.h"
#include "tests/theme/ThemeTestSupport.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPalette>

#include <gtest/gtest.h>

#include <functional>

namespace zav {
namespace {

using test::ScopedAppearance;
using test::sameColor;

TEST(ClassicThemeSkin, StartsAsTheLegacySkinAndKeepsWhatIsWritten)
{
    // Runs before anything in this process writes the skin.
    EXPECT_EQ(ClassicTheme::currentSkin(), MacVisualSkin::oldStyleLegacy);
    // Writes a value other than the starting one, so the read that follows can tell a stored skin
    // from an unchanged default.
    ClassicTheme::setCurrentSkin(MacVisualSkin::murvale);
    EXPECT_EQ(ClassicTheme::currentSkin(), MacVisualSkin::murvale);
    // The skin is shared by the whole process; later tests find the legacy value again.
    ClassicTheme::setCurrentSkin(MacVisualSkin::oldStyleLegacy);
}

struct PaletteCase {
    const char* name;
    // Returns a reference, not a copy, so the test can compare addresses as well as colours.
    // Holding the accessor rather than a colour lets each check call it under the appearance
    // pinned at that moment.
    std::function<const DynamicColor&()> color;
    QColor light;
    QColor dark;
};

TEST(ClassicThemePalette, EveryColourResolvesToItsVariantForTheAppearanceInEffect)
{
    const PaletteCase cases[] = {
        {"panel", &ClassicTheme::panelColor, grey(240), grey(42)},
        {"contactListPanel", &ClassicTheme::contactListPanelColor, QColor(212, 208, 200), grey(42)},
        {"listBackground", &ClassicTheme::listBackgroundColor, QColor(238, 238, 234), grey(30)},
        {"entryFormText", &ClassicTheme::entryFormTextColor, grey(30), grey(240)},
        {"entryFormDisabledText", &ClassicTheme::entryFormDisabledTextColor, grey(80), grey(208)},
        {"errorText", &ClassicTheme::errorTextColor, QColor(170, 0, 0), QColor(255, 160, 160)},
        {"successText", &ClassicTheme::successTextColor, QColor(0, 100, 0), QColor(159, 226, 160)},
        {"toolbarFace", &ClassicTheme::toolbarFaceColor, QColor(244, 242, 215), grey(52)},
        {"toolbarBorder", &ClassicTheme::toolbarBorderColor, QColor(28, 64, 105), QColor(117, 157, 207)},
        {"bevelHighlight", &ClassicTheme::bevelHighlightColor, QColor(255, 255, 246), grey(111)},
        {"bevelShadow", &ClassicTheme::bevelShadowColor, grey(64), grey(12)},
        {"border", &ClassicTheme::borderColor, QColor(110, 110, 95), grey(23)},
        {"statusOuterLight", &ClassicTheme::statusOuterLightColor, grey(227), grey(80)},
        {"statusOuterDark", &ClassicTheme::statusOuterDarkColor, grey(105), grey(12)},
        {"statusInnerLight", &ClassicTheme::statusInnerLightColor, grey(255), grey(111)},
        {"statusInnerDark", &ClassicTheme::statusInnerDarkColor, grey(160), grey(23)},
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the light override before the dark one starts, so the two do
            // not overlap.
            ScopedAppearance light(Appearance::light);
            EXPECT_TRUE(sameColor(c.color(), c.light));
        }
        {
            ScopedAppearance dark(Appearance::dark);
            EXPECT_TRUE(sameColor(c.color(), c.dark));
        }
        // The same object every time: created once, resolved on each use.
        EXPECT_EQ(&c.color(), &c.color());
    }
}

TEST(ClassicThemePalette, TheEntryStripColourIsTheSameInBothAppearances)
{
    // One expected value serves both passes, unlike panelColor, which goes from grey 240 to grey
    // 42.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        ScopedAppearance pinned(appearance);
        EXPECT_TRUE(sameColor(ClassicTheme::entryStripColor(), QColor(255, 254, 166)));
    }
}

TEST(ClassicThemePalette, DynamicColorTakesTheLightVariantUnlessTheAppearanceIsDark)
{
    const QColor dark(1, 2, 3);
    const QColor light(4, 5, 6);
    // The dark colour is passed before the light one. The two samples differ in each channel, so
    // swapped arguments would fail both checks.
    EXPECT_EQ(ClassicTheme::dynamicColor(Appearance::dark, dark, light), dark);
    EXPECT_EQ(ClassicTheme::dynamicColor(Appearance::light, dark, light), light);
}

TEST(ClassicThemePalette, WithoutAnOverrideTheAppearanceFollowsTheApplicationPalette)
{
    const QPalette original = QGuiApplication::palette();
    QPalette darkPalette = original;
    // A window grey of 40 makes the palette count as dark. The panel is then expected at grey 42,
    // the theme's own dark variant: the palette picks the variant but does not supply the colour.
    darkPalette.setColor(QPalette::Window, grey(40));
    QGuiApplication::setPalette(darkPalette);
    EXPECT_TRUE(sameColor(ClassicTheme::panelColor(), grey(42)));
    // Restored before the second check, which needs the starting palette to be a light one. The
    // check above is an EXPECT, so its failure does not skip this line.
    QGuiApplication::setPalette(original);
    EXPECT_TRUE(sameColor(ClassicTheme::panelColor(), grey(240)));
}

TEST(ClassicThemeFonts, BothFontsAreTenPointSixSevenPixelsInTheirWeights)
{
    for (const QFont* font : {&ClassicTheme::font(), &ClassicTheme::boldFont()}) {
        const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        // Converts points to pixels, a point being 1/72 inch: at 96 dots per inch, 8.0025 points
        // give 8.0025 * 96 / 72 = 10.67 pixels. QFont reports a point size of -1 when its size was
        // set in pixels, so such a font would fail here.
        EXPECT_NEAR(font->pointSizeF() * dpi / 72.0, 10.67, 1e-6);
    }
    EXPECT_FALSE(ClassicTheme::font().bold());
    EXPECT_TRUE(ClassicTheme::boldFont().bold());
    // The metric-compatible family is installed on the machines we build on.
    EXPECT_EQ(QFontInfo(ClassicTheme::font()).family(), QStringLiteral("Liberation Sans"));
}

TEST(ClassicThemePresence, ImageNamesInOrdinaryAndLegacyForm)
{
    const std::pair<PresenceStatus, const char*> cases[] = {
        {PresenceStatus::online, "status-online"},
        {PresenceStatus::away, "status-away"},
        {PresenceStatus::notAvailable, "status-not-available"},
        {PresenceStatus::occupied, "status-occupied"},
        {PresenceStatus::doNotDisturb, "status-do-not-disturb"},
        {PresenceStatus::freeForChat, "status-free-for-chat"},
        {PresenceStatus::invisible, "status-invisible"},
        {PresenceStatus::offline, "status-offline"},
    };
    for (const auto& [status, name] : cases) {
        EXPECT_EQ(ClassicTheme::presenceImageName(status, false), QString::fromLatin1(name));
        // The legacy name is the ordinary one with a prefix: status-away becomes zav-status-away.
        EXPECT_EQ(ClassicTheme::presenceImageName(status, true), QStringLiteral("zav-") + QString::fromLatin1(name));
    }
    // A value outside the enumeration reads as offline.
    EXPECT_EQ(ClassicTheme::presenceImageName(static_cast<PresenceStatus>(99), false), QStringLiteral("status-offline"));
}

TEST(ClassicThemeTextField, KeepsTheBorderOfTheAppearanceItWasStyledInButFollowsWithItsBackground)
{
    QLineEdit field;
    field.resize(120, 22);
    {
        ScopedAppearance dark(Appearance::dark);
        // The field is styled once, in dark, and not again below. The border colour is fixed by
        // this call, while the background is resolved again when the field is drawn.
        ClassicTheme::styleTextField(&field);
        const QImage image = test::rendered(field);
        // In a field of 120 by 22, x = 0 and y = 0 lie on the border. The point (110, 11) is well
        // inside an empty field, so it shows plain background.
        EXPECT_TRUE(sameColor(test::pixelAt(image, 0, 10), grey(23)));
        EXPECT_TRUE(sameColor(test::pixelAt(image, 60, 0), grey(23)));
        EXPECT_TRUE(sameColor(test::pixelAt(image, 110, 11), grey(30)));
    }
    ScopedAppearance light(Appearance::light);
    const QImage image = test::rendered(field);
    // Grey 23 is the dark border; the light one would be (110, 110, 95).
    EXPECT_TRUE(sameColor(test::pixelAt(image, 0, 10), grey(23)));
    EXPECT_TRUE(sameColor(test::pixelAt(image, 119, 21), grey(23)));
    EXPECT_TRUE(sameColor(test::pixelAt(image, 110, 11), grey(255)));
    EXPECT_FALSE(field.hasFrame());
}

// A colour drawn over an opaque one.
QColor over(const QColor& top, const QColor& bottom)
{
    // Weights each channel by the top colour's alpha: black at alpha 0.2 over 255 gives 0 * 0.2 +
    // 255 * 0.8 = 204. The bottom colour's own alpha is not looked at.
    const auto channel = [&](int a, int b) { return qRound(a * top.alphaF() + b * (1 - top.alphaF())); };
    return QColor(channel(top.red(), bottom.red()), channel(top.green(), bottom.green()),
                  channel(top.blue(), bottom.blue()));
}

// The largest difference in a single channel, alpha ignored: (10, 20, 30) and (12, 25, 30) are 5
// apart.
int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(ClassicThemeTextField, ADisabledFieldAndItsTextTakeTheDisabledColours)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        ScopedAppearance pinned(appearance);
        QLineEdit field(QStringLiteral("ann@example.org"));
        field.setFont(ClassicTheme::font());
        field.resize(160, 24);
        ClassicTheme::styleTextField(&field);
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(appearance == Appearance::dark ? "dark" : "light") +
                         (enabled ? " enabled" : " disabled"));
            // Switches the state after styling and does not style again, so the one call has to
            // provide for both states.
            field.setEnabled(enabled);
            const QColor background = enabled ? SystemColors::textBackground().resolved(appearance)
                                              : ClassicTheme::panelColor().resolved(appearance);
            // Text colours may be translucent, while the rendered pixels hold the blended result.
            // The expected ink is therefore flattened over the background first.
            const QColor ink = over(enabled ? SystemColors::label().resolved(appearance)
                                            : SystemColors::disabledControlText().resolved(appearance),
                                    background);
            const QImage image = test::rendered(field);
            EXPECT_TRUE(sameColor(test::pixelAt(image, 150, 12), background));
            // The strongest ink of the text: as strong as the text colour, and no stronger.
            int strongest = 0;
            // Stays two pixels clear of the edges, since the border colour could otherwise pass
            // for the strongest ink.
            for (int y = 2; y < 22; ++y) {
                for (int x = 2; x < 100; ++x)
                    strongest = std::max(strongest, distance(test::pixelAt(image, x, y), background));
            }
            // Smoothed glyph edges are blends of ink and background, so the strongest pixel stands
            // for the text colour. The tolerance works in both directions: text left in a clearly
            // stronger enabled colour fails as surely as text that is too faint.
            EXPECT_NEAR(strongest, distance(ink, background), 12);
        }
    }
}

} // namespace
} // namespace zav
