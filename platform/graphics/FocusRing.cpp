#include "platform/graphics/FocusRing.h"

#include "platform/graphics/SystemColors.h"

#include <QPainter>
#include <QPen>

namespace zav {

void drawFocusRing(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A 3-pixel band whose inner edge touches rect: the ring surrounds the shape and never
    // covers it.
    QPen pen(SystemColors::focusRing().resolved(), 3.0);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(-1.5, -1.5, 1.5, 1.5), 2.0, 2.0);
    painter.restore();
}

} // namespace zav
