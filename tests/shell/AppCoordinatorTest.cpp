/*
 * Drives an AppCoordinator through its calls and checks what a user would see: which windows are
 * up, what the status item callback receives and which alerts appear. The fixture's make() builds
 * the coordinator and signIn() takes it to the signed-in state that many of the tests start from.
 * Store changes are rendered later, so a test either calls renderPendingChanges() or runs the
 * event loop before it looks at the result. Dialog tests queue their answers in a
 * ScriptedAlertPresenter before the call that opens the dialogs, then read the recorded requests
 * in the order they were shown.
 */
#include "app/theme/ClassicSurfaceButton.h"
#include "app/windows/signin/AboutWindowController.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/store/ApplicationStore.h"
#include "infrastructure/auth/AuthErrors.h"
#include "app/shell/FreedesktopNotificationCenter.h"
#include "tests/conversation/FakeNotificationService.h"
#include "tests/conversation/PrivateSessionBus.h"
#include "tests/shell/CoordinatorFixture.h"

#include <QComboBox>
#include <QLineEdit>

namespace zav {
namespace {

using test::ScriptedAlertPresenter;

TEST_F(AppCoordinatorTest, ConstructionShowsTheMockSignInWindowAndRegistersOneObserver)
{
    // Construction alone has to show the window and register the observer; start() comes later in
    // this test, so nothing checked before it may depend on it.
    auto coordinator = make();
    ASSERT_NE(coordinator->login(), nullptr);
    EXPECT_TRUE(coordinator->login()->isVisible());
    EXPECT_TRUE(labelShows(coordinator->login(), "Local mock — no network connection"));
    ASSERT_TRUE(coordinator->observerID().has_value());
    EXPECT_EQ(coordinator->store().observers().size(), 1u);
    EXPECT_EQ(coordinator->store().observers().count(*coordinator->observerID()), 1u);

    // With no event processing in between, the restore task must already be finished when start()
    // returns in mock mode.
    coordinator->start();
    EXPECT_TRUE(coordinator->store().restoreTask().isFinished());
}

TEST_F(AppCoordinatorTest, SigningInDropsTheSignInWindowAndReportsTheStatus)
{
    auto coordinator = make();
    QList<MacStatusItemPresentation> reported;
    // Registered before signing in, so the reports made during sign-in land in the list too; the
    // sign-out below adds more to the same list.
    coordinator->setOnMenuBarChanged([&](const MacStatusItemPresentation& p) { reported.append(p); });
    signIn(*coordinator);
    EXPECT_EQ(coordinator->login(), nullptr);
    EXPECT_TRUE(coordinator->contacts().window()->isVisible());
    EXPECT_EQ(coordinator->renderedOwner(), coordinator->state().activeUIN);
    // last() on an empty list is invalid, so the test stops here if nothing was reported.
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last().presence, coordinator->state().selectedPresence);

    coordinator->openConversation(100009);
    ASSERT_NE(coordinator->conversation(), nullptr);
    EXPECT_TRUE(coordinator->conversation()->window()->isVisible());

