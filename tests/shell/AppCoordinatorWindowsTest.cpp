#include "app/theme/ClassicOptionButton.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/windows/account/AccountWindowParts.h"
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "app/windows/account/SessionsWindowController.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "tests/shell/CoordinatorFixture.h"

#include <QTableView>

#include <functional>

namespace zav {
namespace {

using test::ScriptedAlertPresenter;
using CoordinatorWindowsTest = AppCoordinatorTest;

struct StateWindow {
    const char* name;
    std::function<void(AppCoordinator&)> open;
    std::function<QWidget*(AppCoordinator&)> window;
};

const StateWindow stateWindows[] = {
    {"directory", &AppCoordinator::showDirectory, [](AppCoordinator& c) { return &c.directory(); }},
    {"blocked users", &AppCoordinator::showBlockedUsers, [](AppCoordinator& c) { return &c.blockedUsers(); }},
    {"authorization requests", &AppCoordinator::showAuthorizationRequests,
     [](AppCoordinator& c) { return &c.authorizationRequests(); }},
    {"sessions", &AppCoordinator::showSessions, [](AppCoordinator& c) { return &c.sessions(); }},
    {"change password", &AppCoordinator::showChangePassword,
     [](AppCoordinator& c) -> QWidget* { return c.changePasswordWindow(); }},
};

TEST_F(CoordinatorWindowsTest, AccountWindowsOpenOnlyWhileSignedInAndCloseAtSignOut)
{
    auto coordinator = make();
    for (const StateWindow& state : stateWindows) {
        SCOPED_TRACE(state.name);
        state.open(*coordinator);
        QWidget* window = state.window(*coordinator);
        EXPECT_TRUE(window == nullptr || !window->isVisible());
    }

    signIn(*coordinator);
    for (const StateWindow& state : stateWindows) {
        SCOPED_TRACE(state.name);
        state.open(*coordinator);
        QWidget* window = state.window(*coordinator);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
    }

    coordinator->signOut();
    for (const StateWindow& state : stateWindows) {
        SCOPED_TRACE(state.name);
        QWidget* window = state.window(*coordinator);
        EXPECT_TRUE(window == nullptr || !window->isVisible());
    }
    EXPECT_EQ(coordinator->changePasswordWindow(), nullptr);
}

TEST_F(CoordinatorWindowsTest, BlockingFromTheContactListShowsInTheBlockedUsersWindow)
{
    auto coordinator = make();
    signIn(*coordinator);
    coordinator->contacts().onShowBlockedUsers();
    auto* table = coordinator->blockedUsers().findChild<QTableView*>("blockedTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 0);

    coordinator->contacts().onSetBlocked(100001, true);
    EXPECT_EQ(coordinator->state().blockedUINs, std::set<quint64>{100001});
    EXPECT_EQ(table->model()->rowCount(), 1);

    // Unblocking in the window goes through the store; the shorter list comes with the state.
    ScriptedAlertPresenter alerts;
    alerts.answer(alertFirstButtonReturn);
    account::selectRow(*table, 0);
    coordinator->blockedUsers().confirmUnblock();
    EXPECT_TRUE(coordinator->state().blockedUINs.empty());
    EXPECT_EQ(table->model()->rowCount(), 0);
}

TEST_F(CoordinatorWindowsTest, AFailedBlockIsShownInAnAlert)
{
    auto coordinator = make();
    signIn(*coordinator);
    ScriptedAlertPresenter alerts;
    alerts.answer(alertFirstButtonReturn);
    alerts.answer(alertFirstButtonReturn);
    const quint64 own = *coordinator->state().activeUIN;
    coordinator->contacts().onSetBlocked(own, true);
    coordinator->contacts().onSetBlocked(own, false);
    ASSERT_EQ(alerts.recorded().size(), 2);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Could Not Block User");
    EXPECT_EQ(alerts.recorded()[1].request.messageText, "Could Not Unblock User");
    EXPECT_TRUE(coordinator->state().blockedUINs.empty());
}

TEST_F(CoordinatorWindowsTest, AddContactSearchesTheDirectoryAndContactInfoLooksTheUserUp)
{
    auto coordinator = make();
    EXPECT_TRUE(coordinator->contacts().addContactButton()->isEnabled());
    signIn(*coordinator);
    coordinator->contacts().onAddContact();
    EXPECT_TRUE(coordinator->directory().isVisible());

    coordinator->showContactInfo(100004);
    ASSERT_EQ(coordinator->state().directoryResults.size(), 1);
    EXPECT_EQ(coordinator->state().directoryResults[0].uin, 100004u);
    auto* table = coordinator->directory().findChild<QTableView*>("resultTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 1);
}

TEST_F(CoordinatorWindowsTest, ThePreferencesWindowFollowsTheSignedInAccount)
{
    auto coordinator = make();
    coordinator->showSecurityPreferences();
    PreferencesWindowController& window = coordinator->preferencesWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.selectedPage(), PreferencesPage::securityPrivacy);
    EXPECT_FALSE(window.ownerUIN().has_value());

    signIn(*coordinator);
    EXPECT_EQ(window.ownerUIN(), coordinator->state().activeUIN);
    coordinator->showNotificationPreferences();
    EXPECT_EQ(window.selectedPage(), PreferencesPage::events);

    coordinator->signOut();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.ownerUIN().has_value());
}

TEST_F(CoordinatorWindowsTest, AppliedPreferencesReachTheStatusItemAtOnce)
{
    auto coordinator = make();
    signIn(*coordinator);
    coordinator->store().openConversation(100001);
    QList<MacStatusItemPresentation> reported;
    coordinator->setOnMenuBarChanged([&](const MacStatusItemPresentation& p) { reported.append(p); });
    coordinator->showPreferences();
    PreferencesWindowController& window = coordinator->preferencesWindow();
    window.select(PreferencesPage::general, true);
    auto* unread = window.findChild<ClassicOptionButton*>("preference.showUnreadInMenuBar");
    ASSERT_NE(unread, nullptr);
    ASSERT_TRUE(unread->isChecked());
    unread->click();
    window.applyChanges();
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last().unreadCount, 0);
    EXPECT_FALSE(preferencesStore()
                     .load(*coordinator->state().activeUIN)
                     .isEnabled(MacPreferenceOption::showUnreadInMenuBar));
}

TEST_F(CoordinatorWindowsTest, PreferencesPageButtonsOpenTheirWindowsAndDialogs)
{
    auto coordinator = make();
    signIn(*coordinator);
    coordinator->showPreferences();
    PreferencesWindowController& window = coordinator->preferencesWindow();

    window.onManageBlocked();
    EXPECT_TRUE(coordinator->blockedUsers().isVisible());

    ScriptedAlertPresenter alerts;
    alerts.answer(alertSecondButtonReturn);
    alerts.answer(alertFirstButtonReturn);
    window.onDeleteAccount();
    window.onConnectionDiagnostics();
    ASSERT_EQ(alerts.recorded().size(), 2);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Permanently Delete Account?");
    EXPECT_EQ(alerts.recorded()[1].request.messageText, "Connection Diagnostics");
}

} // namespace
} // namespace zav
