/*
 * Checks the rectangles ContactCellLayout::make gives for a contact row, one case per mix of cell
 * width, name width and badges. The name field gives up width for the badges, and the badges are
 * then placed from the end of the visible name. badgeReserve is checked apart, as its results
 * explain the name widths in the cases.
 */
#include "app/windows/contactlist/ContactCellLayout.h"

#include <gtest/gtest.h>

namespace zav::test {
namespace {

TEST(ContactCellLayout, BadgesReserveRoomAtTheRightAndFollowTheNameText)
{
    struct Case {
        const char* what;
        qreal cellWidth;
        qreal nameText;
        bool birthday;
        bool mobile;
        QRectF name;
        QRectF birthdayBadge;
        QRectF mobileBadge;
    };
    // With both badges in 200 pixels the name gets 200 - 28 - 3 - 23 = 146. The first badge stands
    // 2 pixels after the shorter of text and field: 28 + 50 + 2 = 80, or 28 + 66 + 2 = 96 for the
    // long name.
    const Case cases[] = {
        {"no badge", 200, 50, false, false, {28, 2, 169, 18}, {}, {}},
        {"birthday only", 200, 50, true, false, {28, 2, 157, 18}, {80, 3.5, 10, 15}, {}},
        {"mobile only", 200, 50, false, true, {28, 2, 157, 18}, {}, {80, 3.5, 10, 15}},
        {"both, mobile 11 to the right", 200, 50, true, true, {28, 2, 146, 18}, {80, 3.5, 10, 15},
         {91, 3.5, 10, 15}},
        {"long name: badges after the truncated field", 120, 500, true, true, {28, 2, 66, 18}, {96, 3.5, 10, 15},
         {107, 3.5, 10, 15}},
        {"too narrow: the name keeps one pixel", 20, 50, true, true, {28, 2, 1, 18}, {31, 3.5, 10, 15},
         {42, 3.5, 10, 15}},
    };
    for (const Case& c : cases) {
        const ContactCellLayout layout = ContactCellLayout::make(c.cellWidth, c.nameText, c.birthday, c.mobile);
        EXPECT_EQ(layout.presenceIcon, QRectF(6, 3, 16, 16)) << c.what;
        EXPECT_EQ(layout.name, c.name) << c.what;
        EXPECT_EQ(layout.birthdayBadge, c.birthdayBadge) << c.what;
        EXPECT_EQ(layout.mobileBadge, c.mobileBadge) << c.what;
    }
    EXPECT_EQ(ContactCellLayout::badgeReserve(0), 0);
    EXPECT_EQ(ContactCellLayout::badgeReserve(1), 12);
    EXPECT_EQ(ContactCellLayout::badgeReserve(2), 23);
}

} // namespace
} // namespace zav::test
