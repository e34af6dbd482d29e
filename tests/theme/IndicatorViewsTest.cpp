/*
 * Renders the presence and unread-message indicators into images and checks chosen pixels, or the
 * whole image, against the expected colours and geometry. Two inputs steer what a view paints: the
 * current skin, held by SkinGuard, and the resources folder, replaced through UsingResources. Both
 * are set before the view is rendered. Without usable icons the presence view draws a petal mark
 * in the ordinary skin and a question mark in the legacy one, while the unread view draws its
 * envelope.
 */
#include "app/theme/ClassicTheme.h"
#include "app/theme/PresenceIndicatorView.h"
#include "app/theme/UnreadMessageIndicatorView.h"
#include "tests/theme/ThemeResourcesFixture.h"
#include "tests/theme/ThemeTestSupport.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

using test::pixelAt;
using test::rendered;
using test::sameColor;
using test::SkinGuard;

// Looks at alpha alone and stops at the first pixel with any paint. An image without pixels counts
// as transparent.
bool allTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

TEST(PresenceIndicatorView, WithoutAnIconTheOrdinarySkinDrawsEightPetalsAboutACentre)
{
    SkinGuard skin(MacVisualSkin::murvale);
    // With no resources folder there is no icon to show, which brings out the drawn mark.
    test::UsingResources none(std::nullopt);
    PresenceIndicatorView view;
    view.setStatus(PresenceStatus::away);
    view.resize(16, 16);
    const QImage image = rendered(view);
    // Centre circle of diameter 4.76 at (8, 8); the last petal drawn (k = 7) lies at
    // distance 3.5 towards the lower right on screen, diameter 5.32.
    EXPECT_TRUE(sameColor(pixelAt(image, 7, 7), QColor(245, 178, 36)));
    EXPECT_TRUE(sameColor(pixelAt(image, 8, 8), QColor(245, 178, 36)));
    // The last petal's centre is 3.5 * 0.707 = 2.47 right of and below (8, 8), at about (10.47,
    // 10.47). The middle of pixel (11, 11) is 1.45 from there, inside the radius of 2.66, and 4.95
    // from (8, 8), outside the centre circle. Neighbouring petals overlap, so the last one drawn
    // is the one to sample: no later petal covers it.
    EXPECT_TRUE(sameColor(pixelAt(image, 11, 11), QColor(36, 145, 49), 3));
    // The petals end about 6.2 from the centre: the corners stay empty.
    EXPECT_EQ(pixelAt(image, 0, 0).alpha(), 0);
    // The reach is 3.5 + 2.66 = 6.16, while the middle of a corner pixel is about 10.6 from (8,
    // 8).
    EXPECT_EQ(pixelAt(image, 15, 15).alpha(), 0);
    // The outline is black at alpha 0.72 over the petal: darker than the petal itself.
    const QColor rim = pixelAt(image, 8, 1);
    // The top petal ends at y = 8 - 6.16 = 1.84, so row 1 is partly covered at most by its fill.
    // The check asks for some paint here, not for an exact colour.
    EXPECT_GT(rim.alpha(), 0);
}

TEST(PresenceIndicatorView, EveryPresenceHasItsOwnPetalAndCentreColours)
{
    SkinGuard skin(MacVisualSkin::murvale);
    test::UsingResources none(std::nullopt);
    const std::tuple<PresenceStatus, QColor, QColor> cases[] = {
        {PresenceStatus::offline, QColor(218, 24, 32), QColor(246, 207, 48)},
        {PresenceStatus::online, QColor(0, 145, 30), QColor(246, 207, 48)},
        {PresenceStatus::away, QColor(36, 145, 49), QColor(245, 178, 36)},
        {PresenceStatus::notAvailable, QColor(72, 125, 53), QColor(211, 110, 38)},
        {PresenceStatus::occupied, QColor(174, 56, 37), QColor(246, 199, 54)},
        {PresenceStatus::doNotDisturb, QColor(154, 27, 37), QColor(101, 21, 28)},
        {PresenceStatus::freeForChat, QColor(0, 151, 96), QColor(250, 218, 60)},
        {PresenceStatus::invisible, QColor(91, 61, 137), QColor(204, 192, 222)},
    };
    PresenceIndicatorView view;
    // One view serves all the cases, so each setStatus must change what the next rendering shows.
    view.resize(16, 16);
    for (const auto& [status, petal, centre] : cases) {
        view.setStatus(status);
        QImage images[2];
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            test::ScopedAppearance pinned(appearance);
            // The comparison serves as the index: light goes to 0, dark to 1. The two images must
            // be identical, because the mark does not follow the appearance.
            images[appearance == Appearance::dark] = rendered(view);
        }
        EXPECT_EQ(images[0], images[1]) << rawValue(status);
        EXPECT_TRUE(sameColor(pixelAt(images[0], 8, 8), centre)) << rawValue(status);
        EXPECT_TRUE(sameColor(pixelAt(images[0], 11, 11), petal, 3)) << rawValue(status);
    }
}

