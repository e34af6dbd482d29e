#include "app/theme/UnreadMessageIndicatorView.h"

#include "app/theme/ClassicPainting.h"
#include "app/theme/ClassicTheme.h"
#include "platform/graphics/FrameGeometry.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zav {

UnreadMessageIndicatorView::UnreadMessageIndicatorView(QWidget* parent)
    : QWidget(parent)
{
}

void UnreadMessageIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painting::prepare(painter);
    const QRectF bounds = rect();

    if (ClassicTheme::currentSkin() == MacVisualSkin::oldStyleLegacy) {
        const QPixmap icon = ClassicTheme::image(QStringLiteral("zav-action-message"));
        if (!icon.isNull()) {
            painting::drawPixmapUnsmoothed(painter, integralRect(bounds), icon);
            return;
        }
    }

    // The envelope sits above a gap of a quarter of the height; its geometry is written
    // with y growing upwards from the bottom edge.
    const qreal height = bounds.height();
    const qreal gap = std::max(std::floor(0.25 * height), 1.0);
    const qreal envelopeHeight = std::max(std::floor(height * 3 / 5), 6.0);
    const BottomLeftSpace space(height);
    const QRectF envelope = integralRect(space.rect(0, gap, bounds.width(), envelopeHeight));

    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(QColor(255, 235, 0));
    painter.drawRect(envelope);
    // The flap: a V from the two upper corners to the centre.
    painting::strokePolyline(painter, {envelope.topLeft(), envelope.center(), envelope.topRight()}, Qt::black);
}

} // namespace zav

#include "moc_UnreadMessageIndicatorView.cpp"
