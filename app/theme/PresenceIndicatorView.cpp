/*
 * Paints a presence status, deciding at each paint between an icon, a drawn mark and a question
 * mark. paintEvent passes the widget's rectangle and stored status to paintIndicator, which asks
 * ClassicTheme for the current skin and the matching image, so a change of skin shows at the next
 * repaint. The drawing functions are static and work on the caller's painter; both fallbacks save
 * its state and restore it afterwards.
 */
#include "app/theme/PresenceIndicatorView.h"

#include "app/theme/ClassicPainting.h"
#include "app/theme/ClassicTheme.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/FrameGeometry.h"
#include "platform/graphics/SystemColors.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zav {

PresenceIndicatorView::PresenceIndicatorView(QWidget* parent)
    : QWidget(parent)
{
}

QColor PresenceIndicatorView::petalColor(PresenceStatus status)
{
    switch (status) {
    case PresenceStatus::offline: return QColor(218, 24, 32);
    case PresenceStatus::online: return QColor(0, 145, 30);
    case PresenceStatus::away: return QColor(36, 145, 49);
    case PresenceStatus::notAvailable: return QColor(72, 125, 53);
    case PresenceStatus::occupied: return QColor(174, 56, 37);
    case PresenceStatus::doNotDisturb: return QColor(154, 27, 37);
    case PresenceStatus::freeForChat: return QColor(0, 151, 96);
    case PresenceStatus::invisible: return QColor(91, 61, 137);
    }
    // Reached only by a value outside the enumerators above, which gets the colour of offline.
    // Having no default label lets the compiler warn when a new status is given no colour.
    return QColor(218, 24, 32);
}

QColor PresenceIndicatorView::centerColor(PresenceStatus status)
{
    switch (status) {
    case PresenceStatus::offline: return QColor(246, 207, 48);
    case PresenceStatus::online: return QColor(246, 207, 48);
    case PresenceStatus::away: return QColor(245, 178, 36);
    case PresenceStatus::notAvailable: return QColor(211, 110, 38);
    case PresenceStatus::occupied: return QColor(246, 199, 54);
    case PresenceStatus::doNotDisturb: return QColor(101, 21, 28);
    case PresenceStatus::freeForChat: return QColor(250, 218, 60);
    case PresenceStatus::invisible: return QColor(204, 192, 222);
    }
    return QColor(246, 207, 48);
}

void PresenceIndicatorView::drawPresenceMark(QPainter& painter, const QRectF& bounds, PresenceStatus status)
{
    // In bounds of 16 by 16 this leaves 14, so m is 14, a petal is 5.32 across, its centre lies
    // 3.5 from the middle, and the centre disc is 4.76 across. The petals reach 3.5 + 2.66 = 6.16
    // from the middle, or 6.66 with half the pen, which stays within the 7 available.
    const QRectF r = bounds.adjusted(1, 1, -1, -1);
    // Both sides of the bounds must exceed 6: a 6 by 6 square leaves exactly 4 and draws nothing.
    if (r.width() <= 4 || r.height() <= 4)
        return;
    const QPointF c = r.center();
    const qreal m = std::min(r.width(), r.height());
    const qreal petal = 0.38 * m;
    const qreal distance = 0.25 * m;
    const qreal centre = 0.34 * m;

    painter.save();
    painter.setPen(QPen(QColor(0, 0, 0, qRound(0.72 * 255)), 1.0));
    painter.setBrush(petalColor(status));
    for (int k = 0; k < 8; ++k) {
        // Angles grow from +x towards up on screen (widget y points down).
        const qreal angle = k * std::numbers::pi / 4.0;
        const QPointF petalCentre(c.x() + distance * std::cos(angle), c.y() - distance * std::sin(angle));
        // petal is a diameter and drawEllipse takes radii, hence the halves. The first petal lies
        // to the right of the middle and the third, at a quarter turn, straight above it.
        painter.drawEllipse(petalCentre, petal / 2, petal / 2);
    }
    // The disc is drawn last because it has to cover the inner ends of the petals, which overlap
    // around the middle.
    painter.setBrush(centerColor(status));
    painter.drawEllipse(c, centre / 2, centre / 2);
    painter.restore();
}

void PresenceIndicatorView::paintIndicator(QPainter& painter, const QRectF& bounds, PresenceStatus status)
{
    const bool legacySkin = ClassicTheme::currentSkin() == MacVisualSkin::oldStyleLegacy;
    const QPixmap icon = ClassicTheme::image(ClassicTheme::presenceImageName(status, legacySkin));
    if (!icon.isNull()) {
        // Fills the height; an icon narrower than 16 keeps its proportion of the width.
        const qreal width = std::min<qreal>(icon.width(), 16) * bounds.width() / 16.0;
        // In bounds 32 wide, an icon of 15 pixels is drawn 30 wide, while one of 48 counts as 16
        // and fills the 32.
        painting::drawPixmapUnsmoothed(painter, integralRect(QRectF(bounds.x(), bounds.y(), width, bounds.height())),
                                       icon);
        return;
    }
    // The drawn mark belongs to the other skin; the legacy skin goes on to the question mark
    // instead.
    if (!legacySkin) {
        drawPresenceMark(painter, bounds, status);
        return;
    }
    painter.save();
    painter.setFont(Fonts::system(12));
    painter.setPen(SystemColors::secondaryLabel().resolved());
    painter.drawText(bounds, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("?"));
    painter.restore();
}

void PresenceIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painting::prepare(painter);
    paintIndicator(painter, rect(), m_status);
}

} // namespace zav

#include "moc_PresenceIndicatorView.cpp"
