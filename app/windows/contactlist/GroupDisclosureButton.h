#pragma once

#include "domain/Contact.h"
#include "platform/graphics/DynamicColor.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace zav {

// The header of a group row: a small box with a minus (expanded) or a plus (collapsed),
// the group name, a rule, and the member count at the right, all in the header grey. The
// whole row is the button; a click toggles the group without taking the keyboard focus.
class GroupDisclosureButton {
public:
    GroupDisclosureButton(QString title, const QList<Contact>& contacts, bool expanded);
    GroupDisclosureButton(QString title, QString countText, bool expanded);

    const QString& title() const { return m_title; }
    const QString& countText() const { return m_countText; }
    bool expanded() const { return m_expanded; }

    // Grey 109 in the light appearance, 190 in the dark one.
    static const DynamicColor& headerColor();
    // "Arial" at 9.33 pixels, else the desktop font of that size.
    static const QFont& font();

    // Draws into bounds, which has its origin at the top left of the row.
    void draw(QPainter& painter, const QRectF& bounds) const;

private:
    QString m_title;
    QString m_countText;
    bool m_expanded;
};

} // namespace zav
