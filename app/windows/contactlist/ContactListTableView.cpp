/*
 * Extends a list view so that key presses, header clicks and context-menu requests go to closures
 * its owner fills; key presses and left clicks they do not take fall through to QListView. A mouse
 * press records the row under it and, on a header button, also arms a pending click that the
 * following release consumes. Selection is read and set by plain row numbers, with -1 standing for
 * no row. Model changes are narrowed to the visible rows before they reach the base view.
 */
#include "app/windows/contactlist/ContactListTableView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace zav {

ContactListTableView::ContactListTableView(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure one row and reuse that size, so the rows must keep one common height.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

int ContactListTableView::selectedRow() const
{
    // There is no selection model until a model has been set.
    if (!selectionModel())
        return -1;
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.size() == 1 ? selected.first().row() : -1;
}

void ContactListTableView::selectRow(int row)
{
    if (!selectionModel() || !model())
        return;
    // An out-of-range row, -1 included, clears the selection but leaves the current index alone.
    if (row < 0 || row >= model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // Moves the keyboard's starting point to the row; NoUpdate keeps this from altering the
    // selection just made.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// A list view repaints all of itself for any change; rows here are all one height, so the
// changed rows that are on screen are all that need repainting.
void ContactListTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    const QModelIndex firstShown = indexAt(QPoint(0, 0));
    // The point is invalid when the rows end above it, and the last model row then stands in. With
    // 22-pixel rows and a 440-pixel viewport scrolled to the top, y 439 falls in row 19, so a
    // change of rows 0 to 99 loops over 0 to 19.
    const QModelIndex lastShown = indexAt(QPoint(0, viewport()->height() - 1));
    const int first = std::max(topLeft.row(), firstShown.isValid() ? firstShown.row() : 0);
    const int last = std::min(bottomRight.row(), lastShown.isValid() ? lastShown.row() : model()->rowCount() - 1);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        // The base class repaints just one item when both corners are the same index and the whole
        // viewport otherwise, hence one call per row.
        QAbstractItemView::dataChanged(index, index, roles);
    }
}

void ContactListTableView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers chords = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Left collapses, Right expands, Space and Return toggle (no wish given).
    bool groupKey = false;
    std::optional<bool> expand;
    // The keypad modifier is not in the mask, so Enter on the keypad still counts as a plain key.
    if (!(event->modifiers() & chords)) {
        switch (event->key()) {
        case Qt::Key_Left:
            groupKey = true;
            expand = false;
            break;
        case Qt::Key_Right:
            groupKey = true;
            expand = true;
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            groupKey = true;
            break;
        default:
            break;
        }
    }
    if (groupKey && setSelectedGroupExpanded && setSelectedGroupExpanded(expand)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ContactListTableView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_clickedRow = index.isValid() ? index.row() : -1;
    // Drops a header press whose release has not come, so it cannot act after a later press.
    m_pressedHeaderRow = -1;
    // The right button opens the context menu, which alone decides what is selected: a
    // contact row becomes the selection, a group row leaves it alone.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // A header's button takes the click itself: it toggles on release, without selecting.
    if (event->button() == Qt::LeftButton && index.isValid() && hasGroupHeaderButton &&
        hasGroupHeaderButton(index.row())) {
        m_pressedHeaderRow = index.row();
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ContactListTableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedHeaderRow >= 0) {
        // Cleared before the closure runs, since the closure may rebuild the rows.
        const int pressed = std::exchange(m_pressedHeaderRow, -1);
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && index.row() == pressed && groupHeaderClicked)
            groupHeaderClicked(pressed);
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void ContactListTableView::contextMenuEvent(QContextMenuEvent* event)
{
    const bool fromMouse = event->reason() == QContextMenuEvent::Mouse;
    if (fromMouse) {
        const QModelIndex index = indexAt(event->pos());
        m_clickedRow = index.isValid() ? index.row() : -1;
    } else {
        // With no clicked row, the menu's handlers fall back to the selected one.
        m_clickedRow = -1;
    }
    if (contextMenuRequested)
        contextMenuRequested(event->globalPos(), fromMouse);
    event->accept();
}

} // namespace zav

#include "moc_ContactListTableView.cpp"
