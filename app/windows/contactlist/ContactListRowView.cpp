/*
 * Paints the two lowest layers of a table row, the background and then the selection over it, in
 * colours chosen by the row's kind and presence.
 */
#include "app/windows/contactlist/ContactListRowView.h"

#include "app/theme/ClassicTheme.h"
#include "app/windows/contactlist/ContactListColors.h"
#include "app/windows/contactlist/PixelOutline.h"
#include "platform/graphics/SystemColors.h"

#include <QPainter>

namespace zav {

void ContactListRowView::drawBackground(QPainter& painter, const QRectF& rect) const
{
    // isGroup is tested first, so it wins if a presence is set too.
    if (isGroup)
        painter.fillRect(rect, QColor(ClassicTheme::listBackgroundColor()));
    else if (contactPresence)
        painter.fillRect(rect, QColor(ContactListColors::rowBackground(*contactPresence)));
    else
        painter.fillRect(rect, QColor(SystemColors::textBackground()));
}

void ContactListRowView::drawSelection(QPainter& painter, const QRectF& bounds, const QRectF& rect) const
{
    // A header is outlined along the whole bounds, while a contact fills only rect; a row with
    // neither mark shows no selection.
    if (isGroup)
        drawPixelOutline(painter, bounds, SystemColors::focusRing());
    else if (contactPresence) {
        painter.fillRect(rect, QColor(ContactListColors::selectionFill(*contactPresence)));
    }
}

} // namespace zav
