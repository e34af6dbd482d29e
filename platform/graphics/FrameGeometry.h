#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace zav {

// Layouts are written with the origin at the bottom-left corner and y growing upwards;
// widgets place children from the top-left. A frame is converted once, here.
QRect frameFromBottomLeft(const QRectF& frame, int parentHeight);

// The smallest rectangle with whole-number edges that contains rect.
QRectF integralRect(const QRectF& rect);

// Drawing coordinates of a view whose geometry is described with y growing upwards from its
// bottom edge, mapped into the widget's top-left space of the given height.
class BottomLeftSpace {
public:
    explicit BottomLeftSpace(qreal height)
        : m_height(height)
    {
    }

    QPointF point(qreal x, qreal y) const { return {x, m_height - y}; }
    QRectF rect(const QRectF& r) const { return {r.x(), m_height - r.y() - r.height(), r.width(), r.height()}; }
    QRectF rect(qreal x, qreal y, qreal width, qreal height) const { return rect(QRectF(x, y, width, height)); }

private:
    qreal m_height;
};

} // namespace zav
