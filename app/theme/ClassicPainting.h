#pragma once

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <initializer_list>

class QFont;

namespace zav::painting {

// A painter set up the way every classic view draws: smooth edges, so 1-pixel lines on
// half-pixel coordinates land exactly on one row or column of pixels.
void prepare(QPainter& painter);

// Strokes the open path through points with a square-ended (butt) line.
void strokePolyline(QPainter& painter, std::initializer_list<QPointF> points, const QColor& color,
                    qreal width = 1.0);

// Draws the whole pixmap into target without smoothing, at the given opacity.
void drawPixmapUnsmoothed(QPainter& painter, const QRectF& target, const QPixmap& pixmap, qreal opacity = 1.0);

// One line of text laid out from the top of rect, cut at the tail when too wide.
void drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                  const QColor& color, Qt::Alignment horizontal);

} // namespace zav::painting
