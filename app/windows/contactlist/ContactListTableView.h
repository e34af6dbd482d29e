#pragma once

#include <QListView>

#include <functional>
#include <optional>

namespace zav {

// The contact table: one column of 22-pixel rows. Left and Right collapse and expand a
// selected group header, Space and Return toggle it; a click on an enabled header toggles
// its group instead of selecting; a right-button press selects nothing; the context menu
// reports which row it was opened on.
class ContactListTableView final : public QListView {
    Q_OBJECT

public:
    explicit ContactListTableView(QWidget* parent = nullptr);

    // Collapses (false), expands (true) or toggles (none) the selected group header;
    // answers whether the key was taken. Unset, every key goes to the list as usual.
    std::function<bool(std::optional<bool>)> setSelectedGroupExpanded;
    // Whether a row is a header whose button takes clicks (headers are disabled while the
    // search filter is on; their clicks then select the row as usual).
    std::function<bool(int row)> hasGroupHeaderButton;
    // A click, pressed and released on the same header button.
    std::function<void(int row)> groupHeaderClicked;
    // The context menu is about to open at a global position; fromMouse is false when the
    // keyboard asked for it.
    std::function<void(const QPoint& globalPosition, bool fromMouse)> contextMenuRequested;

    // The row the last click or context click landed on, or -1 below the rows.
    int clickedRow() const { return m_clickedRow; }
    // The single selected row, or -1.
    int selectedRow() const;
    void selectRow(int row);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_clickedRow = -1;
    int m_pressedHeaderRow = -1;
};

} // namespace zav