TEST(PresenceIndicatorView, TooSmallForAMarkItDrawsNothing)
{
    SkinGuard skin(MacVisualSkin::murvale);
    test::UsingResources none(std::nullopt);
    // The smaller side decides: a side of 6 is too little even when the other is 16, while 7 by 7
    // below already gets a mark.
    for (const QSize size : {QSize(6, 16), QSize(16, 6), QSize(6, 6)}) {
        PresenceIndicatorView view;
        view.resize(size);
        EXPECT_TRUE(allTransparent(rendered(view))) << size.width() << "x" << size.height();
    }
    PresenceIndicatorView justLargeEnough;
    justLargeEnough.resize(7, 7);
    EXPECT_FALSE(allTransparent(rendered(justLargeEnough)));
}

TEST(PresenceIndicatorView, ALegacyIconFillsTheHeightAndKeepsItsNarrowerProportion)
{
    SkinGuard skin(MacVisualSkin::oldStyleLegacy);
    const QImage icon = ClassicTheme::image(QStringLiteral("zav-status-free-for-chat")).toImage();
    // The drawn widths below rest on this size: at 16 high the icon is 15 wide, at 32 high it is
    // 30.
    ASSERT_EQ(icon.size(), QSize(15, 16));
    struct Case {
        int side;
        int drawnWidth;
    };
    for (const Case c : {Case{16, 15}, Case{32, 30}}) {
        PresenceIndicatorView view;
        view.setStatus(PresenceStatus::freeForChat);
        view.resize(c.side, c.side);
        const QImage image = rendered(view);
        // At side 32 the scale is 2, so the sample is taken at (29, 16), which maps back to column
        // 14, row 8 of the icon.
        const int scale = c.side / 16;
        // The right-most column of the icon lands in the last drawn column; beyond it, nothing.
        EXPECT_TRUE(sameColor(pixelAt(image, c.drawnWidth - 1, 8 * scale), icon.pixelColor(14, 8))) << c.side;
        // The icon is not stretched to the square: the columns left over, 15 at side 16 and 30 to
        // 31 at side 32, stay empty.
        for (int x = c.drawnWidth; x < c.side; ++x)
            for (int y = 0; y < c.side; ++y)
                EXPECT_EQ(pixelAt(image, x, y).alpha(), 0) << x << "," << y;
    }
}

TEST(PresenceIndicatorView, TheLegacySkinWithoutItsIconsShowsAQuestionMarkNeverTheMark)
{
    SkinGuard skin(MacVisualSkin::oldStyleLegacy);
    test::ResourcesCopy resources;
    // The statuses shown below are not the one whose file is damaged. One bad file empties the
    // whole status set, so they lose their icons too. The damage comes before the folder is put to
    // use, because an icon set keeps its first verdict.
    resources.flipByte(resources.iconFile(QStringLiteral("away.gif")));
    test::UsingResources damaged(resources.path());
    PresenceIndicatorView view;
    view.resize(16, 16);
    for (const PresenceStatus status : {PresenceStatus::online, PresenceStatus::offline, PresenceStatus::invisible}) {
        view.setStatus(status);
        const QImage image = rendered(view);
        // Needed beside the grey check, which an entirely empty image would pass.
        EXPECT_FALSE(allTransparent(image));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The drawn mark would fail here: the online petal, for one, is (0, 145, 30).
                const QColor c = image.pixelColor(x, y);
                // Only grey ink: the secondary label colour.
                EXPECT_EQ(c.red(), c.green()) << x << "," << y;
                EXPECT_EQ(c.green(), c.blue()) << x << "," << y;
            }
    }
}

