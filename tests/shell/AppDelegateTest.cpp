/*
 * Runs AppDelegate against a RecordingCoordinator, which writes the calls it receives into a list,
 * and a desktop whose tray and global menu are two switches. Launching makes the coordinator
 * through a factory and gives it a listener; tests then report states through that listener,
 * trigger menu items, send keys or close windows, and compare the calls or the windows. The
 * coordinator pointer is null until launch, so signing in comes after it. A change of the tray
 * under windows already shown is noticed by a repeated check, which tests wait for in the event
 * loop.
 */
#include "app/shell/AppDelegate.h"
#include "platform/ui/WindowBase.h"
#include "tests/shell/RecordingCoordinator.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include "tests/support/EventLoop.h"
#include "tests/support/UserClose.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QMenuBar>
#include <QWindow>

#include <gtest/gtest.h>

namespace zav {
namespace {

using test::RecordingCoordinator;

// A plain square whose colour tells the presences apart: a raw value of 3 gives the hue 120.
// Values up to 8 stay within the 359 that QColor accepts as a hue. The second argument makes no
// difference here.
QImage presenceImage(PresenceStatus presence, bool)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv(rawValue(presence) * 40, 200, 200));
    return image;
}

// Holds the delegate together with the things its callbacks write to and read from. Its members'
// order matters: the delegate comes last, so it is built after them and destroyed before them.
class AppDelegateTest : public testing::Test {
protected:
    // The callbacks capture this fixture and are asked again whenever the delegate needs them, so
    // a test can change the desktop after construction.
    AppDelegateTest()
        : delegate(
              [this] {
                  calls.append("make coordinator");
                  auto made = std::make_unique<RecordingCoordinator>(&calls);
                  // The plain pointer is kept before ownership passes to the delegate; it is valid
                  // for as long as the delegate keeps the coordinator.
                  coordinator = made.get();
                  return made;
              },
              &presenceImage,
              DesktopFacilities{[this] { return tray; }, [this] { return globalMenu; },
                                [this](QWidget* window) { attentionAskedFor.append(window); }})
    {
    }

    // Needs a launched delegate, which provides both the coordinator and its listener. The state
    // is filled in before the listener is called, so that whatever the delegate does on the report
    // already sees the account.
    void signIn(PresenceStatus selected = PresenceStatus::online)
    {
        coordinator->currentState.activeUIN = 100000;
        coordinator->currentState.selectedPresence = selected;
        coordinator->currentState.connection = ConnectionState::online(selected);
        coordinator->listener({selected, 0, MacVisualSkin::murvale});
    }

    // Finds an item by its exact text, with a doubled ampersand where the menu has one. When there
    // is none, it records a failure and returns null, which callers mostly dereference, so a wrong
    // title ends the test abruptly after naming it.
    QAction* item(const QMenu* menu, const QString& text) const
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }

    // Searches the menus from left to right and takes the first match: "About Murvale" stands in
    // the first and the last menu, and this gives the first one's.
    QAction* mainItem(const QString& text) const
    {
        for (const QMenu* menu : delegate.mainMenu()) {
            for (QAction* action : menu->actions()) {
                if (action->text() == text)
                    return action;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }

    QStringList calls;
    // Not owned, and null until the factory has run in launch.
    RecordingCoordinator* coordinator = nullptr;
    // The desktop: by default, like a plain window manager, without tray and global menu.
    bool tray = false;
    bool globalMenu = false;
    // The windows the window manager was asked to draw the user's eye to.
    QList<QWidget*> attentionAskedFor;
    // Declared last on purpose: the coordinator it owns writes to the list of calls, which must
    // still exist while the delegate is being destroyed.
    AppDelegate delegate;
};

TEST_F(AppDelegateTest, LaunchMakesTheCoordinatorMenusAndStatusItemThenStarts)
{
    delegate.launch();
    // The order counts: the listener is set before the start, so nothing reported while starting
    // is lost.
    EXPECT_EQ(calls, QStringList({"make coordinator", "setOnMenuBarChanged", "start"}));
    // There is no window on screen here, so the status item need not wait for one to be painted.
    ASSERT_NE(delegate.statusItem(), nullptr);
    EXPECT_EQ(delegate.mainMenu().size(), 4);
    // The program lives on in the tray without windows, so closing the last one must not end it.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    // Nothing reported yet: the item shows the offline presence without a count.
    EXPECT_EQ(delegate.statusItem()->toolTip(), "Murvale — Offline");
}

// The status item shows nothing in the first window: it comes up once that window has been
// painted, with what the coordinator reported meanwhile.
TEST_F(AppDelegateTest, StatusItemComesUpAfterTheFirstWindowIsPainted)
{
    QWidget window;
    window.resize(200, 100);
    bool painted = false;
    // Notes that the window was painted. It returns false so that the event still reaches the
    // window and the painting itself goes ahead.
    struct PaintWatch : QObject {
        bool* painted;
        explicit PaintWatch(bool* flag) : painted(flag) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                *painted = true;
            return false;
        }
    } watch(&painted);
    window.installEventFilter(&watch);
    // Showing only schedules the painting; it happens once the event loop runs, so the window is
    // still unpainted when the delegate launches.
    window.show();

    delegate.launch();
    EXPECT_EQ(delegate.statusItem(), nullptr);
    // Reported while there is no status item to show it, so the delegate has to keep it until the
    // item is made.
    coordinator->listener({PresenceStatus::away, 12, MacVisualSkin::murvale});
    ASSERT_TRUE(test::processEventsUntil([&] { return delegate.statusItem() != nullptr; }));
    // Shows the order of the two events: by the time the item existed, the window had been
    // painted.
    EXPECT_TRUE(painted);
    EXPECT_EQ(delegate.statusItem()->toolTip(), "Murvale — Away, 12 unread");
}

