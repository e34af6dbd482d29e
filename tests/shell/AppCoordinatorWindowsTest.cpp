/*
 * Drives an AppCoordinator made by the fixture and checks which windows and alerts its calls bring
 * up and what these show. A test usually makes the coordinator, signs in, calls a show method or
 * one of the callbacks a window would call, then reads the widgets and the state. State changes
 * reach the windows later, so tests call renderPendingChanges or turn the event loop before they
 * look. Alerts are answered from a script, which has to be in place before the call that asks. The
 * table of account windows is shared by several tests, two of which keep arrays in the same order.
 */
#include "app/shell/ApplicationIdentity.h"
#include "app/store/StoreErrors.h"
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
#include "app/windows/conversation/ConversationStyle.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/conversation/MessageInputTextView.h"
#include "app/windows/conversation/MessageTranscriptTextView.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "app/windows/signin/AboutWindowController.h"
#include "app/windows/voice/AttachmentPlaybackWindowController.h"
#include "infrastructure/session/SessionValidationError.h"
#include "platform/ui/ModalAlert.h"
#include "tests/shell/CoordinatorFixture.h"
#include "tests/support/StoreTestAccess.h"
#include "tests/support/TextLayout.h"
#include "tests/support/WindowSystemTitle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>

#include <functional>

namespace zav {
namespace {

using test::ScriptedAlertPresenter;
using CoordinatorWindowsTest = AppCoordinatorTest;

// One window of the coordinator with the two ways the tests use it: asking for it to be shown, and
// looking it up without showing it.
struct StateWindow {
    const char* name;
    // Filled from a pointer to a member function; std::function calls that member on the
    // coordinator passed in.
    std::function<void(AppCoordinator&)> open;
    // May give null. Six of the rows take the address of a reference and so give a pointer even
    // before the window was opened, but the password window exists only for a while and is reached
    // by pointer.
    std::function<QWidget*(AppCoordinator&)> window;
};

// The position of a row matters: the title test and the title bar button test index their own
// arrays with it. A row added or moved here needs the same change in both, or a window is compared
// with its neighbour's values.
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

// Goes through the table three times, signed out, signed in and signed out again, so that a window
// that ignores the account's state shows up by name in the trace.
TEST_F(CoordinatorWindowsTest, AccountWindowsOpenOnlyWhileSignedInAndCloseAtSignOut)
{
    auto coordinator = make();
    // Signed out, opening must have no visible effect. Null is accepted as well as a hidden
    // window, since the password window need not exist at all.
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
        // An assertion, not an expectation, because the next line dereferences the pointer.
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
    }

