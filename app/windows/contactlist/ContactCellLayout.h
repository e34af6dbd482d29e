#pragma once

#include <QRectF>

namespace zav {

// Where the parts of a contact row go, in the row's own top-left coordinates. A row is 22
// high: the presence icon (and the unread mark over it) at the left, the name after it,
// the birthday and mobile badges right after the name's text.
struct ContactCellLayout {
    static constexpr qreal rowHeight = 22;

    QRectF presenceIcon;
    QRectF name;
    QRectF birthdayBadge; // empty when the contact has no birthday today
    QRectF mobileBadge;   // empty when the contact is not on a phone

    // The width kept free at the right for k badges: none, else (k - 1) + 10k + 2.
    static qreal badgeReserve(int badgeCount);

    // nameTextWidth is the width the name needs (its intrinsic width, padding included).
    static ContactCellLayout make(qreal cellWidth, qreal nameTextWidth, bool birthdayToday, bool mobileOnline);
};

} // namespace zav
