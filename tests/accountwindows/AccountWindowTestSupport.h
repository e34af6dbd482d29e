/*
 * Reads and drives a table through its model and selection model instead of painted cells, so
 * tests can compare plain strings and row numbers. The table must already have a model, as nothing
 * here checks for null.
 */
#pragma once

#include "app/windows/account/TextTableModel.h"
#include "tests/shell/WindowTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QItemSelectionModel>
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
    // selectedRows() reports a row when all its columns are selected, which clickRow() brings
    // about; -1 stands for no such row.
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Selects as a click would.
inline void clickRow(QTableView& table, int row)
{
    // Rows widens the index in column 0 to the full row, and ClearAndSelect drops the earlier
    // selection.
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

} // namespace zav::test
