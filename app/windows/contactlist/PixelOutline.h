#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace zav {

// The one-pixel outline just inside rect: what stroking rect inset by half a pixel draws,
// filled edge by edge so that it lands on whole pixels with the exact colour.
inline void drawPixelOutline(QPainter& painter, const QRectF& rect, const QColor& color)
{
    if (rect.width() < 1 || rect.height() < 1)
        return;
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), color);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), color);
    painter.fillRect(QRectF(rect.left(), rect.top(), 1, rect.height()), color);
    painter.fillRect(QRectF(rect.right() - 1, rect.top(), 1, rect.height()), color);
}

} // namespace zav
