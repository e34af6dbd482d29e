/*
 * Paints the panel fill, then a group frame with a gap in its top line, then the title in that
 * gap. titleRect measures the text on each call and supplies both the height of the top line and
 * the ends of the gap, so frame and text stay aligned.
 */
#include "app/theme/ClassicSettingsPageView.h"

#include "app/theme/ClassicPainting.h"
#include "app/theme/ClassicTheme.h"
#include "platform/graphics/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace zav {

ClassicSettingsPageView::ClassicSettingsPageView(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, this,
            qOverload<>(&QWidget::update));
}

QRectF ClassicSettingsPageView::titleRect() const
{
    const QFontMetricsF metrics(ClassicTheme::font());
    const qreal textWidth = metrics.horizontalAdvance(m_title);
    const qreal textHeight = metrics.height();
    // Its bottom edge lies textHeight + 2 below the top; the box is ceil(textHeight) tall.
    const qreal top = textHeight + 2 - std::ceil(textHeight);
    // A measured width of 40.2 gives 41 + 6 = 47, so the box spans x 11 to 58.
    return QRectF(11, top, std::ceil(textWidth) + 6, std::ceil(textHeight));
}

void ClassicSettingsPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painting::prepare(painter);
    painter.fillRect(rect(), ClassicTheme::panelColor().resolved());

    const QRectF title = titleRect();
    const qreal lineY = title.center().y();
    const qreal right = width() - 0.5;
    const qreal bottom = height() - 0.5;
    // Each moveTo lifts the pen, which leaves the gap open. With a title box from 11 to 58 the top
    // line stops at 8 and resumes at 61.
    QPainterPath frame;
    frame.moveTo(0.5, lineY);
    frame.lineTo(title.left() - 3, lineY);
    frame.moveTo(0.5, lineY);
    frame.lineTo(0.5, bottom);
    frame.moveTo(title.right() + 3, lineY);
    frame.lineTo(right, lineY);
    frame.lineTo(right, bottom);
    frame.lineTo(0.5, bottom);
    painter.strokePath(frame, QPen(ClassicTheme::borderColor().resolved(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    painting::drawTextLine(painter, title, m_title, ClassicTheme::font(), SystemColors::label().resolved(), Qt::AlignLeft);
}

} // namespace zav

#include "moc_ClassicSettingsPageView.cpp"
