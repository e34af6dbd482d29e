/*
 * Lists the account's signed-in sessions in a table and lets the user refresh the list or revoke
 * one of them. An update sorts the sessions, keeps them in m_sessions and fills the table in that
 * same order, so a selected row doubles as an index into the list. Refreshing and revoking go out
 * through handlers, and their results return through the main thread's queue. Those results change
 * the status line and the buttons but not the rows, which change with the next update.
 */
#include "app/windows/account/SessionsWindowController.h"

#include "app/theme/FormControls.h"
#include "platform/async/MainThread.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/windows/account/AccountWindowParts.h"
#include "app/windows/account/TextTableModel.h"
#include "app/windows/account/WindowErrorText.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTableView>

#include <algorithm>

namespace zav {
namespace {

// Converts to the computer's time zone first, so that the times read as local ones, in the
// system's own short format.
QString shortDateTime(Date date)
{
    return QLocale::system().toString(date.toDateTime().toLocalTime(), QLocale::ShortFormat);
}

} // namespace

SessionsWindowController::SessionsWindowController()
    : WindowBase(contentSize, windowTitleText)
{
    // The controls follow the size in layoutContent.
    allowResizing(minimumContentSize);

    ClassicPanelView* panel = form::installPanel(*this);
    m_page = new ClassicSettingsPageView(QStringLiteral("Signed-in devices"), panel);
    m_page->setObjectName(QStringLiteral("page"));
    // The empty frame is a placeholder; layoutContent() gives the table its real place.
    m_table = account::addTable(m_page, QStringLiteral("sessionTable"), QStringLiteral("Active sessions"),
                                {{QStringLiteral("State"), 68},
                                 {QStringLiteral("Client"), 210},
                                 {QStringLiteral("Last Seen"), 125},
                                 {QStringLiteral("Expires"), 125}},
                                {0, 0, 0, 0}, 0);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setTextElideMode(Qt::ElideRight);
    // Revoke depends on the selected row, so each change of selection has to re-evaluate the
    // buttons.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SessionsWindowController::updateButtons);
    m_statusLabel = form::addLabel(m_page, QStringLiteral("statusLabel"), QStringLiteral("Sessions have not been loaded."));

    m_refreshButton = form::addTextButton(panel, QStringLiteral("refreshButton"), QStringLiteral("Refresh"),
                                          QStringLiteral("Refresh"), false);
    connect(m_refreshButton, &QAbstractButton::clicked, this, &SessionsWindowController::refresh);
    m_revokeButton = form::addTextButton(panel, QStringLiteral("revokeButton"), QStringLiteral("Revoke Session"),
                                         QStringLiteral("Revoke Session"), false);
    connect(m_revokeButton, &QAbstractButton::clicked, this, &SessionsWindowController::revoke);
    m_closeButton = form::addTextButton(panel, QStringLiteral("closeButton"), QStringLiteral("Close"),
                                        QStringLiteral("Close"), false);
    connect(m_closeButton, &QAbstractButton::clicked, this, &QWidget::close);

    // Has to follow the creation of the widgets, since layoutContent() places them and
    // updateButtons() reads the table and sets two of the buttons.
    layoutContent();
    updateButtons();
}

void SessionsWindowController::layoutContent()
{
    // The content lies below the menu bar, where the window has one.
    const int width = contentRect().width();
    const int height = contentRect().height();
    // For a content area of 600 by 400 the page is 574 by 325, and the table in it is 548 by 260.
    // Widgets on the page are placed against the page's height, the buttons against the content
    // height.
    const QRectF page{13, 62, qreal(width - 26), qreal(height - 75)};
    form::place(m_page, page, height);
    const int pageHeight = int(page.height());
    form::place(m_table, {13, 38, page.width() - 26, page.height() - 65}, pageHeight);
    form::place(m_statusLabel, {13, 10, page.width() - 26, 18}, pageHeight);
    form::place(m_refreshButton, {13, 18, 100, 27}, height);
    form::place(m_revokeButton, {124, 18, 140, 27}, height);
    // 133 is the button's width of 120 plus the margin of 13, which keeps it at the right edge as
    // the window grows.
    form::place(m_closeButton, {qreal(width - 133), 18, 120, 27}, height);
}

void SessionsWindowController::resizeEvent(QResizeEvent* event)
{
    WindowBase::resizeEvent(event);
    layoutContent();
}

QList<SessionInfo> SessionsWindowController::displayOrder(QList<SessionInfo> sessions)
{
    // The current session comes first and the others follow from the latest seen to the earliest.
    // Equal times compare as neither before the other, so the stable sort leaves them in the order
    // given.
    std::stable_sort(sessions.begin(), sessions.end(), [](const SessionInfo& a, const SessionInfo& b) {
        if (a.current != b.current)
            return a.current;
        return a.lastSeenAt > b.lastSeenAt;
    });
    return sessions;
}

void SessionsWindowController::update(const ApplicationState& state)
{
    // Stored in display order because updateButtons() and revoke() index this list with the
    // table's row number.
    m_sessions = displayOrder(state.sessions);
    QList<TextTableModel::Row> rows;
    for (const SessionInfo& session : m_sessions)
        rows.append({{session.current ? QStringLiteral("Current") : QStringLiteral("Active"), session.clientName,
                      shortDateTime(session.lastSeenAt), shortDateTime(session.expiresAt)},
                     session.current, session.id});
    account::replaceRows(*m_table, rows);
    m_statusLabel->setText(
        m_sessions.isEmpty()
            ? QStringLiteral("No active sessions were returned.")
            : QStringLiteral("%1 active session(s). The current session is marked Current.").arg(m_sessions.size()));
    // The new list may be shorter or have no selected row, so Revoke has to be judged again.
    updateButtons();
}

void SessionsWindowController::updateButtons()
{
    const int row = account::selectedRow(*m_table);
    // The upper bound guards against a row number that no longer fits the list. Handlers are
    // tested at each call, so one assigned later takes effect at the next call.
    m_revokeButton->setEnabled(row >= 0 && row < m_sessions.size() && onRevoke != nullptr);
    m_refreshButton->setEnabled(onRefresh != nullptr);
}

void SessionsWindowController::showError(const std::exception_ptr& error)
{
    m_statusLabel->setText(windowErrorText(error));
    account::showError(this, windowTitleText, error);
}

void SessionsWindowController::refresh()
{
    m_statusLabel->setText(QStringLiteral("Refreshing sessions\u2026"));
    if (!onRefresh)
        return;
    // Only a failure is reported here; after a success the sessions arrive through update(), which
    // replaces the refreshing text.
    onRefresh([window = QPointer<SessionsWindowController>(this)](StoreResult<void> result) {
        runOnMainThreadLater([window, result = std::move(result)] {
            if (window && !result.succeeded())
                window->showError(result.error());
        });
    });
}

void SessionsWindowController::revoke()
{
    const int row = account::selectedRow(*m_table);
    if (row < 0 || row >= m_sessions.size())
        return;
    // A copy, so that the session named in the question is the one revoked even if m_sessions is
    // replaced before the answer comes.
    const SessionInfo session = m_sessions[row];
    const bool confirmed =
        session.current
            ? account::confirm(this, QStringLiteral("Revoke Current Session?"),
                               QStringLiteral("This signs this computer out immediately."), QStringLiteral("Revoke"), true)
            : account::confirm(this, QStringLiteral("Revoke Selected Session?"),
                               session.clientName + QStringLiteral(" will be signed out."), QStringLiteral("Revoke"));
    if (!confirmed)
        return;
    // Blocks a second request while this one is pending; the completion below restores the button.
    m_revokeButton->setEnabled(false);
    if (!onRevoke)
        return;
    onRevoke(session.id, [window = QPointer<SessionsWindowController>(this)](StoreResult<void> result) {
        runOnMainThreadLater([window, result = std::move(result)] {
            // The window may have been destroyed while this waited in the queue, in which case the
            // pointer is null.
            if (!window)
                return;
            if (result.succeeded())
                window->m_statusLabel->setText(QStringLiteral("Revocation request sent."));
            else
                window->showError(result.error());
            // Re-evaluated instead of simply enabled, since the selection or the list may have
            // changed in the meantime.
            window->updateButtons();
        });
    });
}

} // namespace zav

#include "moc_SessionsWindowController.cpp"