TEST(PresenceIndicatorView, TheOrdinarySkinUsesTheProgramsIcon)
{
    SkinGuard skin(MacVisualSkin::murvale);
    const QImage icon = ClassicTheme::image(QStringLiteral("status-occupied")).toImage();
    PresenceIndicatorView view;
    view.setStatus(PresenceStatus::occupied);
    view.resize(16, 16);
    // View and icon have the same size, so the icon must arrive unscaled and pixel for pixel.
    // QImage equality also compares formats, hence the conversion.
    EXPECT_EQ(rendered(view), icon.convertToFormat(QImage::Format_ARGB32));
}

TEST(UnreadMessageIndicatorView, TheOrdinarySkinDrawsTheEnvelopeAboveAQuarterHeightGap)
{
    SkinGuard skin(MacVisualSkin::murvale);
    const QColor yellow(255, 235, 0);
    {
        // 16 high: the envelope (0, 4, W, 9) from the bottom, i.e. rows 3 to 12 from the top;
        // its flap meets at (W / 2, 8.5) from the bottom.
        UnreadMessageIndicatorView view;
        view.resize(16, 16);
        const QImage image = rendered(view);
        EXPECT_TRUE(sameColor(pixelAt(image, 2, 10), yellow));
        EXPECT_TRUE(sameColor(pixelAt(image, 13, 10), yellow));
        // Above and below the envelope the view stays empty across its full width.
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(pixelAt(image, x, 1).alpha(), 0) << x;
            EXPECT_EQ(pixelAt(image, x, 14).alpha(), 0) << x;
        }
        // The body spans y = 3 to y = 12, so rows 2 and 12 lie just outside it. The paint there
        // comes from the part of the outline that falls beyond the edge.
        EXPECT_GT(pixelAt(image, 2, 2).alpha(), 0);
        EXPECT_GT(pixelAt(image, 2, 12).alpha(), 0);
        // The V's point: dark at (8, 7.5), yellow below it.
        EXPECT_LT(pixelAt(image, 7, 7).red(), 200);
        // Two and a half rows below the flap's point, the yellow body shows again.
        EXPECT_TRUE(sameColor(pixelAt(image, 7, 10), yellow));
    }
    {
        // 8 high: (0, 2, W, 6), rows 0 to 6 from the top.
        UnreadMessageIndicatorView view;
        view.resize(12, 8);
        const QImage image = rendered(view);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(pixelAt(image, x, 7).alpha(), 0) << x;
        // The gap is 8 / 4 = 2, which puts the lower edge at y = 6. Row 6 gets the outer part of
        // the outline and row 7 nothing.
        EXPECT_GT(pixelAt(image, 5, 6).alpha(), 0);
        EXPECT_TRUE(sameColor(pixelAt(image, 1, 4), yellow));
    }
}

TEST(UnreadMessageIndicatorView, TheLegacySkinShowsTheMessageIconEvenFromTheStandAloneFile)
{
    SkinGuard skin(MacVisualSkin::oldStyleLegacy);
    test::ResourcesCopy resources;
    // Read before the file is removed below, to keep the expected picture.
    const QImage icon(resources.iconFile(QStringLiteral("zav_action_message.png")));
    // The action set fails; a valid message.png in the resources folder still gives the icon.
    resources.copy(resources.iconFile(QStringLiteral("zav_action_message.png")),
                   resources.path() + QStringLiteral("/message.png"));
    resources.flipByte(resources.iconFile(QStringLiteral("zav_action_info.png")));
    // Leaves nothing to find in the icon folder, so the search has to go on to message.png in the
    // resources folder.
    resources.remove(resources.iconFile(QStringLiteral("zav_action_message.png")));
    test::UsingResources using_(resources.path());

    UnreadMessageIndicatorView view;
    view.resize(16, 16);
    EXPECT_EQ(rendered(view), icon.convertToFormat(QImage::Format_ARGB32));

    // With no icon at all, the drawn envelope.
    test::UsingResources none(std::nullopt);
    // The same view is drawn again, so the icon must be looked up anew on painting and not kept
    // from the first rendering.
    EXPECT_TRUE(sameColor(pixelAt(rendered(view), 2, 10), QColor(255, 235, 0)));
}

} // namespace
} // namespace zav
