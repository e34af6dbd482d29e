#pragma once

#include "app/windows/account/TextTableModel.h"
#include "tests/shell/WindowTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace zav::test {

// The texts of a table's rows, one list of cells per row.
inline QList<QStringList> tableTexts(const QTableView& table)
{
    QList<QStringList> rows;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.model()->columnCount(); ++column)
            cells.append(table.model()->index(row, column).data().toString());
        rows.append(cells);
    }
    return rows;
}

inline int selectedRow(const QTableView& table)
{
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Selects as a click would.
inline void clickRow(QTableView& table, int row)
{
    table.selectionModel()->select(table.model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

inline QStringList headerTitles(const QTableView& table)
{
    QStringList titles;
    for (int column = 0; column < table.model()->columnCount(); ++column)
        titles.append(table.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    return titles;
}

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

// Pairs of controls of the window that cover one another: siblings that are not hidden and
// whose frames meet. Tab pages share one frame and show one at a time, so only siblings that
// are not hidden count; a tab strip's buttons share their borders with each other and with
// their page; the inner parts of fields, lists and buttons are the toolkit's own.
inline QStringList overlappingControls(const QWidget& container)
{
    const auto isTabButton = [](const QWidget* widget) {
        return qobject_cast<const QAbstractButton*>(widget) && widget->objectName().startsWith(QLatin1String("tab"));
    };
    QStringList overlaps;
    QList<const QWidget*> children;
    for (const QObject* object : container.children()) {
        auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden() && !isTabButton(child))
            children.append(child);
    }
    for (qsizetype a = 0; a < children.size(); ++a) {
        for (qsizetype b = a + 1; b < children.size(); ++b) {
            if (children[a]->geometry().intersects(children[b]->geometry()))
                overlaps.append(describeControl(*children[a]) + QStringLiteral(" / ") + describeControl(*children[b]));
        }
    }
    for (const QObject* object : container.children()) {
        auto* child = qobject_cast<const QWidget*>(object);
        if (!child || child->isWindow() || qobject_cast<const QAbstractScrollArea*>(child) ||
            qobject_cast<const QLineEdit*>(child) || qobject_cast<const QAbstractButton*>(child) ||
            qobject_cast<const QComboBox*>(child) || qobject_cast<const QLabel*>(child))
            continue;
        overlaps += overlappingControls(*child);
    }
    return overlaps;
}

} // namespace zav::test
