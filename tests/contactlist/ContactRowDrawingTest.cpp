/*
 * Draws the rows into images and checks single pixels: presence tints, selection fills, the icon's
 * place, the disclosure box and the header's rule. The fixture applies the default preferences and
 * renders the mock account, picture() grabs the list, and rowTop() turns a row's description into
 * its y coordinate. That works only while the list is scrolled to the top. An image is a snapshot,
 * so a change of state, selection or appearance needs a new picture().
 */
#include "app/windows/contactlist/ContactListColors.h"
#include "app/windows/contactlist/GroupDisclosureButton.h"
#include "platform/graphics/SystemColors.h"
#include "tests/contactlist/ContactListWindowFixture.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace zav::test {
namespace {

constexpr int rowHeight = 22;

class ContactRowDrawing : public ContactListWindowFixture {
protected:
    ContactRowDrawing()
    {
        controller->apply(MacPreferences::defaults());
        controller->render(mockState());
    }

    QImage picture() const
    {
        // The list lays its rows out lazily, from the event loop.
        table().doItemsLayout();
        // RGB32 has no alpha, so the pixels read from it are opaque and can be compared exactly.
        return table().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Friends is row 1, for example, so it starts at 22, and the contact 100010 below it at 44.
    int rowTop(const QString& row) const { return int(shownRows().indexOf(row)) * rowHeight; }
    // The last column of a row: right of the name, so only the row's fill shows there.
    QColor fillOf(const QImage& image, const QString& row) const
    {
        return image.pixelColor(image.width() - 1, rowTop(row) + rowHeight / 2);
    }
};

// QColor's comparison includes the alpha and the colour model, so an expected colour is reduced to
// opaque RGB before it is compared with a pixel.
QColor rgb(const QColor& color)
{
    return QColor(color.red(), color.green(), color.blue());
}

TEST_F(ContactRowDrawing, ContactRowsAreTintedByPresenceAndFilledDeeperWhenSelected)
{
    const QImage plain = picture();
    // The 120 pixel window less 6 on each side and the frame's 2 pixel borders. The full width
    // also shows that no scroll bar takes room.
    ASSERT_EQ(plain.width(), 104);
    EXPECT_EQ(fillOf(plain, "100009"), QColor(235, 246, 232)) << "online";
    EXPECT_EQ(fillOf(plain, "100010"), QColor(250, 245, 218)) << "away";
    EXPECT_EQ(fillOf(plain, "100011"), QColor(247, 232, 228)) << "do not disturb";
    EXPECT_EQ(fillOf(plain, "100012"), QColor(232, 232, 228)) << "offline";
    EXPECT_EQ(fillOf(plain, "# Friends"), rgb(ClassicTheme::listBackgroundColor()));

    select("100010");
    EXPECT_EQ(fillOf(picture(), "100010"), QColor(238, 218, 155));
}

TEST_F(ContactRowDrawing, InTheDarkAppearanceEveryPresenceSharesTheListColours)
{
    setAppearanceOverride(Appearance::dark);
    const QImage image = picture();
    // The online colour serves as the reference for all four rows, since the dark tint no longer
    // depends on presence.
    const QColor dark = rgb(ContactListColors::rowBackground(PresenceStatus::online).dark());
    for (const char* row : {"100009", "100010", "100011", "100012"})
        EXPECT_EQ(fillOf(image, row), dark) << row;
    select("100012");
    EXPECT_EQ(fillOf(picture(), "100012"), rgb(ContactListColors::selectionFill(PresenceStatus::online).dark()));
}

TEST_F(ContactRowDrawing, APresenceIconSitsSixPixelsInAndTheUnreadMarkCoversIt)
{
    const int top = rowTop("100010");
    const QImage before = picture();
    const QColor fill(250, 245, 218);
    bool drawnInside = false;
    // The icon is 16 by 16 and centred in the 22 pixel row, which leaves (22 - 16) / 2 = 3 above
    // it: rows 3 to 18, columns 6 to 21.
    for (int y = top + 3; y < top + 19; ++y) {
        for (int x = 6; x < 22; ++x)
            drawnInside |= before.pixelColor(x, y) != fill;
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(before.pixelColor(x, y), fill) << x << "," << y;
        EXPECT_EQ(before.pixelColor(23, y), fill) << 23 << "," << y;
    }
    EXPECT_TRUE(drawnInside);

    ApplicationState state = mockState();
    // An unread count does not change the order, so both pictures can be compared at the same
    // place.
    state.contacts[1].unreadCount = 3;
    controller->render(state);
    const QImage after = picture();
    EXPECT_NE(after.copy(6, top + 3, 16, 16), before.copy(6, top + 3, 16, 16));
    EXPECT_EQ(after.copy(0, top, 6, rowHeight), before.copy(0, top, 6, rowHeight));
}

TEST_F(ContactRowDrawing, AHeaderShowsABoxWithMinusOrPlusAndASelectionOutline)
{
    const QColor grey(109, 109, 109);
    const int top = rowTop("# Friends");
    QImage image = picture();
    // The box's sides at columns 3 and 10, rows 7 to 14 of the row; the minus on row 11.
    for (int y = top + 7; y <= top + 14; ++y) {
        EXPECT_EQ(image.pixelColor(3, y), grey) << y;
        EXPECT_EQ(image.pixelColor(10, y), grey) << y;
    }
    for (int x = 5; x <= 8; ++x)
        EXPECT_EQ(image.pixelColor(x, top + 11), grey) << x;
    // Column 7 belongs to the upright bar of the plus, which is missing while the group is open.
    EXPECT_NE(image.pixelColor(7, top + 9), grey) << "no plus bar while expanded";

    controller->setGroup(QStringLiteral("Friends"), false);
    // setGroup() leaves the header selected, and its outline would be in the picture.
    table().selectRow(-1);
    image = picture();
    for (int y = top + 9; y <= top + 12; ++y)
        EXPECT_EQ(image.pixelColor(7, y), grey) << y;

    select("# Friends");
    image = picture();
    // The focus colour is translucent: it shows over the list colour.
    const QColor ring = SystemColors::focusRing();
    const QColor under = ClassicTheme::listBackgroundColor();
    // Ordinary alpha blending for one channel: at half opacity, 200 over 100 gives 150.
    auto over = [&](int ringPart, int underPart) {
        return int(std::lround(ring.alphaF() * ringPart + (1 - ring.alphaF()) * underPart));
    };
    const QColor outline(over(ring.red(), under.red()), over(ring.green(), under.green()),
                         over(ring.blue(), under.blue()));
    // One point on each side: top, bottom, left and right.
    for (const QPoint& edge : {QPoint(50, top), QPoint(50, top + rowHeight - 1), QPoint(0, top + 2),
                               QPoint(image.width() - 1, top + 2)}) {
        const QColor drawn = image.pixelColor(edge);
        // The three channels together may be off by 3, which leaves room for rounding in the
        // blend.
        EXPECT_LE(std::abs(drawn.red() - outline.red()) + std::abs(drawn.green() - outline.green()) +
                      std::abs(drawn.blue() - outline.blue()),
                  3)
            << edge.x() << "," << edge.y();
    }
    // The outline is one pixel wide and the inside keeps the list colour; a header is not filled
    // when selected.
    EXPECT_EQ(image.pixelColor(50, top + 1), rgb(under));
}

TEST_F(ContactRowDrawing, NarrowHeadersDropTextBeforeTheyOverlap)
{
    struct Case {
        qreal width;
        int probeX; // between the title's start and the count
        bool rule;
    };
    // At 40 pixels the texts leave no room for a rule, while at 300 column 150 lies well inside
    // it.
    for (const Case& c : {Case{40, 14, false}, Case{300, 150, true}}) {
        QImage image(int(c.width), rowHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        GroupDisclosureButton(QStringLiteral("Friends"), QStringLiteral("[3/4]"), true)
            .draw(painter, QRectF(0, 0, c.width, rowHeight));
        painter.end();
        // The rule runs along the middle row between the title and the count.
        const bool ruleDrawn = image.pixelColor(c.probeX, 11) == QColor(109, 109, 109);
        EXPECT_EQ(ruleDrawn, c.rule) << c.width;
    }
}

} // namespace
} // namespace zav::test