// A notification that arrives before then puts the item up at once, to show there.
TEST_F(AppDelegateTest, ANotificationBeforeTheFirstPaintStillReachesTheTray)
{
    // The event loop isn't run in this test, so the window stays unpainted and only the
    // notification can bring the item up.
    tray = true;
    QWidget window;
    window.show();
    delegate.launch();
    UserNotification notification;
    notification.title = "New Murvale message";
    delegate.showNotificationElsewhere(notification);
    ASSERT_NE(delegate.statusItem(), nullptr);
    ASSERT_TRUE(delegate.statusItem()->lastMessage().has_value());
    EXPECT_EQ(delegate.statusItem()->lastMessage()->title, "New Murvale message");
}

TEST_F(AppDelegateTest, MainMenuHasTheTitlesKeysAndIdentifiers)
{
    delegate.launch();
    // One expected item: the index of its menu, its title, its keys and the identifier it carries.
    // An empty key sequence means that the item must have none.
    struct Row {
        int menu;
        QString title;
        QKeySequence keys;
        QString identifier;
    };
    // Listed in menu order, since the titles are compared as ordered lists. A doubled ampersand is
    // how a Qt menu shows a single one.
    const Row rows[] = {
        {0, "About Murvale", {}, ""},
        {0, "Preferences…", QKeySequence(Qt::CTRL | Qt::Key_Comma), "preferences"},
        {0, "Hide Murvale", QKeySequence(Qt::CTRL | Qt::Key_H), ""},
        {0, "Quit Murvale", QKeySequence(Qt::CTRL | Qt::Key_Q), ""},
        {1, "My Details…", {}, "accountDetails"},
        {1, "Active Sessions…", {}, "activeSessions"},
        {1, "Message Archive…", {}, "messageArchive"},
        {1, "Security && Privacy…", {}, "securityPrivacy"},
        {1, "Notifications…", {}, "notifications"},
        {1, "Change Password…", {}, "changePassword"},
        {1, "Change Active User…", {}, "changeActiveUser"},
        {1, "Sign Out", {}, "signOut"},
        {2, "Contact List", QKeySequence(Qt::CTRL | Qt::Key_0), ""},
        {2, "Minimize", QKeySequence(Qt::CTRL | Qt::Key_M), ""},
        {3, "Help Topics…", QKeySequence(Qt::CTRL | Qt::Key_Question), ""},
        {3, "About Murvale", {}, ""},
    };
    const QStringList menuTitles = {"Murvale", "My UIN", "Window", "Help"};
    QList<QStringList> titles(4);
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(delegate.mainMenu()[index]->title(), menuTitles[index]);
        // Separators are skipped; only the items with text are compared.
        for (const QAction* action : delegate.mainMenu()[index]->actions()) {
            if (!action->isSeparator())
                titles[index].append(action->text());
        }
    }
    QList<QStringList> expectedTitles(4);
    for (const Row& row : rows) {
        expectedTitles[row.menu].append(row.title);
        // Looked up within the row's own menu, because "About Murvale" occurs in two of them.
        const QAction* action = item(delegate.mainMenu()[row.menu], row.title);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), row.keys) << row.title.toStdString();
        EXPECT_EQ(action->property("identifier").toString(), row.identifier) << row.title.toStdString();
    }
    // The loop above finds missing items and wrong keys; this comparison also finds items that are
    // extra or out of order.
    EXPECT_EQ(titles, expectedTitles);
    // The accessible label has a single ampersand, as the doubled one is only a menu's way of
    // writing it and would be read out as two.
    EXPECT_EQ(item(delegate.mainMenu()[1], "Security && Privacy…")->property("accessibilityLabel").toString(),
              "Security & Privacy");
}

