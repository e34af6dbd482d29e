/*
 * Shortens the text to the current width at each paint, and reports a zero minimum width so that a
 * layout may squeeze the label below its text.
 */
#include "app/windows/account/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace zav {

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace zav

#include "moc_ElidedLabel.cpp"
