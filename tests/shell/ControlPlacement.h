#pragma once

#include "app/windows/account/ElidedLabel.h"
#include "app/windows/preferences/ElidingWrapLabel.h"
#include "platform/ui/WindowBase.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStringList>

#include <algorithm>

namespace zav::test {

// A control by what it shows, for messages: its object name, else its text.
inline QString describeControl(const QWidget& widget)
{
    if (!widget.objectName().isEmpty())
        return widget.objectName();
    if (auto* label = qobject_cast<const QLabel*>(&widget))
        return QStringLiteral("label \"") + label->text() + QLatin1Char('"');
    if (auto* field = qobject_cast<const QLineEdit*>(&widget))
        return QStringLiteral("field \"") + field->accessibleName() + QLatin1Char('"');
    return QString::fromLatin1(widget.metaObject()->className());
}

// The controls a window places itself, child by child: the inner parts of fields, lists,
// buttons and labels are the toolkit's own and are not looked into.
inline bool isToolkitComposite(const QWidget& widget)
{
    return qobject_cast<const QAbstractScrollArea*>(&widget) || qobject_cast<const QLineEdit*>(&widget) ||
           qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QComboBox*>(&widget) ||
           qobject_cast<const QLabel*>(&widget) || qobject_cast<const QMenuBar*>(&widget);
}

inline QList<const QWidget*> childControls(const QWidget& container)
{
    QList<const QWidget*> children;
    for (const QObject* object : container.children()) {
        auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow())
            children.append(child);
    }
    return children;
}

// Pairs of controls of the window that cover one another: siblings that are not hidden and
// whose frames meet. Tab pages share one frame and show one at a time, so only siblings that
// are not hidden count; a tab strip's buttons share their borders with each other and with
// their page.
inline QStringList overlappingControls(const QWidget& container)
{
    const auto isTabButton = [](const QWidget* widget) {
        return qobject_cast<const QAbstractButton*>(widget) && widget->objectName().startsWith(QLatin1String("tab"));
    };
    QStringList overlaps;
    QList<const QWidget*> shown;
    for (const QWidget* child : childControls(container)) {
        if (!child->isHidden() && !isTabButton(child))
            shown.append(child);
    }
    for (qsizetype a = 0; a < shown.size(); ++a) {
        for (qsizetype b = a + 1; b < shown.size(); ++b) {
            if (shown[a]->geometry().intersects(shown[b]->geometry()))
                overlaps.append(describeControl(*shown[a]) + QStringLiteral(" / ") + describeControl(*shown[b]));
        }
    }
    for (const QWidget* child : childControls(container)) {
        if (!isToolkitComposite(*child))
            overlaps += overlappingControls(*child);
    }
    return overlaps;
}

// Controls that cannot be seen whole: a control reaching out of its parent is cut off there,
// and the window's own content must lie below its menu bar, where it has one. Hidden
// controls (the pages not shown) count too, as they are shown as they stand.
inline QStringList controlsOutOfSight(const QWidget& container)
{
    QRect visible = container.rect();
    const auto* framed = qobject_cast<const WindowBase*>(&container);
    if (framed)
        visible = framed->contentRect();
    QStringList outside;
    for (const QWidget* child : childControls(container)) {
        const bool theMenuBar = framed && child == framed->menuBar();
        if (!theMenuBar && !child->isHidden() && !visible.contains(child->geometry())) {
            const QRect frame = child->geometry();
            outside.append(describeControl(*child) + QStringLiteral(" at (%1, %2, %3 x %4) in %5 x %6")
                                                         .arg(frame.x())
                                                         .arg(frame.y())
                                                         .arg(frame.width())
                                                         .arg(frame.height())
                                                         .arg(visible.width())
                                                         .arg(visible.height()));
        }
        if (!isToolkitComposite(*child))
            outside += controlsOutOfSight(*child);
    }
    return outside;
}

// Labels whose fixed text does not fit: a one-line text wider than the label, wrapped lines
// taller than it, or wrapped lines cut short with an ellipsis. Labels made to cut a text that
// comes from elsewhere (names, statuses) are left out.
inline QStringList clippedLabels(const QWidget& container)
{
    QStringList clipped;
    for (QLabel* label : container.findChildren<QLabel*>()) {
        if (label->isHidden() || label->text().isEmpty() || qobject_cast<ElidedLabel*>(label))
            continue;
        const QSize room = label->contentsRect().size();
        bool fits = true;
        if (qobject_cast<ElidingWrapLabel*>(label)) {
            const QStringList lines = ElidingWrapLabel::visibleLines(label->text(), label->font(), room);
            fits = !lines.isEmpty() && !lines.last().endsWith(QChar(0x2026));
        } else if (label->wordWrap()) {
            fits = label->heightForWidth(label->width()) <= label->height();
        } else {
            const QFontMetrics metrics(label->font());
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            for (const QString& line : lines)
                fits = fits && metrics.horizontalAdvance(line) <= room.width();
            fits = fits && int(lines.size()) * metrics.height() <= room.height();
        }
        if (!fits)
            clipped.append(describeControl(*label) + QStringLiteral(" in %1 x %2").arg(room.width()).arg(room.height()));
    }
    return clipped;
}

} // namespace zav::test
