#include "app/shell/AppDelegate.h"
#include "app/shell/FreedesktopNotificationCenter.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "tests/conversation/PrivateSessionBus.h"
#include "tests/shell/CoordinatorFixture.h"
#include "tests/support/UserClose.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include <optional>

namespace zav {
namespace {

QImage plainPresenceImage(PresenceStatus, bool)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGreen);
    return image;
}

// Every item a user can reach from the visible windows, each menu opened as the user opens
// it: through a window's own menu bar, and through the contact list's Menu button.
QList<const QAction*> reachableItems(AppCoordinator& coordinator)
{
    QList<const QAction*> found;
    std::function<void(QMenu*)> open = [&](QMenu* menu) {
        emit menu->aboutToShow();
        for (const QAction* item : menu->actions()) {
            if (item->menu())
                open(item->menu());
            else if (!item->isSeparator())
                found.append(item);
        }
    };
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* framed = qobject_cast<WindowBase*>(window);
        if (!framed || !framed->isVisible() || !framed->menuBar())
            continue;
        for (const QAction* title : framed->menuBar()->actions())
            open(title->menu());
    }
    if (coordinator.contacts().window()->isVisible()) {
        const std::unique_ptr<QMenu> menu = coordinator.contacts().makeMainMenu();
        open(menu.get());
    }
    return found;
}

// The program on a desktop without a tray and without a global menu bar, as a plain window
// manager or a desktop session without a tray extension is.
class DesktopWithoutTrayTest : public AppCoordinatorTest {
protected:
    void launch(std::unique_ptr<NotificationCenter> center = nullptr)
    {
        delegate = std::make_unique<AppDelegate>(
            [this, &center] {
                auto made = make({"murvale", "--mock"}, {}, std::move(center));
                coordinator = made.get();
                return made;
            },
            &plainPresenceImage,
            DesktopFacilities{[this] { return tray; }, [] { return false; },
                              [this](QWidget* window) { attentionAskedFor.append(window); }});
        delegate->launch();
    }

    void expectWholeMainMenuReachable(bool signedIn)
    {
        const QList<const QAction*> reachable = reachableItems(*coordinator);
        for (const QMenu* menu : delegate->mainMenu()) {
            for (const QAction* item : menu->actions()) {
                if (item->isSeparator())
                    continue;
                SCOPED_TRACE(item->text().toStdString());
                EXPECT_TRUE(reachable.contains(item));
                EXPECT_EQ(item->isEnabled(), AppDelegate::isMenuItemEnabled(item, signedIn));
            }
        }
    }

    bool tray = false;
    QList<QWidget*> attentionAskedFor;
    AppCoordinator* coordinator = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(DesktopWithoutTrayTest, EveryMainMenuItemIsReachableFromTheVisibleWindows)
{
    launch();
    // Signed out, the sign-in window alone is shown: it carries the menu bar above its form.
    LoginWindowController* login = coordinator->login();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(login->isVisible());
    ASSERT_NE(login->menuBar(), nullptr);
    const int barHeight = login->menuBar()->height();
    EXPECT_EQ(login->size(), QSize(340, 220 + barHeight));
    EXPECT_EQ(login->findChild<QWidget*>("panel")->geometry(), QRect(0, barHeight, 340, 220));
    expectWholeMainMenuReachable(false);
    EXPECT_FALSE(delegate->mainMenu()[1]->actions().first()->isEnabled());

    // Signed in, the contact list's Menu button carries the main menu, each submenu once.
    signIn(*coordinator);
    ASSERT_TRUE(coordinator->contacts().window()->isVisible());
    expectWholeMainMenuReachable(true);
    {
        const std::unique_ptr<QMenu> menu = coordinator->contacts().makeMainMenu();
        QStringList titles;
        for (const QAction* item : menu->actions()) {
            if (item->menu())
                titles.append(item->menu()->title());
        }
        EXPECT_EQ(titles.removeDuplicates(), 0) << titles.join(u", ").toStdString();
    }

    // Where a tray shows the main menu, the Menu button keeps to its own items.
    tray = true;
    const std::unique_ptr<QMenu> menu = coordinator->contacts().makeMainMenu();
    for (const QAction* item : menu->actions())
        EXPECT_FALSE(delegate->mainMenu().contains(item->menu())) << item->text().toStdString();
}

// A tray that goes while the sign-in window is shown leaves About, Help and Quit in no
// menu: the window takes the bar then, and gives it up when a tray comes back.
TEST_F(DesktopWithoutTrayTest, TheSignInWindowFollowsTheTrayComingAndGoing)
{
    tray = true;
    launch();
    LoginWindowController* login = coordinator->login();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->menuBar(), nullptr);
    const int wait = 3 * int(AppDelegate::desktopCheckInterval.count());