    coordinator->signOut();
    // Forces the render that signOut() left pending, so the checks below need no event loop.
    coordinator->renderPendingChanges();
    EXPECT_FALSE(coordinator->contacts().window()->isVisible());
    EXPECT_EQ(coordinator->conversation(), nullptr);
    EXPECT_FALSE(coordinator->renderedOwner().has_value());
    ASSERT_NE(coordinator->login(), nullptr);
    EXPECT_TRUE(coordinator->login()->isVisible());
    // After sign-out the status item has to fall back to offline instead of keeping the presence
    // of the account that left.
    EXPECT_EQ(reported.last().presence, PresenceStatus::offline);
}

TEST_F(AppCoordinatorTest, ChangesInQuickSuccessionAreRenderedOnceWithTheLastOne)
{
    auto coordinator = make();
    signIn(*coordinator);
    QList<MacStatusItemPresentation> reported;
    // Hooked up after signIn() so that sign-in reports don't count towards the single report
    // expected below.
    coordinator->setOnMenuBarChanged([&](const MacStatusItemPresentation& p) { reported.append(p); });
    for (const PresenceStatus presence : {PresenceStatus::away, PresenceStatus::occupied, PresenceStatus::freeForChat,
                                          PresenceStatus::notAvailable})
        coordinator->setPresence(presence);
    // Nothing is rendered inside the changes; one render then shows the last of them.
    EXPECT_TRUE(reported.isEmpty());
    // Shows that the empty list above means a render is waiting, not that the changes went
    // unnoticed.
    EXPECT_FALSE(coordinator->rendersUpToDate());
    // The pending render runs from the event loop. Four changes (away, occupied, freeForChat,
    // notAvailable) give one report, and it carries notAvailable.
    ASSERT_TRUE(test::processEventsUntil([&] { return coordinator->rendersUpToDate(); }));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].presence, PresenceStatus::notAvailable);
    EXPECT_EQ(coordinator->contacts().statusButton()->text(), "N/A");
}

TEST_F(AppCoordinatorTest, TheContactListBroughtForwardShowsTheLatestState)
{
    auto coordinator = make();
    signIn(*coordinator);
    // The presence changes while the list is closed, and no events are processed before the button
    // text is read. reopen() therefore has to bring the contents up to date itself; merely showing
    // the window would leave the old presence on the button.
    coordinator->contacts().window()->close();
    coordinator->setPresence(PresenceStatus::away);
    coordinator->reopen();
    EXPECT_TRUE(coordinator->contacts().window()->isVisible());
    EXPECT_EQ(coordinator->contacts().statusButton()->text(), "Away");
}

// Window ▸ Contact List, a second start and a click on a notification all reopen: the
// window comes back from wherever the user put it.
TEST_F(AppCoordinatorTest, ReopeningBringsBackTheSignInWindowOrTheContactListFromAnyState)
{
    // One way of putting a window out of sight. The maximized field is the state expected after
    // reopening, and it is compared for the contact list, not for the sign-in window.
    struct Case {
        const char* name;
        std::function<void(QWidget&)> putAway;
        bool maximized;
    };
    const Case cases[] = {
        {"closed", [](QWidget& window) { window.close(); }, false},
        {"minimised", [](QWidget& window) { window.showMinimized(); }, false},
        {"maximised, then minimised",
         [](QWidget& window) {
             // Qt keeps the maximised flag when a maximised window is minimised, so the window now
             // carries both. Reopening must clear the minimised flag alone; a plain showNormal()
             // there would lose the maximised state and fail the last check.
             window.showMaximized();
             window.showMinimized();
         },
         true},
    };
    auto coordinator = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.putAway(*coordinator->login());
        coordinator->reopen();
        EXPECT_TRUE(coordinator->login()->isVisible());
        EXPECT_FALSE(coordinator->login()->isMinimized());
    }

    signIn(*coordinator);
    QWidget& contactList = *coordinator->contacts().window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every case the same starting point, so that a state left by one row can't decide
        // the outcome of the next.
        contactList.showNormal();
        c.putAway(contactList);
        coordinator->reopen();
        EXPECT_TRUE(contactList.isVisible());
        EXPECT_FALSE(contactList.isMinimized());
        EXPECT_EQ(contactList.isMaximized(), c.maximized);
    }
}

