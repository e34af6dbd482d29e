#pragma once

#include "app/store/StoreResult.h"
#include "domain/ApplicationState.h"
#include "platform/ui/WindowBase.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QTableView;

namespace zav {

class ClassicSettingsPageView;
class ClassicSurfaceButton;

// Lists the account's signed-in sessions, current one first, lets the user ask for a fresh
// list and revokes the selected session after a confirmation. New lists arrive only with a
// later state.
class SessionsWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{600, 330};
    static constexpr QSize minimumContentSize{520, 280};
    static inline const QString windowTitleText = QStringLiteral("Active Sessions");

    // Filled by the coordinator.
    std::function<void(StoreCompletion<void> completion)> onRefresh;
    std::function<void(QString sessionID, StoreCompletion<void> completion)> onRevoke;

    SessionsWindowController();

    void update(const ApplicationState& state);
    // Re-evaluates Refresh and Revoke Session; call after setting the closures.
    void updateButtons();
    // Shows a failure in the status line and in the window's alert.
    void showError(const std::exception_ptr& error);

    void refresh();
    void revoke();

    // The current session first, the others by last seen, most recent first; ties keep
    // the state's order.
    static QList<SessionInfo> displayOrder(QList<SessionInfo> sessions);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();

    ClassicSettingsPageView* m_page;
    QTableView* m_table;
    QLabel* m_statusLabel;
    ClassicSurfaceButton* m_refreshButton;
    ClassicSurfaceButton* m_revokeButton;
    ClassicSurfaceButton* m_closeButton;
    QList<SessionInfo> m_sessions;
};

} // namespace zav