    tray = false;
    ASSERT_TRUE(test::processEventsUntil([&] { return login->menuBar() != nullptr; }, wait));
    const int barHeight = login->menuBar()->height();
    EXPECT_EQ(login->size(), QSize(340, 220 + barHeight));
    EXPECT_EQ(login->findChild<QWidget*>("panel")->geometry(), QRect(0, barHeight, 340, 220));
    expectWholeMainMenuReachable(false);

    tray = true;
    ASSERT_TRUE(test::processEventsUntil([&] { return login->menuBar() == nullptr; }, wait));
    EXPECT_EQ(login->size(), QSize(340, 220));
    EXPECT_EQ(login->findChild<QWidget*>("panel")->geometry(), QRect(0, 0, 340, 220));
}

// Preferences ▸ Status Mode says when the unread count has no tray icon to show on. A tray
// that comes or goes while the window is open changes the note together with the window's
// menu bar.
TEST_F(DesktopWithoutTrayTest, TheStatusModeNoteFollowsTheTrayAsTheMenuBarsDo)
{
    launch();
    signIn(*coordinator);
    coordinator->showPreferences();
    PreferencesWindowController& preferences = coordinator->preferencesWindow();
    preferences.select(PreferencesPage::statusMode, true);
    const auto* note = preferences.findChild<QLabel*>(QStringLiteral("noTrayNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    ASSERT_NE(preferences.menuBar(), nullptr);
    const int wait = 3 * int(AppDelegate::desktopCheckInterval.count());
    for (const bool withTray : {true, false}) {
        SCOPED_TRACE(withTray ? "a tray came" : "the tray went");
        tray = withTray;
        ASSERT_TRUE(test::processEventsUntil([&] { return (preferences.menuBar() == nullptr) == withTray; }, wait));
        EXPECT_EQ(note->isVisible(), !withTray);
    }
}

// The sign-in window takes its menu bar before it appears: a bar added to the shown window
// would grow it and have it laid out and painted again on the way to its first picture.
TEST_F(DesktopWithoutTrayTest, TheSignInWindowAppearsWithItsMenuBar)
{
    // What the sign-in window was like as its native window was shown.
    struct Appearance {
        bool hasMenuBar = false;
        QSize size;
        QRect panel;
    };
    struct AppearanceWatch : QObject {
        std::optional<Appearance> seen;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* window = qobject_cast<QWindow*>(watched);
            if (!window || event->type() != QEvent::Show || seen)
                return false;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* login = qobject_cast<LoginWindowController*>(widget); login && login->windowHandle() == window)
                    seen = Appearance{login->menuBar() != nullptr, login->size(),
                                      login->findChild<QWidget*>("panel")->geometry()};
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    launch();
    qApp->removeEventFilter(&watch);

    ASSERT_TRUE(watch.seen.has_value());
    EXPECT_TRUE(watch.seen->hasMenuBar);
    ASSERT_NE(coordinator->login()->menuBar(), nullptr);
    const int barHeight = coordinator->login()->menuBar()->height();
    EXPECT_EQ(watch.seen->size, QSize(340, 220 + barHeight));
    EXPECT_EQ(watch.seen->panel, QRect(0, barHeight, 340, 220));
}

// Signed out, the sign-in window is the program's one window: closing it without a tray
// quits, as closing the contact list does, instead of leaving the program running unseen.
TEST_F(DesktopWithoutTrayTest, ClosingTheSignInWindowWhileSignedOutQuits)
{
    launch();
    LoginWindowController* login = coordinator->login();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(login->isVisible());
    test::closeAsTheUser(*login);
    // The close became a request to quit: the window stays until the quit goes ahead.
    EXPECT_TRUE(login->isVisible());
}

// "Start with the contact list hidden" hides it where the tray icon leads back to it; without
// a tray that would leave nothing on screen, so the list starts minimised instead.
TEST_F(DesktopWithoutTrayTest, AContactListThatStartsHiddenStaysWithinReach)
{
    constexpr quint64 mockAccountUIN = 100000;
    MacPreferences preferences = MacPreferences::defaults();
    preferences.options[rawValue(MacPreferenceOption::startHidden)] = true;
    preferencesStore().save(preferences, mockAccountUIN);
    for (const bool withTray : {false, true}) {
        SCOPED_TRACE(withTray ? "with a tray" : "without a tray");
        tray = withTray;
        launch();
        signIn(*coordinator);
        ASSERT_EQ(coordinator->state().activeUIN, mockAccountUIN);
        const QWidget* list = coordinator->contacts().window();
        EXPECT_EQ(list->isVisible(), !withTray);
        EXPECT_EQ(list->isMinimized(), !withTray);
        delegate.reset();
    }
}

// Without the desktop's notification service, an incoming message still shows where it can
// and always plays its sound: in the tray's balloon, or, without a tray, as the window
// manager's mark on the message window when it is open, else on the contact list.
TEST_F(DesktopWithoutTrayTest, WithoutANotificationServiceMessagesReachTheTrayOrAskForAttention)
{
    for (const bool withTray : {false, true}) {
        SCOPED_TRACE(withTray ? "with a tray" : "without a tray");
        tray = withTray;
        attentionAskedFor.clear();
        test::PrivateSessionBus bus; // nothing on it answers for notifications
        ASSERT_TRUE(bus.isRunning());
        launch(std::make_unique<FreedesktopNotificationCenter>(bus.connect(QStringLiteral("program"))));
        signIn(*coordinator);
        SoundRecorder sounds;

        coordinator->handleIncomingMessage(100001);
        ASSERT_TRUE(test::processEventsUntil([&] { return !sounds.played.isEmpty(); }));
        EXPECT_EQ(sounds.played, QStringList{glassSoundName});
        const std::optional<UserNotification>& balloon = delegate->statusItem()->lastMessage();
        ASSERT_EQ(balloon.has_value(), withTray);
        if (withTray) {
            EXPECT_EQ(balloon->title, QStringLiteral("New Murvale message"));
            for (const Contact& contact : coordinator->state().contacts) {
                if (contact.uin == 100001) {
                    EXPECT_EQ(balloon->subtitle, contact.displayName);
                }
            }
            EXPECT_TRUE(attentionAskedFor.isEmpty());
        } else {
            EXPECT_EQ(attentionAskedFor, QList<QWidget*>{coordinator->contacts().window()});
            // A message from someone else while a message window is open marks that window.
            coordinator->openConversation(100001);
            coordinator->handleIncomingMessage(100002);
            ASSERT_TRUE(test::processEventsUntil([&] { return sounds.played.size() == 2; }));
            ASSERT_EQ(attentionAskedFor.size(), 2);
            EXPECT_EQ(attentionAskedFor[1], coordinator->conversation()->window());
        }
        delegate.reset();
    }
}

} // namespace
} // namespace zav
