#include "app/theme/ClassicOptionButton.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/windows/account/AccountWindowParts.h"
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "app/windows/account/MessageArchiveWindowController.h"
#include "app/windows/account/ProfileWindowController.h"
#include "app/windows/account/SessionsWindowController.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "app/windows/voice/AttachmentPlaybackWindowController.h"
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
    {"profile", &AppCoordinator::showProfile, [](AppCoordinator& c) { return &c.profile(); }},
    {"message archive", &AppCoordinator::showArchive, [](AppCoordinator& c) { return &c.archive(); }},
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
    coordinator->renderPendingChanges();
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
    coordinator->renderPendingChanges();
    EXPECT_EQ(coordinator->state().blockedUINs, std::set<quint64>{100001});
    EXPECT_EQ(table->model()->rowCount(), 1);

    // Unblocking in the window goes through the store; the shorter list comes with the state.
    ScriptedAlertPresenter alerts;
    alerts.answer(alertFirstButtonReturn);
    account::selectRow(*table, 0);
    coordinator->blockedUsers().confirmUnblock();
    coordinator->renderPendingChanges();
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
    ASSERT_TRUE(test::processEventsUntil([&] { return alerts.scriptFinished(); }));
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
    coordinator->renderPendingChanges();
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
    coordinator->renderPendingChanges();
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

namespace zav {
namespace {

TEST_F(CoordinatorWindowsTest, ADownloadedAttachmentOpensByItsKind)
{
    auto coordinator = make();
    QStringList offered;
    coordinator->setSaveLocationChooser([&](const QString& name) -> std::optional<QString> {
        offered.append(name);
        return std::nullopt;
    });
    AttachmentDescriptor file;
    file.kind = AttachmentKind::file;
    file.filename = "notes.txt";
    AttachmentDescriptor image;
    image.kind = AttachmentKind::image;
    image.filename = "broken.png";

    AttachmentDescriptor voice;
    voice.kind = AttachmentKind::voice;
    voice.filename = "huge.m4a";

    ScriptedAlertPresenter alerts;
    for (int answer = 0; answer < 3; ++answer)
        alerts.answer(alertFirstButtonReturn);
    coordinator->openAttachment(StoreResult<AttachmentDownload>::failure(ClientModeError::historyUnavailable()));
    coordinator->openAttachment(StoreResult<AttachmentDownload>::success({file, "text"}));
    coordinator->openAttachment(StoreResult<AttachmentDownload>::success({image, "not an image"}));
    coordinator->openAttachment(StoreResult<AttachmentDownload>::success(
        {voice, QByteArray(AttachmentPlaybackWindowController::maximumBytes + 1, 'x')}));
    EXPECT_EQ(offered, QStringList{"notes.txt"});
    ASSERT_EQ(alerts.recorded().size(), 3);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Could Not Download Attachment");
    EXPECT_EQ(alerts.recorded()[1].request.messageText, "Could Not Open Image");
    EXPECT_EQ(alerts.recorded()[2].request.messageText, "Could Not Play Voice Message");
}

TEST_F(CoordinatorWindowsTest, TheMessageWindowsAppearanceChangeGoesToTheStore)
{
    auto coordinator = make();
    signIn(*coordinator);
    coordinator->openConversation(100001);
    ASSERT_NE(coordinator->conversation(), nullptr);

    // The mock service keeps no appearance, so the store refuses the change: the refusal
    // must come back to the window once, as the text its alert shows.
    int calls = 0;
    std::optional<QString> failure;
    coordinator->conversation()->onUpdateAppearance(
        100001, ApplicationStore::defaultConversationAppearance(100001).appearance, false,
        [&](const std::optional<QString>& text) {
            ++calls;
            failure = text;
        });
    // It comes on a later turn of the event loop, when the store has finished its step.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(test::processEventsUntil([&] { return calls > 0; }));
    test::processEventsFor(20);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
}

} // namespace
} // namespace zav