// Goes from signed out to signed in and back, so items that were enabled once and never disabled
// again are caught.
TEST_F(AppDelegateTest, MenuItemsFollowTheSignedInState)
{
    delegate.launch();
    const QStringList accountItems = {"Preferences…",   "My Details…",      "Active Sessions…",
                                      "Message Archive…", "Security && Privacy…", "Notifications…",
                                      "Change Password…", "Change Active User…", "Sign Out"};
    const QStringList alwaysAvailable = {"About Murvale", "Hide Murvale", "Quit Murvale",
                                         "Contact List",  "Minimize",     "Help Topics…"};
    // Right after launch nothing has been reported, and the account's items must already be
    // disabled.
    for (const QString& title : accountItems)
        EXPECT_FALSE(mainItem(title)->isEnabled()) << title.toStdString();
    for (const QString& title : alwaysAvailable)
        EXPECT_TRUE(mainItem(title)->isEnabled()) << title.toStdString();

    signIn();
    for (const QString& title : accountItems + alwaysAvailable)
        EXPECT_TRUE(mainItem(title)->isEnabled()) << title.toStdString();

    coordinator->currentState = ApplicationState::signedOut(true);
    // An empty report is enough: the items follow the coordinator's state, and the report is what
    // makes the delegate look at it.
    coordinator->listener({});
    for (const QString& title : accountItems)
        EXPECT_FALSE(mainItem(title)->isEnabled()) << title.toStdString();
}

TEST_F(AppDelegateTest, MenuItemsReachTheCoordinator)
{
    delegate.launch();
    // Needed before the loop, as triggering a disabled item does nothing and most of these belong
    // to the account.
    signIn();
    const QList<QPair<QString, QString>> rows = {
        {"About Murvale", "showAbout"},
        {"Preferences…", "showPreferences"},
        {"My Details…", "showProfile"},
        {"Active Sessions…", "showSessions"},
        {"Message Archive…", "showArchive"},
        {"Security && Privacy…", "showSecurityPreferences"},
        {"Notifications…", "showNotificationPreferences"},
        {"Change Password…", "showChangePassword"},
        {"Change Active User…", "changeActiveUser"},
        {"Sign Out", "signOut"},
        {"Contact List", "reopen"},
        {"Help Topics…", "presentHelpTopics"},
    };
    for (const auto& [title, call] : rows) {
        // Cleared before each item, so the comparison shows that it made exactly one call and no
        // other.
        calls.clear();
        mainItem(title)->trigger();
        EXPECT_EQ(calls, QStringList({call})) << title.toStdString();
    }
}

