/*
 * Computes the rectangles of a contact row from its width, its name's text width and the badges to
 * show. The name's width is settled first, because the badges follow the visible end of the name.
 */
#include "app/windows/contactlist/ContactCellLayout.h"

#include <algorithm>

namespace zav {

namespace {

constexpr qreal iconX = 6;
constexpr qreal iconY = 3;
constexpr qreal iconSize = 16;
constexpr qreal nameX = 28;
constexpr qreal nameY = 2;
constexpr qreal nameHeight = 18;
constexpr qreal nameRightMargin = 31;
constexpr qreal badgeY = 3.5;
constexpr qreal badgeWidth = 10;
constexpr qreal badgeHeight = 15;
constexpr qreal badgeAdvance = 11;
constexpr qreal badgeGap = 2;

} // namespace

qreal ContactCellLayout::badgeReserve(int badgeCount)
{
    if (badgeCount == 0)
        return 0;
    // Two badges reserve 1 + 20 + 2 = 23.
    return (badgeCount - 1) + badgeWidth * badgeCount + badgeGap;
}

ContactCellLayout ContactCellLayout::make(qreal cellWidth, qreal nameTextWidth, bool birthdayToday,
                                          bool mobileOnline)
{
    // The frames are measured from the row's bottom edge; turn each over once.
    auto fromBottom = [](qreal x, qreal y, qreal width, qreal height) {
        return QRectF(x, rowHeight - y - height, width, height);
    };
    ContactCellLayout layout;
    layout.presenceIcon = fromBottom(iconX, iconY, iconSize, iconSize);
    const int badges = int(birthdayToday) + int(mobileOnline);
    // For a 200 wide cell with both badges this is 200 - 31 - 23 = 146; very narrow cells still
    // get 1.
    const qreal nameWidth = std::max<qreal>(1, cellWidth - nameRightMargin - badgeReserve(badges));
    layout.name = fromBottom(nameX, nameY, nameWidth, nameHeight);
    // A name needing 80 puts the badges at 110 and 121; one needing 300 is cut to 146, so they sit
    // at 176 and 187.
    qreal x = nameX + std::min(nameWidth, nameTextWidth) + badgeGap;
    if (birthdayToday) {
        layout.birthdayBadge = fromBottom(x, badgeY, badgeWidth, badgeHeight);
        x += badgeAdvance;
    }
    if (mobileOnline)
        layout.mobileBadge = fromBottom(x, badgeY, badgeWidth, badgeHeight);
    return layout;
}

} // namespace zav
