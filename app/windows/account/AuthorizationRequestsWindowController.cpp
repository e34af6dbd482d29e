/*
 * Builds the window over the pending requests and carries the user's verdict out through
 * onDecision. update() copies the requests into m_requests and into the table in the same order,
 * so a selected row number is also an index into m_requests. Selection changes and state updates
 * both end in updateControls(), which derives the message text and the button states from the
 * current selection. The two decision buttons meet in decide(), which confirms first and then
 * passes on the request id, the verdict and a completion that may outlive the window.
 */
#include "app/windows/account/AuthorizationRequestsWindowController.h"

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

AuthorizationRequestsWindowController::AuthorizationRequestsWindowController()
    : WindowBase(contentSize, windowTitleText)
{
    allowMinimizing();
    const int height = contentSize.height();
    ClassicPanelView* panel = form::installPanel(*this);
    // Frames count from the bottom edge: the page spans y 92 to 327 of 340, which leaves 13 points
    // above it and room below for the button row at 48.
    const QRectF pageFrame{13, 92, 494, 235};
    QWidget* page = account::addPage(panel, QStringLiteral("People asking to add you"), pageFrame, height);
    const int pageHeight = int(pageFrame.height());

    m_table = account::addTable(page, QStringLiteral("requestTable"), QStringLiteral("Authorization requests"),
                                {{QStringLiteral("Nick Name"), 310}, {QStringLiteral("UIN"), 148}},
                                {13, 104, 468, 104}, pageHeight);
    // Qt gives a view a new selection model whenever setModel() is called, so this connection
    // lasts as long as the table keeps the model it has now.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AuthorizationRequestsWindowController::updateControls);

    form::place(form::addLabel(page, QStringLiteral("messageTitleLabel"), QStringLiteral("Request message:")),
                {13, 78, 468, 18}, pageHeight);
    m_message = account::addMessageBox(page, QStringLiteral("messageBox"), {13, 30, 468, 45}, pageHeight);
    m_statusLabel = form::addLabel(page, QStringLiteral("statusLabel"), emptyStatusText);
    form::place(m_statusLabel, {13, 7, 468, 18}, pageHeight);

    m_acceptButton = form::addTextButton(panel, QStringLiteral("authorizeButton"), QStringLiteral("Authorize"),
                                         QStringLiteral("Authorize"), false);
    form::place(m_acceptButton, {13, 48, 110, 27}, height);
    connect(m_acceptButton, &QAbstractButton::clicked, this, &AuthorizationRequestsWindowController::accept);
    m_declineButton = form::addTextButton(panel, QStringLiteral("declineButton"), QStringLiteral("Decline"),
                                          QStringLiteral("Decline"), false);
    form::place(m_declineButton, {134, 48, 110, 27}, height);
    connect(m_declineButton, &QAbstractButton::clicked, this, &AuthorizationRequestsWindowController::decline);
    ClassicSurfaceButton* closeButton = form::addTextButton(panel, QStringLiteral("closeButton"),
                                                            QStringLiteral("Close"), QStringLiteral("Close"), false);
    form::place(closeButton, {387, 48, 120, 27}, height);
    connect(closeButton, &QAbstractButton::clicked, this, &QWidget::close);

    // Nothing is selected and onDecision is still empty here, so both decision buttons start
    // disabled.
    updateControls();
}

void AuthorizationRequestsWindowController::update(const ApplicationState& state)
{
    // Has to be read before m_requests is overwritten on the next line.
    const bool wasEmpty = m_requests.isEmpty();
    m_requests = state.authorizationRequests;

    QList<TextTableModel::Row> rows;
    for (const AuthorizationRequest& request : m_requests)
        rows.append({{request.requesterDisplayName, QString::number(request.requesterUIN)}, false, request.id});
    {
        // The selection is decided below, once; the intermediate states are not the user's.
        const QSignalBlocker blocker(m_table->selectionModel());
        account::replaceRows(*m_table, rows);
        // Requests arriving in an empty list show the first at once. A request the user
        // picked that has gone leaves nothing selected: the next one is not theirs to decide.
        if (wasEmpty && !m_requests.isEmpty())
            account::selectRow(*m_table, 0);
    }
    // The view learns of selection changes from the signals blocked above, so it has to be told to
    // repaint the highlight.
    m_table->viewport()->update();

    m_statusLabel->setText(m_requests.isEmpty() ? emptyStatusText
                                                : QStringLiteral("%1 pending request(s).").arg(m_requests.size()));
    // The blocker also held back the selectionChanged connection, so the controls are refreshed by
    // hand, once the final selection stands.
    updateControls();
}

void AuthorizationRequestsWindowController::updateControls()
{
    const std::optional<AuthorizationRequest> selected = selectedRequest();
    m_message->setText(selected ? selected->message : QString());
    const bool decidable = selected.has_value() && onDecision != nullptr;
    m_acceptButton->setEnabled(decidable);
    m_declineButton->setEnabled(decidable);
}

std::optional<AuthorizationRequest> AuthorizationRequestsWindowController::selectedRequest() const
{
    // Returns a copy, so the caller's request stays intact when update() later replaces
    // m_requests. The bounds check turns -1, or a row past the end of the list, into no selection.
    const int row = account::selectedRow(*m_table);
    if (row < 0 || row >= m_requests.size())
        return std::nullopt;
    return m_requests[row];
}

void AuthorizationRequestsWindowController::accept()
{
    decide(true);
}

void AuthorizationRequestsWindowController::decline()
{
    decide(false);
}

void AuthorizationRequestsWindowController::decide(bool accept)
{
    // Taken before the question is asked: should update() run while the confirmation is open, the
    // verdict still goes to the request that was named in it.
    const std::optional<AuthorizationRequest> request = selectedRequest();
    if (!request)
        return;
    const bool confirmed =
        accept ? account::confirm(this, QStringLiteral("Authorize ") + request->requesterDisplayName + QStringLiteral("?"),
                                  QStringLiteral("This user will be added to your contact list."),
                                  QStringLiteral("Authorize"))
               : account::confirm(this, QStringLiteral("Decline request?"),
                                  QStringLiteral("The request from UIN %1 will be declined.")
                                      .arg(request->requesterUIN),
                                  QStringLiteral("Decline"));
    // accept() and decline() are public and can be called without an enabled button, so the
    // handler is tested again before the call.
    if (!confirmed || !onDecision)
        return;
    // The completion holds a QPointer, which turns null when the window is destroyed, and tests it
    // after the hop to the main thread. Success shows nothing here.
    onDecision(request->id, accept, [window = QPointer<AuthorizationRequestsWindowController>(this)](StoreResult<void> result) {
        runOnMainThreadLater([window, result = std::move(result)] {
            if (window && !result.succeeded())
                account::showError(window, windowTitleText, result.error());
        });
    });
}

} // namespace zav

#include "moc_AuthorizationRequestsWindowController.cpp"