TEST_F(AppCoordinatorTest, ClickingANotificationBringsTheContactListBack)
{
    // The notification travels over a private D-Bus session bus, so the test neither needs nor
    // disturbs the desktop's own notification service.
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
    // Passes in the real notification center on its own bus connection, so the message and the
    // click cross D-Bus between it and the fake service.
    auto coordinator =
        make({"murvale", "--mock"}, {}, std::make_unique<FreedesktopNotificationCenter>(bus.connect("program")));
    signIn(*coordinator);
    QWidget& contactList = *coordinator->contacts().window();
    // Minimised first, so that the wait at the end has a visible change to observe.
    contactList.showMinimized();

    coordinator->handleIncomingMessage(100001);
    // Delivery over the bus is asynchronous. The click has to wait until the service holds the
    // notification, or there would be nothing to act on.
    ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 1; }));
    // The desktop notification specification uses the key "default" for a click on the
    // notification itself, as opposed to one of its buttons.
    service.invokeAction(1, QStringLiteral("default"));
    ASSERT_TRUE(test::processEventsUntil([&] { return !contactList.isMinimized(); }));
    EXPECT_TRUE(contactList.isVisible());
}

TEST_F(AppCoordinatorTest, ASignInWindowForAnotherAccountOutlivesLaterRenders)
{
    auto coordinator = make();
    signIn(*coordinator);
    coordinator->addAnotherAccount();
    // Kept to compare identity later: a window rebuilt by a render might look the same but would
    // have lost what was typed into it.
    LoginWindowController* another = coordinator->login();
    ASSERT_NE(another, nullptr);
    EXPECT_TRUE(labelShows(another, "Sign in with another account. Your current account remains saved."));

    // Any change while signed in renders; what the user typed must survive it.
    coordinator->store().notifyObservers();
    // Renders at once while an account is active, which is the state in which a sign-in window
    // would otherwise be dropped.
    coordinator->renderPendingChanges();
    EXPECT_EQ(coordinator->login(), another);
    EXPECT_TRUE(another->isVisible());

    // Completing the sign-in, unlike a mere render, does remove the extra window.
    signIn(*coordinator);
    EXPECT_EQ(coordinator->login(), nullptr);
}

TEST_F(AppCoordinatorTest, AccountWindowsNeedTheRealServiceInMockMode)
{
    auto coordinator = make();
    // Both openers share one signature, so pointers to them fit in one list. The presenter is
    // created inside the loop, which keeps the expected count at one alert per opener.
    for (auto opener : {&AppCoordinator::showRegistration, &AppCoordinator::showPasswordReset}) {
        ScriptedAlertPresenter alerts;
        alerts.answer(alertFirstButtonReturn);
        (coordinator.get()->*opener)();
        ASSERT_EQ(alerts.recorded().size(), 1);
        const AlertRequest& alert = alerts.recorded()[0].request;
        EXPECT_EQ(alert.messageText, "Real service mode is disabled");
        EXPECT_EQ(alert.informativeText, "This preparation build starts offline by default. Restart it explicitly "
                                         "with --real-service before using account creation or password recovery.");
        EXPECT_EQ(alert.style, AlertStyle::informational);
    }
}

TEST_F(AppCoordinatorTest, InformationDialogsShowTheirTexts)
{
    auto coordinator = make();
    ScriptedAlertPresenter alerts;
    // One answer for each of the four dialogs opened below; recorded()[0] to recorded()[3] follow
    // the order of those calls.
    for (int answer = 0; answer < 4; ++answer)
        alerts.answer(alertThirdButtonReturn);
    coordinator->presentHelpTopics();
    coordinator->showConnectionDiagnostics();
    // An empty list and a failed read must stay distinguishable: the first says that there are no
    // saved accounts, the second, just below, warns that they are unavailable.
    coordinator->showChangeActiveUserDialog(StoreResult<QList<LocalAccount>>::success({}));
    coordinator->showChangeActiveUserDialog(
        StoreResult<QList<LocalAccount>>::failure(std::make_exception_ptr(std::runtime_error("unreadable"))));
    ASSERT_EQ(alerts.recorded().size(), 4);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Murvale Help Topics");
    EXPECT_TRUE(alerts.recorded()[0].request.informativeText.startsWith("Double-click a contact to open a message window."));
    EXPECT_EQ(alerts.recorded()[0].request.buttonTitles, QStringList{"OK"});
    EXPECT_EQ(alerts.recorded()[1].request.messageText, "Connection Diagnostics");
    // Nobody has signed in during this test, hence "Not online". Just the start of the text is
    // pinned, so later lines may change freely.
    EXPECT_TRUE(alerts.recorded()[1].request.informativeText.startsWith("Mode: Local mock\nConnection: Not online"));
    EXPECT_EQ(alerts.recorded()[2].request.messageText, "Change The Active User");
    EXPECT_EQ(alerts.recorded()[2].request.informativeText, "No saved accounts are available.");
    // What informs shows the information icon, what asks the question mark; a failure keeps
    // the warning sign.
    EXPECT_EQ(alerts.recorded()[0].request.style, AlertStyle::informational);
    EXPECT_EQ(alerts.recorded()[1].request.style, AlertStyle::informational);
    EXPECT_EQ(alerts.recorded()[2].request.style, AlertStyle::question);
    EXPECT_EQ(alerts.recorded()[3].request.messageText, "Accounts Unavailable");
    EXPECT_EQ(alerts.recorded()[3].request.style, AlertStyle::warning);
}

