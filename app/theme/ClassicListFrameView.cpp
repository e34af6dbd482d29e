/*
 * Paints a flat background with two nested one-pixel frame lines, dark outside and light inside.
 * The colours are resolved anew at each paint.
 */
#include "app/theme/ClassicListFrameView.h"

#include "app/theme/ClassicPainting.h"
#include "app/theme/ClassicTheme.h"

#include <QPainter>
#include <QPen>

namespace zav {

ClassicListFrameView::ClassicListFrameView(QWidget* parent)
    : QWidget(parent)
{
    // A change of appearance needs a repaint, because the colours are not stored.
    connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, this,
            qOverload<>(&QWidget::update));
}

void ClassicListFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painting::prepare(painter);
    const QRectF bounds = rect();
    painter.fillRect(rect(), ClassicTheme::listBackgroundColor().resolved());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ClassicTheme::bevelShadowColor().resolved(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // The half-pixel inset centres the pen on whole pixels: at width 100 the line runs from 0.5 to
    // 99.5 and fills columns 0 and 99. The next one fills 1 and 98.
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(ClassicTheme::bevelHighlightColor().resolved(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5));
}

} // namespace zav

#include "moc_ClassicListFrameView.cpp"