    coordinator->signOut();
    // Closing the windows follows from the changed state, so the pending rendering is carried out
    // before they are looked at.
    coordinator->renderPendingChanges();
    // This time the windows are only looked up, not opened: they must have closed by themselves.
    for (const StateWindow& state : stateWindows) {
        SCOPED_TRACE(state.name);
        QWidget* window = state.window(*coordinator);
        EXPECT_TRUE(window == nullptr || !window->isVisible());
    }
    // The password window has to be gone, not merely hidden, so nothing typed into it outlasts the
    // account.
    EXPECT_EQ(coordinator->changePasswordWindow(), nullptr);
}

// Each window's title bar reads its own title and nothing after it, as the program names
// itself to the desktop.
TEST_F(CoordinatorWindowsTest, TitleBarsShowExactlyTheWindowsTitles)
{
    // Applied before any window is made, so that the titles are read under the naming the program
    // runs with. Qt can add an application's display name to a title bar, which is what would
    // spoil the exact comparisons below.
    applyApplicationIdentity();
    auto coordinator = make();
    ASSERT_NE(coordinator->login(), nullptr);
    EXPECT_EQ(test::windowSystemTitle(*coordinator->login()), "Murvale");
    coordinator->showAbout();
    EXPECT_EQ(test::windowSystemTitle(coordinator->about()), "About Murvale");

    signIn(*coordinator);
    // Built from the state after signing in, as activeUIN is empty before. A display name N with
    // the UIN 100000 gives "N (100000)", and the contact list and the archive both use this form.
    const QString owner = coordinator->state().displayName + " (" + QString::number(*coordinator->state().activeUIN) + ")";
    coordinator->showPreferences();
    // The message window is made by the first opened conversation, hence the null check after this
    // call and before its title is read.
    coordinator->openConversation(100009);
    ASSERT_NE(coordinator->conversation(), nullptr);
    const std::pair<QWidget*, QString> titles[] = {
        {coordinator->contacts().window(), owner},
        {&coordinator->preferencesWindow(), QStringLiteral("Murvale Preferences")},
        {coordinator->conversation()->window(), QStringLiteral("Mirela — Message Session")},
    };
    for (const auto& [window, title] : titles)
        EXPECT_EQ(test::windowSystemTitle(*window), title);

    // In the row order of stateWindows. The null at index 5 marks the message archive, whose title
    // contains the account's name and number and so is put together in the loop.
    const char* stateTitles[] = {"Murvale Global Directory Search Engine", "Blocked Users", "Authorization Requests",
                                 "Active Sessions", "My Murvale Details", nullptr, "Change Password"};
    // Runs over the table's size, not over the titles', so the two arrays must be equally long.
    for (std::size_t index = 0; index < std::size(stateWindows); ++index) {
        const StateWindow& state = stateWindows[index];
        SCOPED_TRACE(state.name);
        state.open(*coordinator);
        const QString expected = stateTitles[index] ? QString::fromUtf8(stateTitles[index])
                                                    : "Message Archive — " + owner;
        EXPECT_EQ(test::windowSystemTitle(*state.window(*coordinator)), expected);
    }

    // An alert has no title of its own; its title bar names the program.
    ModalAlert alert(AlertRequest{"Connection Diagnostics", {}, {}, nullptr, AlertStyle::informational});
    alert.show();
    EXPECT_EQ(test::windowSystemTitle(alert), "Murvale");
}

// Reads the buttons a window asks for in its flags, not those a window manager draws, so the
// result doesn't depend on the desktop the test runs on.
TEST_F(CoordinatorWindowsTest, AccountWindowsOfferTheTitleBarButtonsOfTheirKind)
{
    auto coordinator = make();
    signIn(*coordinator);
    // What differs between the windows. The close button is left out because the loop expects it
    // on each of them.
    struct Buttons {
        bool minimize;
        bool zoom;
    };
    // In the order of stateWindows: the resizable windows zoom, the password change only closes.
    const Buttons expected[] = {{true, false}, {true, false}, {true, false}, {true, true},
                                {true, false}, {true, true},  {false, false}};
    // For example, index 3 is the sessions window, expected with both buttons, and index 6 the
    // password change, expected with neither.
    for (std::size_t index = 0; index < std::size(stateWindows); ++index) {
        SCOPED_TRACE(stateWindows[index].name);
        stateWindows[index].open(*coordinator);
        const Qt::WindowFlags flags = stateWindows[index].window(*coordinator)->windowFlags();
        EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), expected[index].minimize);
        EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), expected[index].zoom);
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    }
}

