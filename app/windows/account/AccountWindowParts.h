#pragma once

#include "app/windows/account/TextTableModel.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <exception>

class QLabel;
class QTableView;
class QWidget;

namespace zav {

class ClassicSettingsPageView;

// The pieces the account windows share. Frames are written with the origin at the bottom
// left of the containing view, as the layouts are.
namespace account {

struct Column {
    QString title;
    int width;
};

// A titled page on the window's panel.
ClassicSettingsPageView* addPage(QWidget* panel, const QString& title, const QRectF& frame, int panelHeight);

// A framed, single-row-selecting table over a text model, rows 20 high with grid lines.
QTableView* addTable(QWidget* parent, const QString& objectName, const QString& accessibleName,
                     const QList<Column>& columns, const QRectF& frame, int parentHeight);

// A wrapping, read-only plain-text box on the text background with a one-point border.
QLabel* addMessageBox(QWidget* parent, const QString& objectName, const QRectF& frame, int parentHeight);

// The row selected in the table, or -1.
int selectedRow(const QTableView& table);
// Selects one row, or nothing for -1.
void selectRow(QTableView& table, int row);
// The row with this key in a table made by addTable, or -1.
int rowWithKey(const QTableView& table, const QString& key);

// Puts new rows into a table made by addTable. The selection stays with the row the user
// picked, found again by its key; when that row is gone nothing is selected, so its
// action is never passed to the row that moves into its place.
void replaceRows(QTableView& table, QList<TextTableModel::Row> rows);

// Asks before acting; true only for the first button, which names the action.
bool confirm(QWidget* window, const QString& messageText, const QString& informativeText, const QString& action,
             bool critical = false);

// The alert of a secondary window: titled like the window, one "OK" button.
void showMessage(QWidget* window, const QString& title, const QString& informativeText);
// The failure alert of a secondary window, saying what went wrong in words for people.
void showError(QWidget* window, const QString& title, const std::exception_ptr& error);

} // namespace account
} // namespace zav
