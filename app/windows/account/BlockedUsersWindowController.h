#pragma once

#include "app/store/StoreResult.h"
#include "domain/ApplicationState.h"
#include "platform/ui/WindowBase.h"

#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QTableView;

namespace zav {

class ClassicSurfaceButton;

// Lists the account's block list by UIN with a readable name for each and lets the user
// unblock the selected one after a confirmation; the shorter list comes with a later state.
class BlockedUsersWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{460, 300};
    static inline const QString windowTitleText = QStringLiteral("Blocked Users");
    static inline const QString emptyStatusText = QStringLiteral("You have not blocked anyone.");

    struct Row {
        quint64 uin = 0;
        QString name;
    };

    // Filled by the coordinator; Unblock stays disabled while it is empty.
    std::function<void(quint64 uin, StoreCompletion<void> completion)> onUnblock;

    BlockedUsersWindowController();

    void update(const ApplicationState& state);
    // Re-evaluates Unblock; call after setting onUnblock.
    void updateUnblockButton();

    void confirmUnblock();

    // The blocked UINs in ascending order, each named by its contact's alias, else its
    // display name, else by its digits when it is no contact.
    static QList<Row> rowsFor(const ApplicationState& state);

private:
    QTableView* m_table;
    QLabel* m_statusLabel;
    ClassicSurfaceButton* m_unblockButton;
    QList<Row> m_rows;
};

} // namespace zav