TEST_F(AppCoordinatorTest, ReportsNeedASignedInServiceSession)
{
    auto coordinator = make();
    signIn(*coordinator);
    ChatMessage message;
    message.text = "spam";
    message.serverID = "server-1";

    // The reason is an index into the reason combo box, and lastTitle is the title of the alert
    // that ends the flow.
    struct Case {
        const char* name;
        int reason;
        QString comment;
        QString lastTitle;
    };
    // The first row needs no comment and gets as far as the mock-mode refusal. In the second,
    // reason 5 comes with "   \n", which is not empty but holds nothing except whitespace, so it
    // must count as no comment and stop earlier.
    const Case cases[] = {
        {"mock mode sends nothing", 1, "", "Report Not Submitted"},
        {"Other needs a comment", 5, "   \n", "Comment Required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAlertPresenter alerts;
        // Here the accessory view is the combo box itself, with two entries when one message is
        // supplied. The check uses EXPECT because an ASSERT would return without a value from a
        // lambda that has to return an answer.
        alerts.answerWith([](const AlertRequest& request) {
            auto* choice = qobject_cast<QComboBox*>(request.accessoryView);
            EXPECT_EQ(choice->count(), 2);
            choice->setCurrentIndex(1);
            return alertFirstButtonReturn;
        });
        // This dialog's accessory view is a container, and its controls are found by object name.
        // Renaming them in the dialog makes findChild return null here.
        alerts.answerWith([&c](const AlertRequest& request) {
            request.accessoryView->findChild<QComboBox*>("reportReasonChoice")->setCurrentIndex(c.reason);
            request.accessoryView->findChild<QLineEdit*>("reportComment")->setText(c.comment);
            return alertFirstButtonReturn;
        });
        // Closes the alert that reports the outcome, the third in the sequence.
        alerts.answer(alertFirstButtonReturn);
        coordinator->showReportDialog(100001, {message});
        ASSERT_EQ(alerts.recorded().size(), 3);
        EXPECT_EQ(alerts.recorded()[0].request.messageText, "Report User or Message");
        EXPECT_EQ(alerts.recorded()[1].request.messageText, "Why are you reporting this?");
        EXPECT_EQ(alerts.recorded()[2].request.messageText, c.lastTitle);
        EXPECT_EQ(alerts.recorded()[0].request.style, AlertStyle::question);
        EXPECT_EQ(alerts.recorded()[1].request.style, AlertStyle::question);
        EXPECT_EQ(alerts.recorded()[2].request.style, AlertStyle::warning);
    }
}

// The confirmation asks for the password first, and opens with the keyboard in its field.
TEST_F(AppCoordinatorTest, DeletionConfirmationOpensReadyForThePassword)
{
    auto coordinator = make();
    signIn(*coordinator);
    ScriptedAlertPresenter alerts;
    alerts.answer(alertFirstButtonReturn);
    QString focused;
    // The focused control is noted while the dialog is still up, since focus can't be read once it
    // has closed. Answering with the second button ends the flow there: two alerts are recorded
    // and no outcome follows.
    alerts.answerWith(test::noteFocusedControlThenAnswer(focused, alertSecondButtonReturn));
    coordinator->showDeleteAccountDialog();
    ASSERT_EQ(alerts.recorded().size(), 2);
    EXPECT_EQ(alerts.recorded()[1].request.messageText, "Confirm Permanent Deletion");
    EXPECT_EQ(focused.toStdString(), "deletionPassword");
}

TEST_F(AppCoordinatorTest, DeletionIsRefusedBeforeAnythingIsSent)
{
    auto coordinator = make();
    signIn(*coordinator);
    struct Case {
        const char* name;
        QString password;
        QString word;
        QString informative;
    };
    // The first two rows fail on input: "delete" doesn't match because the comparison is
    // case-sensitive, and DELETE doesn't help without a password. The third passes both checks and
    // is stopped for lack of a service connection, which shows that input is checked before the
    // connection.
    const Case cases[] = {
        {"lower-case word", "secret", "delete", "Enter your current password and type DELETE exactly."},
        {"empty password", "", "DELETE", "Enter your current password and type DELETE exactly."},
        {"mock mode", "secret", "DELETE",
         "Nothing was sent to the service: account deletion needs a signed-in connection to the service. Your "
         "account has not been deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAlertPresenter alerts;
        alerts.answer(alertFirstButtonReturn);
        QPointer<QLineEdit> passwordField;
        alerts.answerWith([&](const AlertRequest& request) {
            passwordField = request.accessoryView->findChild<QLineEdit*>("deletionPassword");
            passwordField->setText(c.password);
            request.accessoryView->findChild<QLineEdit*>("deletionConfirmation")->setText(c.word);
            return alertFirstButtonReturn;
        });
        alerts.answer(alertFirstButtonReturn);
        coordinator->showDeleteAccountDialog();
        // The initial warning, the confirmation and the refusal; a wrong entry leads to the
        // refusal and doesn't ask again.
        ASSERT_EQ(alerts.recorded().size(), 3);
        EXPECT_EQ(alerts.recorded()[0].request.messageText, "Permanently Delete Account?");
        EXPECT_EQ(alerts.recorded()[0].request.style, AlertStyle::critical);
        EXPECT_EQ(alerts.recorded()[1].request.messageText, "Confirm Permanent Deletion");
        EXPECT_EQ(alerts.recorded()[2].request.messageText, "Deletion Not Started");
        EXPECT_EQ(alerts.recorded()[2].request.informativeText, c.informative);
        // A refusal leaves the account signed in, which the next row also relies on.
        EXPECT_TRUE(coordinator->state().activeUIN.has_value());
    }
}

// A submitted report is good news: the information sign, not the warning one.
TEST_F(AppCoordinatorTest, ASubmittedReportInforms)
{
    // No sign-in is needed: the result is handed in directly, so the test covers how it is
    // presented and not how a report is sent.
    auto coordinator = make();
    ScriptedAlertPresenter alerts;
    alerts.answer(alertFirstButtonReturn);
    AbuseReportResult submitted;
    submitted.reportID = "rep-7";
    coordinator->showReportResult(StoreResult<AbuseReportResult>::success(submitted));
    ASSERT_EQ(alerts.recorded().size(), 1);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Report Submitted");
    EXPECT_EQ(alerts.recorded()[0].request.informativeText, "Support received report rep-7.");
    EXPECT_EQ(alerts.recorded()[0].request.style, AlertStyle::informational);
}

TEST_F(AppCoordinatorTest, DeletionResultsNameWhatHappened)
{
    auto coordinator = make();
    // showDeletionResult() is called without an object and receives the coordinator as a QPointer,
    // which turns null by itself if the coordinator is destroyed.
    const QPointer<AppCoordinator> self(coordinator.get());
    struct Case {
        const char* name;
        StoreResult<void> result;
        QString title;
        // Only the clean success informs; anything the user must act on warns.
        AlertStyle style;
    };
    // The title follows what is known about the account, the style whether something is left to
    // do. A failed local cleanup still reads "Account Deleted" because the service confirmed it,
    // but warns. A 401 is a definite refusal, while a malformed response leaves the outcome
    // unknown and must claim neither.
    const Case cases[] = {
        {"confirmed", StoreResult<void>::success(), "Account Deleted", AlertStyle::informational},
        {"local cleanup failed", StoreResult<void>::failure(ClientModeError::serverConfirmedLocalCleanupFailed()),
         "Account Deleted", AlertStyle::warning},
        {"refused by the service", StoreResult<void>::failure(AuthAPIError(401, "bad_password", "Wrong password.", {}, {})),
         "Account Not Deleted", AlertStyle::warning},
        {"no answer", StoreResult<void>::failure(AuthClientError::malformedResponse()), "Deletion Result Uncertain",
         AlertStyle::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAlertPresenter alerts;
        alerts.answer(alertFirstButtonReturn);
        QLineEdit password;
        password.setText("secret");
        AppCoordinator::showDeletionResult(self, c.result, &password);
        // The password has to be wiped from the field whatever the result, failures included.
        EXPECT_TRUE(password.text().isEmpty());
        ASSERT_EQ(alerts.recorded().size(), 1);
        EXPECT_EQ(alerts.recorded()[0].request.messageText, c.title);
        EXPECT_EQ(alerts.recorded()[0].request.style, c.style);
    }
}

TEST_F(AppCoordinatorTest, IncomingMessagesPlayTheMessageSoundOnlyWithoutNotifications)
{
    auto coordinator = make();
    signIn(*coordinator);
    const quint64 uin = *coordinator->state().activeUIN;
    for (const bool notifications : {false, true}) {
        MacPreferences preferences = MacPreferences::defaults();
        preferences.showMessageNotifications = notifications;
        // Preferences are saved per account, and nothing announces the change to the coordinator,
        // so the next message has to pick up the saved value by itself.
        preferencesStore().save(preferences, uin);
        // A new recorder on each pass keeps the sound of the first pass, with notifications off,
        // out of the second, where silence is expected.
        SoundRecorder sounds;
        coordinator->handleIncomingMessage(100001);
        EXPECT_EQ(sounds.played, notifications ? QStringList() : QStringList{"Glass"});
    }
}

TEST_F(AppCoordinatorTest, TheUnreadCountReachesTheStatusItemOnlyWhenAsked)
{
    auto coordinator = make();
    signIn(*coordinator);
    const quint64 uin = *coordinator->state().activeUIN;
    MacPreferences preferences = MacPreferences::defaults();
    // Saved before the callback is set and the render is forced, so the single report below is
    // made with the option already off.
    preferences.options[rawValue(MacPreferenceOption::showUnreadInMenuBar)] = false;
    preferencesStore().save(preferences, uin);
    QList<MacStatusItemPresentation> reported;
    coordinator->setOnMenuBarChanged([&](const MacStatusItemPresentation& p) { reported.append(p); });
    // Saving preferences is not a store change, so the observers are notified by hand to make a
    // render due.
    coordinator->store().notifyObservers();
    coordinator->renderPendingChanges();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].unreadCount, 0);

    // Applied preferences of another account change nothing.
    coordinator->preferencesApplied(uin + 1, MacPreferences::defaults());
    EXPECT_EQ(reported.size(), 1);
    // With the signed-in account's number the report arrives before the call returns, with no
    // render in between: the count goes from 1 to 2, whereas uin + 1 left it at 1.
    coordinator->preferencesApplied(uin, MacPreferences::defaults());
    EXPECT_EQ(reported.size(), 2);
}

} // namespace
} // namespace zav
