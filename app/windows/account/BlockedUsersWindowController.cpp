/*
 * Shows the blocked UINs with names and passes a confirmed unblock to onUnblock. update() turns
 * the state into m_rows through rowsFor() and fills the table in the same order, so a table row
 * number indexes m_rows. The list is not shortened locally after an unblock: the entry stays until
 * update() brings a state without it. A failure comes back through the completion and is shown as
 * an alert if the window still exists.
 */
#include "app/windows/account/BlockedUsersWindowController.h"

#include "app/theme/FormControls.h"
#include "platform/async/MainThread.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/windows/account/AccountWindowParts.h"
#include "app/windows/account/TextTableModel.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QTableView>

namespace zav {

BlockedUsersWindowController::BlockedUsersWindowController()
    : WindowBase(contentSize, windowTitleText)
{
    allowMinimizing();
    const int height = contentSize.height();
    ClassicPanelView* panel = form::installPanel(*this);
    const QRectF pageFrame{13, 60, 434, 227};
    QWidget* page = account::addPage(panel, QStringLiteral("Blocked users"), pageFrame, height);
    const int pageHeight = int(pageFrame.height());

    m_table = account::addTable(page, QStringLiteral("blockedTable"), QStringLiteral("Blocked users"),
                                {{QStringLiteral("Nick Name"), 268}, {QStringLiteral("UIN"), 130}},
                                {13, 38, 408, 160}, pageHeight);
    // Bound to the selection model the table has now; a later setModel() on the table would leave
    // this connection on the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BlockedUsersWindowController::updateUnblockButton);
    m_statusLabel = form::addLabel(page, QStringLiteral("statusLabel"), emptyStatusText);
    form::place(m_statusLabel, {13, 10, 408, 18}, pageHeight);

    m_unblockButton = form::addTextButton(panel, QStringLiteral("unblockButton"), QStringLiteral("Unblock"),
                                          QStringLiteral("Unblock"), false);
    form::place(m_unblockButton, {13, 17, 110, 27}, height);
    // The constructor does not call updateUnblockButton(), so the initial state is set directly.
    m_unblockButton->setEnabled(false);
    connect(m_unblockButton, &QAbstractButton::clicked, this, &BlockedUsersWindowController::confirmUnblock);
    ClassicSurfaceButton* closeButton = form::addTextButton(panel, QStringLiteral("closeButton"),
                                                            QStringLiteral("Close"), QStringLiteral("Close"), false);
    form::place(closeButton, {327, 17, 120, 27}, height);
    connect(closeButton, &QAbstractButton::clicked, this, &QWidget::close);
}

QList<BlockedUsersWindowController::Row> BlockedUsersWindowController::rowsFor(const ApplicationState& state)
{
    // The set keeps its UINs in ascending numeric order already.
    QList<Row> rows;
    // Contacts are scanned anew for each UIN and the first match supplies the name. For a blocked
    // 1005, a contact with no alias and display name "Ann" gives "Ann"; with no such contact the
    // row keeps "1005".
    for (const quint64 uin : state.blockedUINs) {
        Row row{uin, QString::number(uin)};
        for (const Contact& contact : state.contacts) {
            if (contact.uin == uin) {
                row.name = contact.localAlias.isEmpty() ? contact.displayName : contact.localAlias;
                break;
            }
        }
        rows.append(row);
    }
    return rows;
}

void BlockedUsersWindowController::update(const ApplicationState& state)
{
    // Replaced before the table, because replaceRows() can raise selectionChanged and
    // updateUnblockButton() then measures the row against m_rows.
    m_rows = rowsFor(state);
    QList<TextTableModel::Row> cells;
    // The UIN's digits serve as the row key, so the selection follows the user even when the
    // displayed name changes.
    for (const Row& row : m_rows)
        cells.append({{row.name, QString::number(row.uin)}, false, QString::number(row.uin)});
    account::replaceRows(*m_table, cells);
    m_statusLabel->setText(m_rows.isEmpty()
                               ? emptyStatusText
                               : QStringLiteral("Select a user to permit future contact according to your privacy settings."));
    // Needed even if the selection did not change, since no signal arrives in that case.
    updateUnblockButton();
}

void BlockedUsersWindowController::updateUnblockButton()
{
    const int row = account::selectedRow(*m_table);
    m_unblockButton->setEnabled(row >= 0 && row < m_rows.size() && onUnblock != nullptr);
}

void BlockedUsersWindowController::confirmUnblock()
{
    const int selected = account::selectedRow(*m_table);
    if (selected < 0 || selected >= m_rows.size())
        return;
    // A copy, so an update() during the confirmation cannot change whom the answer applies to.
    const Row row = m_rows[selected];
    if (!account::confirm(this, QStringLiteral("Unblock ") + row.name + QStringLiteral("?"),
                          QStringLiteral("This user will be allowed to contact you according to your privacy settings."),
                          QStringLiteral("Unblock")))
        return;
    if (!onUnblock)
        return;
    // The window is reached through a QPointer, tested on the main thread just before use, because
    // it may be gone when the result arrives.
    onUnblock(row.uin, [window = QPointer<BlockedUsersWindowController>(this)](StoreResult<void> result) {
        runOnMainThreadLater([window, result = std::move(result)] {
            if (window && !result.succeeded())
                account::showError(window, windowTitleText, result.error());
        });
    });
}

} // namespace zav

#include "moc_BlockedUsersWindowController.cpp"