TEST_F(AppDelegateTest, StatusMenuFollowsTheSignedInStateWhenItOpens)
{
    delegate.launch();
    QMenu* menu = delegate.statusMenu();
    // The empty strings are the separators. The presences stand between them in the order the menu
    // offers them.
    const QStringList expected = {"Show Contact List", "Preferences…", "", "Offline", "Online", "Away", "N/A",
                                  "Occupied", "Do Not Disturb", "Free for Chat", "Invisible", "", "Sign Out",
                                  "Quit Murvale"};
    QStringList titles;
    // Compares only as many items as are expected, so items that follow "Quit Murvale" would not
    // be noticed here.
    for (const QAction* action : menu->actions().mid(0, expected.size()))
        titles.append(action->text());
    EXPECT_EQ(titles, expected);

    // Sent by hand in place of opening the menu, since that is when the items are brought up to
    // date.
    emit menu->aboutToShow();
    for (const char* title : {"Preferences…", "Away", "Online", "Sign Out"})
        EXPECT_FALSE(item(menu, title)->isEnabled()) << title;
    for (const char* title : {"Show Contact List", "Quit Murvale"})
        EXPECT_TRUE(item(menu, title)->isEnabled()) << title;

    signIn(PresenceStatus::away);
    emit menu->aboutToShow();
    for (const char* title : {"Preferences…", "Away", "Online", "Sign Out"})
        EXPECT_TRUE(item(menu, title)->isEnabled()) << title;
    // The check mark follows the presence selected at sign-in, away, and must not stay on any
    // former one.
    EXPECT_TRUE(item(menu, "Away")->isChecked());
    EXPECT_FALSE(item(menu, "Online")->isChecked());
    for (const QAction* action : menu->actions()) {
        if (action->property("identifier") == "presence") {
            EXPECT_FALSE(action->icon().isNull());
        }
        // The keys belong to the main menu. Were this menu to have them too, Qt would find two
        // actions for one key and treat it as ambiguous.
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
}

TEST_F(AppDelegateTest, ChoosingAPresenceSetsIt)
{
    delegate.launch();
    signIn();
    // Drops the calls made by launching, so only the choice of a presence is compared.
    calls.clear();
    item(delegate.statusMenu(), "Do Not Disturb")->trigger();
    EXPECT_EQ(calls, QStringList({"setPresence Do Not Disturb"}));

    calls.clear();
    QAction stray;
    // Data that names no presence: one below and one above the range, a string that could be
    // converted to a number but isn't one, and nothing at all. Each must be ignored without a
    // call.
    for (const QVariant& data : {QVariant(0), QVariant(9), QVariant("3"), QVariant()}) {
        stray.setData(data);
        delegate.selectPresence(&stray);
    }
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(AppDelegateTest, ReportedPresentationsReachTheStatusItem)
{
    delegate.launch();
    coordinator->listener({PresenceStatus::away, 12, MacVisualSkin::murvale});
    EXPECT_EQ(delegate.statusItem()->toolTip(), "Murvale — Away, 12 unread");
    // The status item's title is the bare count, while the tooltip spells out the presence and the
    // count.
    EXPECT_EQ(delegate.statusItem()->title(), "12");
    EXPECT_EQ(delegate.statusPresentation(), (MacStatusItemPresentation{PresenceStatus::away, 12, MacVisualSkin::murvale}));
}

TEST_F(AppDelegateTest, QuittingAsksOnlyWhenSignedInWithTheOptionOn)
{
    // Lists the inputs, the answer given and whether the program may quit. Without an answer no
    // alert may appear at all.
    struct Case {
        const char* name;
        bool signedIn;
        bool confirmExit;
        std::optional<int> answer; // none: no question expected
        bool quits;
    };
    // The last row answers 0, which is neither button: a question that was closed counts as a
    // refusal, like Cancel.
    const Case cases[] = {
        {"signed out never asks", false, true, std::nullopt, true},
        {"option off", true, false, std::nullopt, true},
        {"option on, Quit", true, true, alertFirstButtonReturn, true},
        {"option on, Cancel", true, true, alertSecondButtonReturn, false},
        {"option on, closed", true, true, 0, false},
    };
    delegate.launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new presenter for each case, so the recorded alerts start from none.
        test::ScriptedAlertPresenter alerts;
        if (c.answer)
            alerts.answer(*c.answer);
        // Each case starts signed out and signs in only if it asks to, so no account is left from
        // the case before.
        coordinator->currentState = ApplicationState::signedOut(true);
        if (c.signedIn)
            signIn();
        coordinator->confirmExit = c.confirmExit;
        EXPECT_EQ(delegate.confirmQuit(), c.quits);
        // Checks the number of questions before the first one is read, and for the cases without
        // an answer shows that nothing was asked.
        ASSERT_EQ(alerts.recorded().size(), c.answer ? 1 : 0);
        if (c.answer) {
            const AlertRequest& asked = alerts.recorded()[0].request;
            EXPECT_EQ(asked.messageText, "Quit Murvale?");
            EXPECT_EQ(asked.informativeText,
                      "You will stop receiving messages on this computer until the application is opened again.");
            EXPECT_EQ(asked.buttonTitles, QStringList({"Quit", "Cancel"}));
            EXPECT_EQ(asked.style, AlertStyle::question);
        }
    }
}

// The question about quitting closes with the other dialogs when the account ends under it
// (a sign-out, a switch): it was asked for that account, so the one signed in now decides.
TEST_F(AppDelegateTest, AQuestionClosedByTheAccountsEndIsAnsweredForTheAccountAfterIt)
{
    delegate.launch();
    // The account present after the question closes, whether it wants to be asked, and the result.
    // A second question is expected only where the new account asks for one.
    const struct {
        const char* name;
        std::optional<quint64> after; // none: signed out
        bool afterAsks;
        bool quits;
        int questions;
    } cases[] = {
        {"signed out under it", std::nullopt, false, true, 1},
        {"switched to an account that does not ask", 100001, false, true, 1},
        {"switched to an account that asks, then Cancel", 100001, true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the account 100000, as the case before has left another one or none in the
        // state.
        signIn();
        coordinator->confirmExit = true;
        test::ScriptedAlertPresenter alerts;
        // Runs while the question is open and changes the account underneath it. In the last case
        // the first question is closed, account 100001 asks again, that question gets Cancel, and
        // the program stays after two questions.
        alerts.answerWith([&](const AlertRequest&) {
            coordinator->currentState.activeUIN = c.after;
            coordinator->confirmExit = c.afterAsks;
            return alertSecondButtonReturn; // as the closed question answers
        });
        // Used only where a second question comes; the first two cases leave it unused.
        alerts.answer(alertSecondButtonReturn);
        EXPECT_EQ(delegate.confirmQuit(), c.quits);
        EXPECT_EQ(alerts.recorded().size(), c.questions);
    }
}

TEST_F(AppDelegateTest, MenuKeysWorkInEveryWindow)
{
    delegate.launch();
    signIn();
    QWidget window;
    window.show();
    // Qt matches shortcuts for the active window, so the window is made active before keys are
    // sent. It is a plain window without a menu bar, which shows that the keys don't depend on
    // one.
    QApplication::setActiveWindow(&window);
    calls.clear();
    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList({"reopen", "showPreferences"}));
}

TEST_F(AppDelegateTest, AQuitRequestFromAnyWindowIsConfirmedFirst)
{
    delegate.launch();
    signIn();
    coordinator->confirmExit = true;
    test::ScriptedAlertPresenter alerts;
    alerts.answer(alertSecondButtonReturn);
    // As a window's own exit item sends it.
    QEvent quit(QEvent::Quit);
    // sendEvent returns after the event has been handled, so the alert and the event can be
    // examined at once.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    ASSERT_EQ(alerts.recorded().size(), 1);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, "Quit Murvale?");
    // An event starts out accepted, so this shows that the quit was turned down and not merely
    // left alone.
    EXPECT_FALSE(quit.isAccepted());
}

TEST_F(AppDelegateTest, MenuBarsShareTheMainMenusItems)
{
    delegate.launch();
    QWidget window;
    QMenuBar* bar = delegate.makeMenuBar(&window);
    ASSERT_EQ(bar->actions().size(), 4);
    for (int index = 0; index < 4; ++index) {
        const QMenu* menu = bar->actions()[index]->menu();
        EXPECT_EQ(menu->title(), delegate.mainMenu()[index]->title());
        // Compares pointers, so the bar holds the very same items and not copies. Enabling an item
        // or changing its text in the main menu therefore shows in each bar.
        EXPECT_EQ(menu->actions(), delegate.mainMenu()[index]->actions());
    }
}

// A window of the program's own kind with a content size of 340 by 220, which the geometry checks
// below rely on. It has no minimise button.
class FixedWindow : public WindowBase {
public:
    FixedWindow() : WindowBase(QSize(340, 220), QStringLiteral("Murvale")) {}
};

TEST_F(AppDelegateTest, WindowsCarryTheMainMenuOnlyWhereTheDesktopShowsItNowhereElse)
{
    // Two different facts about the bar: whether the window has one in its own layout, and whether
    // a bar exists under it at all. With a global menu the second is true and the first is not.
    struct Case {
        const char* name;
        bool globalMenu;
        bool tray;
        bool barInWindow;
        bool anyBar;
    };
    const Case cases[] = {
        {"neither", false, false, true, true},
        {"tray menu", false, true, false, false},
        {"global menu", true, false, false, true},
        {"both", true, true, false, true},
    };
    delegate.launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window is made, as the desktop is looked at when a window is shown.
        globalMenu = c.globalMenu;
        tray = c.tray;
        FixedWindow window;
        window.show();
        EXPECT_EQ(window.menuBar() != nullptr, c.barInWindow);
        EXPECT_EQ(window.findChild<QMenuBar*>() != nullptr, c.anyBar);
        // The bar adds its height to the window; the content keeps its own size.
        EXPECT_EQ(window.contentRect().size(), QSize(340, 220));
        // The menus the coordinator is told to put into windows must agree with what the windows
        // do: the whole main menu where they have a bar, and none otherwise.
        const QList<QMenu*> carried = coordinator->menusForWindows();
        EXPECT_EQ(carried, c.barInWindow ? delegate.mainMenu() : QList<QMenu*>());
        // Showing the window again adds nothing.
        window.hide();
        window.show();
        EXPECT_LE(window.findChildren<QMenuBar*>().size(), 1);
    }
}