// Every text a window and its controls can show: titles, labels, fields, tooltips, accessible
// names, list rows and menu items.
QStringList textsOf(const QWidget& window)
{
    QStringList texts{window.windowTitle()};
    // The window is put in by hand, since findChildren gives only the widgets below it.
    QList<const QWidget*> widgets{&window};
    // Searches the whole tree below the window, not just its direct children, so controls nested
    // in panels and pages are found too, also those not visible at the moment.
    for (const QWidget* child : window.findChildren<QWidget*>())
        widgets.append(child);
    for (const QWidget* widget : widgets) {
        // Unset texts are added as empty strings, so every widget adds at least three entries. The
        // caller's minimum count includes them.
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        // The type checks from here on are independent of each other, and a widget that fits none
        // of them still adds its tooltip, accessible texts and actions.
        if (auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        if (auto* field = qobject_cast<const QLineEdit*>(widget))
            texts << field->text() << field->placeholderText();
        if (auto* edit = qobject_cast<const QTextEdit*>(widget))
            texts << edit->toPlainText();
        // QPlainTextEdit doesn't derive from QTextEdit, so it needs its own cast; without it the
        // message input's text would be missed.
        if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
            texts << edit->toPlainText();
        // A view without a model has no rows to read, and asking it for them would dereference
        // null.
        if (auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
            const QAbstractItemModel& model = *view->model();
            // Counts the top-level rows only; rows nested under others in a tree model are not
            // visited.
            for (int row = 0; row < model.rowCount(); ++row) {
                for (int column = 0; column < model.columnCount(); ++column) {
                    // Read from the model rather than the screen, so rows scrolled out of sight
                    // count as well. A cell without a tooltip adds an empty string.
                    texts << model.index(row, column).data(Qt::DisplayRole).toString()
                          << model.index(row, column).data(Qt::ToolTipRole).toString();
                }
            }
        }
        // A QMenu is itself a widget and its items are its actions, so the menus found among the
        // children give their item texts here.
        for (const QAction* action : widget->actions())
            texts << action->text() << action->toolTip();
    }
    return texts;
}

// Opens the windows, brings up the alerts, gathers their texts in one list and searches it for
// words that belong to another system.
TEST_F(CoordinatorWindowsTest, NoWindowOrAlertSpeaksOfAnotherOperatingSystem)
{
    // The word boundaries keep longer words out: "Docked" or "Commands" doesn't match. The key
    // symbol stands outside the group because it isn't a word character, so a boundary beside it
    // would not be found where it stands alone.
    static const QRegularExpression otherSystem(
        QStringLiteral("\\b(macOS|Mac|Command|Cmd|Finder|Dock|System Settings|System Preferences)\\b|⌘"));
    auto coordinator = make();
    signIn(*coordinator);
    coordinator->showPreferences();
    coordinator->showAbout();
    coordinator->openConversation(100009);
    for (const StateWindow& state : stateWindows)
        state.open(*coordinator);
    ScriptedAlertPresenter alerts;
    // Queued before the calls, as an alert takes its answer when it is asked. The second button is
    // pressed in each of them.
    for (int answer = 0; answer < 6; ++answer)
        alerts.answer(alertSecondButtonReturn);
    coordinator->presentHelpTopics();
    coordinator->showConnectionDiagnostics();
    coordinator->showDeleteAccountDialog();
    // Shown once for a success and once for a failure, since the two outcomes have different texts
    // to search.
    AppCoordinator::showDeletionResult(coordinator.get(), StoreResult<void>::success(), nullptr);
    AppCoordinator::showDeletionResult(
        coordinator.get(),
        StoreResult<void>::failure(ClientModeError::serverConfirmedLocalCleanupFailed()), nullptr);

    QStringList shown;
    // topLevelWidgets also lists hidden windows, which are left out.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            shown += textsOf(*window);
    }
    // The scripted alerts never become windows, so their texts come from the recorded requests.
    for (const auto& alert : alerts.recorded())
        shown << alert.request.messageText << alert.request.informativeText << alert.request.buttonTitles;
    // Guards the search itself: if the gathering broke and returned little or nothing, the loop
    // below would pass without having checked anything.
    EXPECT_GT(shown.size(), 500);
    // The sessions are listed under the names their clients gave the service, this one's
    // protocol identity among them: the service's words, not the program's.
    for (QString text : shown) {
        // The text is a copy, so cutting names out leaves the list alone. Cutting the name, not
        // skipping the text, keeps the words around it under check: with a client called "X for
        // Mac", the text "X for Mac, active" is searched as ", active".
        for (const SessionInfo& session : coordinator->state().sessions)
            text.remove(session.clientName);
        EXPECT_FALSE(text.contains(otherSystem)) << text.toStdString();
    }
}

