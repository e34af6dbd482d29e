/*
 * Supplies the drawing primitives shared by the classic views. A view runs prepare on its new
 * painter, then strokes lines and draws pixmaps or text over its fill. The pixmap and text helpers
 * restore the painter when done; strokePolyline hands its pen to the stroke call, so the painter's
 * own pen stays as it was.
 */
#include "app/theme/ClassicPainting.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>

namespace zav::painting {

void prepare(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

void strokePolyline(QPainter& painter, std::initializer_list<QPointF> points, const QColor& color, qreal width)
{
    // A single point makes no line, and an empty list has no first point to read below.
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.moveTo(*points.begin());
    for (auto point = points.begin() + 1; point != points.end(); ++point)
        path.lineTo(*point);
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(path, pen);
}

void drawPixmapUnsmoothed(QPainter& painter, const QRectF& target, const QPixmap& pixmap, qreal opacity)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Multiplies with the opacity already in effect: 0.5 on a painter at 0.5 draws at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

void drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                  const QColor& color, Qt::Alignment horizontal)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // Intersecting narrows a clip the caller has set instead of replacing it.
    painter.setClipRect(rect, Qt::IntersectClip);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(horizontal | Qt::AlignTop | Qt::TextSingleLine), shown);
    painter.restore();
}

} // namespace zav::painting
