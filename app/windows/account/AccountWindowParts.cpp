/*
 * Builds the page, table and message box of the account windows, keeps table selections steady
 * when rows are replaced, and wraps the alerts. The selection helpers speak in row numbers, with
 * -1 for no row, while replaceRows follows a row by its key, since its number may change.
 * rowWithKey and replaceRows cast the model to TextTableModel without a check, so they may only be
 * given tables that have such a model, as those from addTable do.
 */
#include "app/windows/account/AccountWindowParts.h"

#include "app/theme/FormControls.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "app/theme/ClassicTheme.h"
#include "app/windows/account/TextTableModel.h"
#include "app/windows/account/WindowErrorText.h"
#include "platform/ui/AlertPresenter.h"

#include <QHeaderView>
#include <QLabel>
#include <QItemSelectionModel>
#include <QTableView>

#include <optional>

namespace zav::account {

ClassicSettingsPageView* addPage(QWidget* panel, const QString& title, const QRectF& frame, int panelHeight)
{
    auto* page = new ClassicSettingsPageView(title, panel);
    page->setObjectName(QStringLiteral("page"));
    form::place(page, frame, panelHeight);
    return page;
}

QTableView* addTable(QWidget* parent, const QString& objectName, const QString& accessibleName,
                     const QList<Column>& columns, const QRectF& frame, int parentHeight)
{
    QStringList headers;
    for (const Column& column : columns)
        headers.append(column.title);
    auto* table = new QTableView(parent);
    table->setObjectName(objectName);
    table->setAccessibleName(accessibleName);
    // setModel does not take ownership; the table is passed as the model's parent so that both are
    // destroyed together.
    table->setModel(new TextTableModel(headers, table));
    table->setFont(ClassicTheme::font());
    table->setShowGrid(true);
    table->setGridStyle(Qt::SolidLine);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With no horizontal bar, the column widths should fit the frame together, leaving room for
    // the vertical bar when it shows.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setFont(ClassicTheme::font());
    table->horizontalHeader()->setHighlightSections(false);
    // This has to follow setModel, because the header ignores a width for a column it does not
    // have yet.
    for (int column = 0; column < columns.size(); ++column)
        table->setColumnWidth(column, columns[column].width);
    form::place(table, frame, parentHeight);
    return table;
}

QLabel* addMessageBox(QWidget* parent, const QString& objectName, const QRectF& frame, int parentHeight)
{
    QLabel* box = form::addLabel(parent, objectName, QString());
    box->setWordWrap(true);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setAutoFillBackground(true);
    box->setMargin(2);
    // The border colour is written into the style sheet as text and so stays as resolved now,
    // whereas palette(base) refers to the palette of the label.
    box->setStyleSheet(QStringLiteral("QLabel { background-color: palette(base); border: 1px solid %1; }")
                           .arg(ClassicTheme::borderColor().resolved().name()));
    form::place(box, frame, parentHeight);
    return box;
}

// Needs a table with a model, since the selection model is null without one. In the
// single-selection tables built above, the list holds at most one row.
int selectedRow(const QTableView& table)
{
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void selectRow(QTableView& table, int row)
{
    if (row < 0) {
        // Without a current row either: the view would select the neighbour of a current
        // row that is removed.
        table.selectionModel()->clearCurrentIndex();
        table.selectionModel()->clearSelection();
        return;
    }
    table.selectionModel()->select(table.model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moving the current cell as well makes keyboard navigation continue from this row. NoUpdate
    // leaves the selection made just before as it is.
    table.selectionModel()->setCurrentIndex(table.model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

// Gives the first match, so of several rows with the same key only the topmost can be found.
int rowWithKey(const QTableView& table, const QString& key)
{
    const QList<TextTableModel::Row>& rows = static_cast<const TextTableModel*>(table.model())->rows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].key == key)
            return int(row);
    }
    return -1;
}

void replaceRows(QTableView& table, QList<TextTableModel::Row> rows)
{
    auto* model = static_cast<TextTableModel*>(table.model());
    const int selected = selectedRow(table);
    // The key has to be copied out before setRows, after which the old number may name another row
    // or none. If the row with key "b" was selected at 2 and the new list has it at 0, row 0 is
    // selected; if "b" is gone, nothing is.
    const std::optional<QString> picked =
        selected >= 0 && selected < model->rows().size() ? std::optional(model->rows()[selected].key) : std::nullopt;
    model->setRows(std::move(rows));
    const int row = picked ? rowWithKey(table, *picked) : -1;
    // A selection that is already on the right row is left alone, which avoids needless change
    // signals. For -1 selectRow runs even when nothing is selected, because it also clears the
    // current index.
    if (row != selectedRow(table) || row < 0)
        selectRow(table, row);
}

// The action is the first button, so only choosing it gives true; any other result of the alert
// counts as a refusal.
bool confirm(QWidget* window, const QString& messageText, const QString& informativeText, const QString& action,
             bool critical)
{
    AlertRequest request;
    request.messageText = messageText;
    request.informativeText = informativeText;
    request.buttonTitles = {action, QStringLiteral("Cancel")};
    request.style = critical ? AlertStyle::critical : AlertStyle::warning;
    return runAlert(request, window) == alertFirstButtonReturn;
}

void showMessage(QWidget* window, const QString& title, const QString& informativeText)
{
    AlertRequest request;
    request.messageText = title;
    request.informativeText = informativeText;
    request.buttonTitles = {QStringLiteral("OK")};
    // The result is ignored because there is only one button to choose.
    runAlert(request, window);
}

// Taking an exception_ptr lets a caller pass on whatever it caught, without knowing its type;
// windowErrorText supplies the wording.
void showError(QWidget* window, const QString& title, const std::exception_ptr& error)
{
    showMessage(window, title, windowErrorText(error));
}

} // namespace zav::account