// Takes the key from the note in the preferences and presses it in the message input, so the two
// cannot drift apart unnoticed.
TEST_F(CoordinatorWindowsTest, TheSendKeyThePreferencesNameSendsTheMessage)
{
    auto coordinator = make();
    signIn(*coordinator);
    coordinator->showPreferences();
    const QString note = coordinator->preferencesWindow().findChild<QLabel*>("sendShortcutNote")->text();
    // The key's name is the part before the first four spaces: "Ctrl+Return    sends" would give
    // "Ctrl+Return". Index 0 is the first key combination of the parsed sequence.
    const QKeyCombination named = QKeySequence(note.section(QStringLiteral("    "), 0, 0))[0];
    // Qt gives Key_unknown for a name it can't parse. Stopping here tells a changed note apart
    // from an input that ignores the key.
    ASSERT_NE(named.key(), Qt::Key_unknown);

    coordinator->openConversation(100009);
    auto* input = coordinator->conversation()->window()->findChild<QPlainTextEdit*>("input");
    ASSERT_NE(input, nullptr);
    input->setPlainText("sent with the named key");
    QKeyEvent press(QEvent::KeyPress, named.key(), named.keyboardModifiers());
    // Delivered straight to the input, so the test doesn't need the window to be active or to have
    // the focus.
    QApplication::sendEvent(input, &press);
    // The message enters the conversation after the key press has returned, so the state is
    // polled. The list is fetched anew each time, as the state may have changed between polls.
    EXPECT_TRUE(test::processEventsUntil([&] {
        const auto& messages = coordinator->state().conversations.messages(100009);
        return std::any_of(messages.begin(), messages.end(),
                           [](const ChatMessage& message) { return message.text == "sent with the named key"; });
    }));
}

// Follows a block from the contact list to the other window and back again, checking both the
// state and the table at each stage.
TEST_F(CoordinatorWindowsTest, BlockingFromTheContactListShowsInTheBlockedUsersWindow)
{
    auto coordinator = make();
    signIn(*coordinator);
    // Calls the callback the contact list would call, which also checks that the coordinator has
    // connected it.
    coordinator->contacts().onShowBlockedUsers();
    auto* table = coordinator->blockedUsers().findChild<QTableView*>("blockedTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 0);

    coordinator->contacts().onSetBlocked(100001, true);
    // The table is filled from the state, so without this step it could still show the old count.
    coordinator->renderPendingChanges();
    EXPECT_EQ(coordinator->state().blockedUINs, std::set<quint64>{100001});
    EXPECT_EQ(table->model()->rowCount(), 1);

    // Unblocking in the window goes through the store; the shorter list comes with the state.
    ScriptedAlertPresenter alerts;
    alerts.answer(alertFirstButtonReturn);
    // The row is selected first because the unblocking is meant for the user picked in the table.
    // The first button, queued above, confirms it.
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
    // One answer for each of the two refusals below. They are queued up front because the alerts
    // come only later, in the event loop.
    alerts.answer(alertFirstButtonReturn);
    alerts.answer(alertFirstButtonReturn);
    // The account's own number is used because it is refused in both directions, which gives a
    // failed block and a failed unblock without a special service.
    const quint64 own = *coordinator->state().activeUIN;
    coordinator->contacts().onSetBlocked(own, true);
    coordinator->contacts().onSetBlocked(own, false);
    // The script is finished once both answers are used up, so this waits for both alerts and not
    // just the first.
    ASSERT_TRUE(test::processEventsUntil([&] { return alerts.scriptFinished(); }));
    ASSERT_EQ(alerts.recorded().size(), 2);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Could Not Block User");
    EXPECT_EQ(alerts.recorded()[1].request.messageText, "Could Not Unblock User");
    // A refused change must leave no trace in the state.
    EXPECT_TRUE(coordinator->state().blockedUINs.empty());
}

TEST_F(CoordinatorWindowsTest, AddContactSearchesTheDirectoryAndContactInfoLooksTheUserUp)
{
    auto coordinator = make();
    // The button is enabled before anyone has signed in, unlike the account windows, which stay
    // closed then.
    EXPECT_TRUE(coordinator->contacts().addContactButton()->isEnabled());
    signIn(*coordinator);
    coordinator->contacts().onAddContact();
    EXPECT_TRUE(coordinator->directory().isVisible());

    // A lookup for one known user, so exactly one result is expected, in the state and then in the
    // directory's table.
    coordinator->showContactInfo(100004);
    coordinator->renderPendingChanges();
    ASSERT_EQ(coordinator->state().directoryResults.size(), 1);
    EXPECT_EQ(coordinator->state().directoryResults[0].uin, 100004u);
    auto* table = coordinator->directory().findChild<QTableView*>("resultTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 1);
}

// Keeps one reference to the window across signing in and out: it is the same window that takes on
// the account and lets go of it.
TEST_F(CoordinatorWindowsTest, ThePreferencesWindowFollowsTheSignedInAccount)
{
    auto coordinator = make();
    // Opens without an account, unlike the windows in the table above, and then has no owner.
    coordinator->showSecurityPreferences();
    PreferencesWindowController& window = coordinator->preferencesWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.selectedPage(), PreferencesPage::securityPrivacy);
    EXPECT_FALSE(window.ownerUIN().has_value());

    signIn(*coordinator);
    // The window was already open when the account signed in, so it must pick up the owner without
    // being opened again.
    EXPECT_EQ(window.ownerUIN(), coordinator->state().activeUIN);
    coordinator->showNotificationPreferences();
    EXPECT_EQ(window.selectedPage(), PreferencesPage::events);

    coordinator->signOut();
    coordinator->renderPendingChanges();
    EXPECT_FALSE(window.isVisible());
    // Closing is not enough: a window that kept its owner would still refer to the account that
    // has left.
    EXPECT_FALSE(window.ownerUIN().has_value());
}

TEST_F(CoordinatorWindowsTest, AppliedPreferencesReachTheStatusItemAtOnce)
{
    auto coordinator = make();
    signIn(*coordinator);
    coordinator->store().openConversation(100001);
    QList<MacStatusItemPresentation> reported;
    // Installed after signing in, so the list holds only what is reported from here on.
    coordinator->setOnMenuBarChanged([&](const MacStatusItemPresentation& p) { reported.append(p); });
    coordinator->showPreferences();
    PreferencesWindowController& window = coordinator->preferencesWindow();
    window.select(PreferencesPage::general, true);
    auto* unread = window.findChild<ClassicOptionButton*>("preference.showUnreadInMenuBar");
    ASSERT_NE(unread, nullptr);
    // The option must start out on, since the click toggles it; starting from off, the test would
    // switch the count on instead.
    ASSERT_TRUE(unread->isChecked());
    unread->click();
    // The click changes only the page. The new value is reported and stored when the changes are
    // applied.
    window.applyChanges();
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last().unreadCount, 0);
    // Loaded again from the store under the account's number, which shows that the choice was
    // saved as well as displayed.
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
    // Answers are used in the order of the questions: the second button goes to the account
    // deletion, the first to the diagnostics.
    alerts.answer(alertSecondButtonReturn);
    alerts.answer(alertFirstButtonReturn);
    window.onDeleteAccount();
    window.onConnectionDiagnostics();
    // Exactly two also means that the deletion, answered with its second button, led to no further
    // alert.
    ASSERT_EQ(alerts.recorded().size(), 2);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Permanently Delete Account?");
    EXPECT_EQ(alerts.recorded()[1].request.messageText, "Connection Diagnostics");
}

} // namespace
} // namespace zav