// A tray may come or go while windows are shown: they gain or lose their menu bar as the
// desktop's check finds it, and a hidden window follows as it is shown again.
TEST_F(AppDelegateTest, WindowsFollowTheTrayComingAndGoing)
{
    delegate.launch();
    FixedWindow shown;
    shown.show();
    FixedWindow hidden;
    hidden.show();
    hidden.hide();
    ASSERT_NE(shown.menuBar(), nullptr);
    // Measured instead of assumed, since the height depends on the style and the font. It is the
    // exact amount by which the window must grow and shrink.
    const int barHeight = shown.menuBar()->height();
    EXPECT_EQ(shown.size(), QSize(340, 220 + barHeight));

    // Three intervals of the repeated check, so a single late one doesn't fail the test.
    const int wait = 3 * int(AppDelegate::desktopCheckInterval.count());
    tray = true;
    ASSERT_TRUE(test::processEventsUntil([&] { return shown.menuBar() == nullptr; }, wait));
    EXPECT_EQ(shown.findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(shown.size(), QSize(340, 220));
    EXPECT_EQ(shown.contentRect(), QRect(0, 0, 340, 220));
    // The hidden window missed the change, so showing it has to bring it up to date without
    // waiting for a check.
    hidden.show();
    EXPECT_EQ(hidden.menuBar(), nullptr);
    EXPECT_EQ(hidden.size(), QSize(340, 220));
    hidden.hide();

    tray = false;
    ASSERT_TRUE(test::processEventsUntil([&] { return shown.menuBar() != nullptr; }, wait));
    EXPECT_EQ(shown.size(), QSize(340, 220 + barHeight));
    // The content moves down by the height of the bar and keeps its size.
    EXPECT_EQ(shown.contentRect(), QRect(0, barHeight, 340, 220));
    hidden.show();
    EXPECT_NE(hidden.menuBar(), nullptr);
    // The bar went and came back, and no old one may remain under the window.
    EXPECT_EQ(shown.findChildren<QMenuBar*>().size(), 1);
}

// Windows hidden while the tray led back to them would be out of reach once it goes: with
// nothing left on screen the program comes forward, as when it is started again.
TEST_F(AppDelegateTest, AProgramWithNothingOnScreenComesForwardWhenTheTrayGoes)
{
    tray = true;
    delegate.launch();
    const int wait = 3 * int(AppDelegate::desktopCheckInterval.count());
    // Of the program's own kind, so that its menu bar tells when the delegate has noticed a change
    // of the tray.
    FixedWindow window;
    window.show();
    ASSERT_EQ(window.menuBar(), nullptr);

    // With a window on screen, the tray's going gives it its menu bar and nothing more.
    tray = false;
    ASSERT_TRUE(test::processEventsUntil([&] { return window.menuBar() != nullptr; }, wait));
    EXPECT_FALSE(calls.contains("reopen"));

    // The tray comes back, the window is closed to it, and the tray goes again.
    tray = true;
    // Waiting here is necessary: if the tray came and went between two checks, the delegate would
    // never see it go.
    ASSERT_TRUE(test::processEventsUntil([&] { return window.menuBar() == nullptr; }, wait));
    // Now nothing is on screen, which is the one difference from the first time the tray went.
    window.hide();
    tray = false;
    EXPECT_TRUE(test::processEventsUntil([&] { return calls.contains("reopen"); }, wait));
}

// The same window with the minimise button allowed, so the two differ in nothing else.
class MinimizableWindow : public FixedWindow {
public:
    MinimizableWindow() { allowMinimizing(); }
};

// Windows made without a minimise button are left where they are: a plain window manager
// may offer nothing to bring them back from.
TEST_F(AppDelegateTest, MinimizeActsOnlyOnWindowsThatCanBeMinimised)
{
    delegate.launch();
    // Windows are made by a function so that each case gets a new one, in its initial state.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        bool minimised;
    };
    // A bare QWidget gets a minimise button by default; the program's own windows have one only
    // when they allow it, and a dialog has none.
    const Case cases[] = {
        {"plain window", [] { return std::make_unique<QWidget>(); }, true},
        {"window with a minimise button", [] { return std::make_unique<MinimizableWindow>(); }, true},
        {"window without one", [] { return std::make_unique<FixedWindow>(); }, false},
        {"dialog", [] { return std::make_unique<QDialog>(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> window = c.make();
        window->show();
        // The command acts on the active window, so the window under test has to be it.
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(window->isMinimized(), c.minimised);
        // Qt counts a minimised window as visible, so this holds in all four cases. It fails if
        // the command hides a window instead.
        EXPECT_TRUE(window->isVisible());
    }
}

// With a tray, Hide takes every window away and the tray brings them back. Without one
// nothing would, so the windows are minimised instead, each that can be. The tray icon
// itself, on X11 a window docked in the tray past the window manager, stays either way.
TEST_F(AppDelegateTest, HideMinimisesTheWindowsWhereThereIsNoTray)
{
    delegate.launch();
    // The windows are made anew in each pass, as the first one leaves them minimised.
    for (const bool withTray : {false, true}) {
        SCOPED_TRACE(withTray ? "with a tray" : "without a tray");
        tray = withTray;
        QWidget contactList;
        contactList.show();
        FixedWindow signIn;
        signIn.show();
        // The flags of an icon docked in a tray: without a frame and not managed by the window
        // manager. By these the program can tell it from its windows.
        QWidget trayIcon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        trayIcon.show();
        mainItem("Hide Murvale")->trigger();
        EXPECT_EQ(contactList.isVisible(), !withTray);
        // With a tray the list is hidden and not minimised; without one it is minimised, and so
        // still visible to Qt.
        EXPECT_EQ(contactList.isMinimized(), !withTray);
        EXPECT_EQ(signIn.isVisible(), !withTray);
        // It has no minimise button, so without a tray it stays on screen as it was, and with one
        // it is hidden.
        EXPECT_FALSE(signIn.isMinimized());
        EXPECT_TRUE(trayIcon.isVisible());
        EXPECT_FALSE(trayIcon.isMinimized());
    }
}

// Without a tray, a contact list closed by the user would leave the program signed in with
// nothing on screen: the close becomes a quit request instead, and the window stays until
// the quit goes ahead. The program's own closing (at sign-out) closes it as before. Signed
// out, the sign-in window is the one window left, and closing it quits the same way.
TEST_F(AppDelegateTest, ClosingTheMainWindowQuitsOnlyWhereThereIsNoTray)
{
    delegate.launch();
    QWidget contactList;
    QWidget signInWindow;
    QWidget other;
    // Tells the coordinator which windows are its main ones; the delegate treats the third as any
    // other window.
    coordinator->contactList = &contactList;
    coordinator->signInWindow = &signInWindow;
    // The result depends on four things together: the tray, the account, which window it is and
    // who closes it. From the first row, in which the window stays, each of the next three changes
    // one of them and lets it close.
    struct Case {
        const char* name;
        bool tray;
        bool signedIn;
        QWidget* window;
        bool byTheUser;
        bool stays;
    };
    const Case cases[] = {
        {"contact list, no tray", false, true, &contactList, true, true},
        {"contact list, tray", true, true, &contactList, true, false},
        {"contact list closed by the program", false, true, &contactList, false, false},
        {"another window, no tray", false, true, &other, true, false},
        {"sign-in window, signed out, no tray", false, false, &signInWindow, true, true},
        {"sign-in window, signed out, tray", true, false, &signInWindow, true, false},
        {"sign-in window closed by the program", false, false, &signInWindow, false, false},
        {"sign-in window for another account", false, true, &signInWindow, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tray = c.tray;
        if (c.signedIn)
            signIn();
        else
            coordinator->currentState = ApplicationState::signedOut(true);
        c.window->show();
        // The two ways of closing must differ: one arrives as if the user had clicked the close
        // button, the other is the program's own call.
        if (c.byTheUser)
            test::closeAsTheUser(*c.window);
        else
            c.window->close();
        // A window that stays had its close refused. Whether the quit then goes ahead is not
        // looked at here.
        EXPECT_EQ(c.window->isVisible(), c.stays);
        // Hidden whatever the result, so that the next case starts with no window left over from
        // this one.
        c.window->hide();
    }
}

// A notification that no service could show goes to the tray's balloon; without a tray the
// window manager is asked to mark the program's window.
TEST_F(AppDelegateTest, AnUnshownNotificationGoesToTheTrayOrAsksForAttention)
{
    delegate.launch();
    QWidget window;
    const UserNotification notification{"message-100001-A", "New Murvale message", "Anna",
                                        "Open Murvale to read the message.", true};

    // Goes through the coordinator, so it also checks that launching gave it a way to pass such
    // notifications on.
    coordinator->showNotificationElsewhere(notification);
    EXPECT_TRUE(attentionAskedFor.isEmpty()); // signed out: no window to mark

    coordinator->attentionWindow = &window;
    coordinator->showNotificationElsewhere(notification);
    EXPECT_EQ(attentionAskedFor, QList<QWidget*>{&window});
    // Without a tray the balloon would be seen by no one, so the status item must not have been
    // given the message.
    EXPECT_FALSE(delegate.statusItem()->lastMessage().has_value());

    tray = true;
    coordinator->showNotificationElsewhere(notification);
    // Still the one window from before: with a tray the notification goes to the balloon and
    // attention isn't asked for again.
    EXPECT_EQ(attentionAskedFor.size(), 1);
    EXPECT_EQ(delegate.statusItem()->lastMessage(), notification);

    // A click on the balloon brings the program forward, as one on a notification does.
    calls.clear();
    // Sent by hand in place of a click on the balloon.
    emit delegate.statusItem()->trayIcon().messageClicked();
    EXPECT_EQ(calls, QStringList{"reopen"});
}

TEST_F(AppDelegateTest, AWindowKeptAboveAnotherLeavesTheMenuBarToIt)
{
    delegate.launch();
    FixedWindow below;
    below.show();
    FixedWindow above;
    // Asks for the native window so that it is created now. Until then windowHandle gives null,
    // and the parent couldn't be set before the window is shown.
    above.winId();
    // Set before showing, since that is when it is decided whether a window gets a bar.
    above.windowHandle()->setTransientParent(below.windowHandle());
    above.show();
    EXPECT_NE(below.menuBar(), nullptr);
    EXPECT_EQ(above.findChild<QMenuBar*>(), nullptr);
    // A plain window that is not one of the program's own gets no bar either.
    QWidget plain;
    plain.show();
    EXPECT_EQ(plain.findChild<QMenuBar*>(), nullptr);
}

// Without the fixture and without launching: the factory never runs, so there is no coordinator
// and the menu actions must cope with that.
TEST(AppDelegateBeforeLaunch, MenuActionsDoNothing)
{
    AppDelegate delegate([]() -> std::unique_ptr<ShellCoordinator> { return nullptr; }, &presenceImage);
    delegate.showContacts();
    delegate.showAbout();
    delegate.signOut();
    delegate.handleReopen();
    // With no coordinator there is no account to ask about, so quitting is allowed without a
    // question.
    EXPECT_TRUE(delegate.confirmQuit());
    EXPECT_EQ(delegate.coordinator(), nullptr);
}

} // namespace
} // namespace zav
