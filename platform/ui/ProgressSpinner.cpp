/*
 * Draws a ring of twelve fading spokes that turns while a repeating timer runs. Each timeout
 * advances a step counter and asks for a repaint, and painting derives the opacity of every spoke
 * from that counter; starting and stopping switch the timer and the visibility together.
 */
#include "platform/ui/ProgressSpinner.h"

#include <QPainter>

namespace zav {
namespace {

constexpr int spokes = 12;
// Twelve steps of 80 ms make one full turn in 960 ms.
constexpr int stepMilliseconds = 80;

} // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent)
    : QWidget(parent)
{
    m_timer.setInterval(stepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
    hide();
}

void ProgressSpinner::startAnimation()
{
    m_timer.start();
    show();
}

void ProgressSpinner::stopAnimation()
{
    m_timer.stop();
    hide();
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen(colour, qMax<qreal>(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The newest spoke is darkest; the tail fades.
        const int age = (m_step - spoke + spokes) % spokes;
        // Opacity falls from 1.0 at age 0 to 0.25 at age 11: with m_step 2, spoke 3 has age (2 - 3
        // + 12) % 12 = 11.
        colour.setAlphaF(1.0 - 0.75 * age / (spokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / spokes);
    }
}

} // namespace zav

#include "moc_ProgressSpinner.cpp"
