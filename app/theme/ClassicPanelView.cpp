/*
 * Fills the widget and strokes two L-shaped edges over the fill. The colours are resolved at paint
 * time, so the update triggered by the appearance signal is enough to switch them.
 */
#include "app/theme/ClassicPanelView.h"

#include "app/theme/ClassicPainting.h"
#include "app/theme/ClassicTheme.h"
#include "platform/graphics/SystemColors.h"

#include <QPainter>

namespace zav {

ClassicPanelView::ClassicPanelView(QWidget* parent)
    : QWidget(parent)
    , m_panelColor(SystemColors::windowBackground())
{
    connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, this,
            qOverload<>(&QWidget::update));
}

void ClassicPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painting::prepare(painter);
    // Half a pixel inside the edge: a width of 100 gives 99.5, the centre of the last pixel
    // column.
    const qreal right = width() - 0.5;
    const qreal bottom = height() - 0.5;
    painter.fillRect(rect(), m_panelColor.resolved());
    painting::strokePolyline(painter, {{0.5, bottom}, {0.5, 0.5}, {right, 0.5}},
                             ClassicTheme::bevelHighlightColor());
    painting::strokePolyline(painter, {{right, 0.5}, {right, bottom}, {0.5, bottom}},
                             ClassicTheme::bevelShadowColor());
}

} // namespace zav

#include "moc_ClassicPanelView.cpp"
