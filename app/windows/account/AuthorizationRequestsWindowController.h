#pragma once

#include "app/store/StoreResult.h"
#include "domain/ApplicationState.h"
#include "platform/ui/WindowBase.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QTableView;

namespace zav {

class ClassicSurfaceButton;

// Lists the pending "add me" requests as the state holds them and lets the user authorize
// or decline the selected one after a confirmation. It never edits the list itself: a
// decided request leaves it with a later state.
class AuthorizationRequestsWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{520, 340};
    static inline const QString windowTitleText = QStringLiteral("Authorization Requests");
    static inline const QString emptyStatusText = QStringLiteral("No pending authorization requests.");

    // Filled by the coordinator; the decision buttons stay disabled while it is empty.
    std::function<void(QString requestID, bool accept, StoreCompletion<void> completion)> onDecision;

    AuthorizationRequestsWindowController();

    void update(const ApplicationState& state);
    // Re-evaluates the message box and the decision buttons; call after setting onDecision.
    void updateControls();

    void accept();
    void decline();

private:
    std::optional<AuthorizationRequest> selectedRequest() const;
    void decide(bool accept);

    QTableView* m_table;
    QLabel* m_message;
    QLabel* m_statusLabel;
    ClassicSurfaceButton* m_acceptButton;
    ClassicSurfaceButton* m_declineButton;
    QList<AuthorizationRequest> m_requests;
};

} // namespace zav
