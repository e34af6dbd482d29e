/*
 * Converts layout frames measured from the bottom-left into widget rectangles, and grows
 * rectangles to whole-number edges.
 */
#include "platform/graphics/FrameGeometry.h"

#include <cmath>

namespace zav {

QRect frameFromBottomLeft(const QRectF& frame, int parentHeight)
{
    // In a parent 100 high, a frame at y 10 with height 20 lands at 100 - 10 - 20 = 70.
    const QRectF converted = BottomLeftSpace(parentHeight).rect(frame);
    return QRect(qRound(converted.x()), qRound(converted.y()), qRound(converted.width()),
                 qRound(converted.height()));
}

QRectF integralRect(const QRectF& rect)
{
    if (rect.isEmpty())
        return {};
    // Edges at 0.5 and 2.2 become 0 and 3.
    const qreal left = std::floor(rect.left());
    const qreal top = std::floor(rect.top());
    const qreal right = std::ceil(rect.right());
    const qreal bottom = std::ceil(rect.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace zav
