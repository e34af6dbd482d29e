/*
 * Checks one selection rule on four account windows that each show a table and a button acting on
 * the selected row. Each entry of listWindows hides the differences: make builds a window with its
 * handlers in place, and show turns a list of UINs into the state that window reads. The test
 * crosses these entries with a set of row changes: it fills the table, clicks a row, updates with
 * the new rows and compares the selection and the button. UINs serve as row identities throughout,
 * even for sessions, whose id is the UIN written as text.
 */
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "app/windows/account/SessionsWindowController.h"
#include "tests/accountwindows/AccountWindowTestSupport.h"

#include <QTest>

#include <functional>
#include <memory>

namespace zav {
namespace {

using test::control;

// One list window of the account windows, filled with rows named by UINs in the order given.
struct ListWindow {
    const char* name;
    // Returns the window ready for use, with a handler for its action, so that the button can be
    // enabled once a row is selected.
    std::function<std::unique_ptr<QWidget>()> make;
    // Casts the widget to the concrete class without a check, so it must be given a window from
    // the make of the same entry.
    std::function<void(QWidget&, const QList<quint64>&)> show;
    const char* table;
    const char* action;
};

ApplicationState signedInAsSomeone()
{
    ApplicationState state;
    state.activeUIN = 100000;
    return state;
}

const ListWindow listWindows[] = {
    {"blocked users",
     [] {
         auto window = std::make_unique<BlockedUsersWindowController>();
         // An empty handler will do, as the test asks whether the button is enabled and does not
         // press it.
         window->onUnblock = [](quint64, StoreCompletion<void>) {};
         return window;
     },
     [](QWidget& window, const QList<quint64>& uins) {
         ApplicationState state = signedInAsSomeone();
         state.blockedUINs = {uins.cbegin(), uins.cend()};
         static_cast<BlockedUsersWindowController&>(window).update(state);
     },
     "blockedTable", "unblockButton"},
    {"sessions",
     [] {
         auto window = std::make_unique<SessionsWindowController>();
         window->onRevoke = [](QString, StoreCompletion<void>) {};
         window->updateButtons();
         return window;
     },
     [](QWidget& window, const QList<quint64>& uins) {
         // The first is this computer's session, which the window lists first; the others
         // were last seen the longer ago the later they come.
         ApplicationState state = signedInAsSomeone();
         for (const quint64 uin : uins) {
             SessionInfo session;
             session.id = QString::number(uin);
             session.clientName = QStringLiteral("Client %1").arg(uin);
             // A higher UIN gets an earlier time: 100002 was last seen at 1699899998 and 100003
             // one second before that. With the newest first, rows therefore follow the ascending
             // UINs of the cases.
             session.lastSeenAt = Date::fromSecondsSince1970(1700000000.0 - double(uin));
             session.expiresAt = Date::fromSecondsSince1970(1800000000.0);
             session.current = uin == 100001;
             state.sessions.append(session);
         }
         static_cast<SessionsWindowController&>(window).update(state);
     },
     "sessionTable", "revokeButton"},
    {"authorization requests",
     [] {
         auto window = std::make_unique<AuthorizationRequestsWindowController>();
         window->onDecision = [](QString, bool, StoreCompletion<void>) {};
         return window;
     },
     [](QWidget& window, const QList<quint64>& uins) {
         ApplicationState state = signedInAsSomeone();
         for (const quint64 uin : uins)
             state.authorizationRequests.append({QString::number(uin), uin, QStringLiteral("User"), QString()});
         static_cast<AuthorizationRequestsWindowController&>(window).update(state);
     },
     "requestTable", "authorizeButton"},
    {"directory",
     [] {
         auto window = std::make_unique<GlobalDirectoryWindowController>();
         window->onSearch = [](DirectoryQuery, StoreCompletion<void>) {};
         window->onAddUser = [](quint64, QString, StoreCompletion<void>) {};
         // Puts the window into a running search; without it the results passed by show would be
         // ignored. The handler must be set before this call.
         window->search(100001);
         return window;
     },
     [](QWidget& window, const QList<quint64>& uins) {
         ApplicationState state = signedInAsSomeone();
         for (const quint64 uin : uins)
             state.directoryResults.append({uin, QStringLiteral("user"), {}, {}, {}, {}, true});
         static_cast<GlobalDirectoryWindowController&>(window).update(state);
     },
     "resultTable", "addButton"},
};

// Clicks a row as the user would, which also makes it the table's current row.
void clickRow(QTableView& table, int row)
{
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table. The window has to be shown first, so that the rows have their places.
    const QRect cell = table.visualRect(table.model()->index(row, 0));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
}

// The selection belongs to the row the user picked: when that row goes, nothing is selected
// and the row's action is off until the user picks again; it never passes to another row.
TEST(AccountListWindows, ARemovedRowTakesItsSelectionAlong)
{
    // clicked and selectedAfter are row numbers, with -1 for no selection. In "another row
    // leaves", 100003 is clicked at row 2; once 100002 is gone it sits at row 1, and the selection
    // must have moved with it.
    const struct {
        const char* name;
        QList<quint64> rows;
        int clicked;
        QList<quint64> next;
        int selectedAfter;
    } cases[] = {
        {"the picked row leaves", {100001, 100002, 100003}, 1, {100001, 100003}, -1},
        {"the last row leaves", {100001, 100002}, 1, {100001}, -1},
        {"the first row leaves", {100002, 100003}, 0, {100003}, -1},
        {"another row leaves", {100001, 100002, 100003}, 2, {100001, 100003}, 1},
        {"nothing leaves", {100001, 100002}, 1, {100001, 100002}, 1},
    };
    for (const ListWindow& list : listWindows) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(list.name) + ": " + c.name);
            // A new window for each case keeps a selection from one case out of the next.
            const std::unique_ptr<QWidget> window = list.make();
            window->show();
            QTableView& table = control<QTableView>(*window, list.table);
            list.show(*window, c.rows);
            clickRow(table, c.clicked);
            // Without this check, a click that selected nothing would let the cases expecting -1
            // pass for the wrong reason.
            ASSERT_EQ(test::selectedRow(table), c.clicked);
            ASSERT_TRUE(control<QAbstractButton>(*window, list.action).isEnabled());

            list.show(*window, c.next);
            EXPECT_EQ(test::selectedRow(table), c.selectedAfter);
            EXPECT_EQ(control<QAbstractButton>(*window, list.action).isEnabled(), c.selectedAfter >= 0);
            // Nothing is handed on later either, when a further row goes.
            if (c.selectedAfter < 0) {
                // Drops the first remaining row: {100001, 100003} becomes {100003}, and {100001}
                // becomes an empty list.
                list.show(*window, c.next.mid(1));
                EXPECT_EQ(test::selectedRow(table), -1);
            }
        }
    }
}

} // namespace
} // namespace zav