namespace zav {
namespace {

// Sends four downloads through openAttachment: one that failed, a file, an image that can't be
// read and a voice message that is too long. Only the file leads to a save location; the others
// each end in an alert.
TEST_F(CoordinatorWindowsTest, ADownloadedAttachmentOpensByItsKind)
{
    auto coordinator = make();
    QStringList offered;
    // Takes the place of the save dialog and notes the suggested name. It gives no location, so
    // nothing is written to disk.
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
    // Three answers for four calls, as the file raises no alert.
    for (int answer = 0; answer < 3; ++answer)
        alerts.answer(alertFirstButtonReturn);
    coordinator->openAttachment(StoreResult<AttachmentDownload>::failure(SessionValidationError::messageTooLarge()));
    coordinator->openAttachment(StoreResult<AttachmentDownload>::success({file, "text"}));
    coordinator->openAttachment(StoreResult<AttachmentDownload>::success({image, "not an image"}));
    // One byte over the player's limit. The bytes are no sound either, but the size alone is
    // reason enough to refuse them.
    coordinator->openAttachment(StoreResult<AttachmentDownload>::success(
        {voice, QByteArray(AttachmentPlaybackWindowController::maximumBytes + 1, 'x')}));
    // The broken image and the oversized voice message must not fall back to being offered as
    // files.
    EXPECT_EQ(offered, QStringList{"notes.txt"});
    ASSERT_EQ(alerts.recorded().size(), 3);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Could Not Download Attachment");
    EXPECT_EQ(alerts.recorded()[0].request.informativeText, "messageTooLarge");
    EXPECT_EQ(alerts.recorded()[1].request.messageText, "Could Not Open Image");
    EXPECT_EQ(alerts.recorded()[2].request.messageText, "Could Not Play Voice Message");
}

TEST_F(CoordinatorWindowsTest, ALargeImageIsPreviewedSmallEnoughForItsAlertToFitTheScreen)
{
    auto coordinator = make();
    QImage picture(1600, 1000, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    // Writes into the byte array, which then holds a genuine PNG, so the image goes through the
    // same decoding as a downloaded one.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    AttachmentDescriptor image;
    image.kind = AttachmentKind::image;
    image.filename = "large.png";

    ScriptedAlertPresenter alerts;
    QSize preview;
    QSize alertSize;
    // Runs at the moment the alert would open, while the preview belongs to the request. The sizes
    // are copied out here and compared after the call.
    alerts.answerWith([&](const AlertRequest& request) {
        // An expectation followed by a check, because a fatal assertion can't be used in a
        // function that returns a value.
        EXPECT_NE(request.accessoryView, nullptr);
        if (request.accessoryView) {
            // The alert as it would open: its layout decides how much room the preview takes.
            ModalAlert alert(request, nullptr);
            alert.adjustSize();
            preview = request.accessoryView->size();
            alertSize = alert.size();
        }
        return alertSecondButtonReturn;
    });
    coordinator->openAttachment(StoreResult<AttachmentDownload>::success({image, png}));

    ASSERT_EQ(alerts.recorded().size(), 1);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "large.png");
    // The picture is scaled to a width of 520 with its proportions kept: 520 / 1600 is 0.325, and
    // 1000 times 0.325 is 325.
    EXPECT_EQ(preview, QSize(520, 325));
    // Leaves less than 180 beside the preview and less than 275 above and below it for the alert's
    // own text and buttons.
    EXPECT_LT(alertSize.width(), 700);
    EXPECT_LT(alertSize.height(), 600);
}

// Every opening and every rendering puts the shown peer's appearance into force: the one the
// server keeps for it, or the default appearance when it keeps none.
TEST_F(CoordinatorWindowsTest, EachConversationShowsItsOwnAppearanceOrTheDefault)
{
    auto coordinator = make();
    signIn(*coordinator);
    constexpr quint64 styled = 100001;
    constexpr quint64 plain = 100002;
    // Starts from the default and changes each value that expectShown can see, so a mix of the two
    // appearances fails as well.
    ConversationAppearanceState kept = ApplicationStore::defaultConversationAppearance(styled);
    kept.revision = 3;
    kept.appearance.fallbackFamily = ConversationFontFallback::mono;
    // A family that isn't installed, so the fallback chosen above has to supply the font.
    kept.appearance.preferredFont = QStringLiteral("No Such Font");
    // Counted in tenths: 160 is a size of 16.
    kept.appearance.fontSizeTenths = 160;
    kept.appearance.historyBackgroundRGB = 0x203040;
    kept.appearance.composerBackgroundRGB = 0x405060;
    StoreTestAccess::setConversationAppearance(coordinator->store(), kept);
    const ConversationAppearance standard = ApplicationStore::defaultConversationAppearance(plain).appearance;

    // Compares the controller's own record and then the widgets, since the record could be right
    // while the transcript or the input still has the last peer's colours.
    const auto expectShown = [&](const ConversationAppearance& appearance) {
        ConversationWindowController& window = *coordinator->conversation();
        EXPECT_EQ(window.appearance(), appearance);
        auto* transcript = window.window()->findChild<MessageTranscriptTextView*>("transcript");
        auto* composer = window.window()->findChild<MessageInputTextView*>("input");
        // Leaves only this lambda when it fails; the loop goes on with its next step.
        ASSERT_TRUE(transcript && composer);
        EXPECT_EQ(transcript->backgroundColor(), colorFromRGB(appearance.historyBackgroundRGB));
        EXPECT_EQ(composer->palette().color(QPalette::Base), colorFromRGB(appearance.composerBackgroundRGB));
        EXPECT_EQ(composer->font(), conversationFont(appearance));
    };

    // The steps alternate between the two peers, so each has to replace what the one before left
    // behind. The plain peer is opened first and gets tab 0, the styled one tab 1. The expected
    // values are references to locals that outlive the array.
    const struct {
        const char* name;
        std::function<void()> show;
        const ConversationAppearance& expected;
    } steps[] = {
        {"the plain peer in a new window", [&] { coordinator->openConversation(plain); }, standard},
        {"the styled peer, opened from outside", [&] { coordinator->openConversation(styled); }, kept.appearance},
        {"the plain peer, opened from outside", [&] { coordinator->openConversation(plain); }, standard},
        {"the styled peer's tab", [&] { coordinator->conversation()->selectTab(1); }, kept.appearance},
        {"the plain peer's tab", [&] { coordinator->conversation()->selectTab(0); }, standard},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.show();
        expectShown(step.expected);
    }
}

// Opened from outside the message window (the contact list, the archive), a conversation
// shows its newest message, also when the reader left its tab further up; switching tabs
// brings back the place where the reader left it.
TEST_F(CoordinatorWindowsTest, AConversationOpenedFromOutsideShowsItsNewestMessage)
{
    auto coordinator = make();
    signIn(*coordinator);
    constexpr quint64 anna = 100001;
    constexpr quint64 bob = 100002;
    for (const quint64 peer : {anna, bob}) {
        // Eighty messages for each peer, enough to overflow the transcript; a shorter conversation
        // would have no place to scroll to. The peer's number in the identifier keeps the two sets
        // apart, and timestamps one second apart give them a definite order.
        for (int i = 0; i < 80; ++i) {
            ChatMessage message;
            message.id = QStringLiteral("%1-%2").arg(peer).arg(i);
            message.serverID = QStringLiteral("server-") + message.id;
            message.peerUIN = peer;
            message.text = QStringLiteral("message number %1").arg(i);
            message.timestamp = Date::fromSecondsSince1970(1700000000.0 + i);
            message.delivery = DeliveryState::recipientDelivered;
            // Put into the store directly as messages already kept, so no sending or receiving is
            // involved.
            StoreTestAccess::apply(coordinator->store(), ApplicationAction::mergePersistedMessage(message));
        }
    }
    coordinator->openConversation(anna);
    const MessageTranscriptTextView* transcript =
        coordinator->conversation()->window()->findChild<MessageTranscriptTextView*>("transcript");
    // One transcript and one scroll bar serve both conversations, so the pointers stay good when
    // the tab changes.
    QScrollBar* bar = transcript->verticalScrollBar();
    // Scroll positions mean little until the text is laid out, because the bar's maximum still
    // grows. This is called after each change and before each reading.
    const auto settle = [transcript] { ASSERT_TRUE(test::processEventsUntilTextSettled(*transcript)); };
    settle();
    // With nothing to scroll, value and maximum would both be 0 and the next check would pass for
    // no reason.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A third of the way down is neither the top nor the bottom, so a position that was merely
    // reset can't be taken for one that was restored.
    bar->setValue(bar->maximum() / 3);
    const int reading = bar->value();

    coordinator->openConversation(bob);
    settle();
    EXPECT_EQ(bar->value(), bar->maximum()) << "a new tab";
    // Anna's conversation was opened first and is therefore tab 0.
    coordinator->conversation()->selectTab(0);
    settle();
    EXPECT_EQ(bar->value(), reading) << "back on the tab";
    // Her tab is already the one shown, so this call changes no tab and must still move to the
    // end.
    coordinator->openConversation(anna);
    settle();
    EXPECT_EQ(bar->value(), bar->maximum()) << "opened again from outside";
}

// Calls the message window's callback as the window would and follows the answer back to it.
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
    // A little more time after the first answer, so that a second one would be counted too.
    test::processEventsFor(20);
    EXPECT_EQ(calls, 1);
    // Without a text the update would have counted as successful, and reading the empty optional
    // below would be invalid.
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
}

} // namespace
} // namespace zav
