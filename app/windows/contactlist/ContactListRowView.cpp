#include "app/windows/contactlist/ContactListRowView.h"

#include "app/theme/ClassicTheme.h"
#include "app/windows/contactlist/ContactListColors.h"
#include "platform/graphics/SystemColors.h"

#include <QPainter>

namespace zav {

void ContactListRowView::drawBackground(QPainter& painter, const QRectF& rect) const
{
    if (isGroup)
        painter.fillRect(rect, QColor(ClassicTheme::listBackgroundColor()));
    else if (contactPresence)
        painter.fillRect(rect, QColor(ContactListColors::rowBackground(*contactPresence)));
    else
        painter.fillRect(rect, QColor(SystemColors::textBackground()));
}

void ContactListRowView::drawSelection(QPainter& painter, const QRectF& bounds, const QRectF& rect) const
{
    if (isGroup) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(SystemColors::focusRing()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    } else if (contactPresence) {
        painter.fillRect(rect, QColor(ContactListColors::selectionFill(*contactPresence)));
    }
}

} // namespace zav
