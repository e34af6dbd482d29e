#pragma once

#include <QRectF>

class QPainter;

namespace zav {

// The keyboard focus indicator drawn around a shape: a soft ring just outside rect.
void drawFocusRing(QPainter& painter, const QRectF& rect);

} // namespace zav
