#pragma once

#include "app/shell/DesktopFacilities.h"
#include "app/shell/MacMenuIdentifier.h"
#include "app/shell/MacStatusItemPresentation.h"
#include "app/shell/ShellCoordinator.h"
#include "app/shell/StatusItem.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace zav {

// The root of the user interface. On launch it installs the main menu, makes the
// coordinator (which builds the store, the preferences store and the windows), starts it,
// and puts up the status item once the first window has been painted; afterwards it
// forwards menu commands, shows the presence and unread count in the status item, enables
// menu items by the signed-in state and asks before quitting. Closing the last window keeps
// the program running where the status item is in a tray; without a tray closing the
// contact list quits, since nothing would be left on screen to find the program by.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    using CoordinatorFactory = std::function<std::unique_ptr<ShellCoordinator>()>;

    // How often the desktop is asked whether a tray came or went.
    static constexpr std::chrono::milliseconds desktopCheckInterval{2000};

    AppDelegate(CoordinatorFactory makeCoordinator, PresenceImageSource images,
                DesktopFacilities desktop = DesktopFacilities::current(), QObject* parent = nullptr);
    ~AppDelegate() override;

    void launch();

    // The program was started again while running: bring it forward.
    void handleReopen();

    // Whether quitting may go ahead now.
    bool confirmQuit();
    // Asks the application to quit; like every quit request, it is confirmed first.
    void requestQuit();
    // Ends the program as an accepted quit does, without asking: the system wants it to end
    // (a logout, a service stopped, a terminal closed or interrupted), and nobody may be there
    // to answer. The open dialogs end first, as their Cancel would.
    void quitWithoutAsking();

    void applyStatusPresentation(const MacStatusItemPresentation& presentation);
    // A notification the desktop's notification service could not show: shown in the tray's
    // message balloon where there is a tray; without one, the window manager is asked to
    // draw the user's eye to the program's window.
    void showNotificationElsewhere(const UserNotification& notification);
    void updateStatusMenu();
    // Enables the main menu's items by the signed-in state.
    void validateMainMenu();
    // An item without one of the identifiers is always enabled; one with an identifier
    // only while an account is signed in.
    static bool isMenuItemEnabled(const QAction* item, bool signedIn);

    // A menu bar for one of the program's windows, sharing the main menu's items.
    QMenuBar* makeMenuBar(QWidget* window);
    // Gives a window the menu bar the desktop calls for now: handed to the desktop's global
    // menu bar where there is one (once); drawn in the window while neither a global menu
    // nor a tray menu shows it, and taken away again once a tray does.
    void updateMenuBar(QWidget* window);
    // Gives one of the program's windows the main menu's keys and its menu bar.
    void adoptWindow(QWidget* window);
    // The main menu's submenus while the windows must carry them, else none.
    QList<QMenu*> menusForWindows() const;
    // Brings the status item and the shown windows' menu bars in line with the desktop when
    // a tray came or went since the last look.
    void followDesktop();

    // Hide: with a tray, every window goes and the status item stays to bring them back;
    // without one, the windows are minimised instead, where the desktop can list them.
    void hideApplication();
    // Minimises the active window when it can be minimised.
    static void minimizeActiveWindow();

protected:
    // Gives every window of the program the main menu's keys as it is shown, and lets a
    // quit request through only once confirmQuit agrees.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    ShellCoordinator* coordinator() const { return m_coordinator.get(); }
    StatusItem* statusItem() const { return m_statusItem; }
    const MacStatusItemPresentation& statusPresentation() const { return m_statusPresentation; }
    // The four menus of the main menu: "Murvale", "My UIN", "Window" and "Help".
    const QList<QMenu*>& mainMenu() const { return m_mainMenu; }
    QMenu* statusMenu() const { return m_statusMenu.get(); }

    // The menu actions; each does nothing before the coordinator exists.
    void showContacts();
    void showPreferences();
    void showAccountDetails();
    void showActiveSessions();
    void showMessageArchive();
    void showSecurityPrivacy();
    void showNotificationPreferences();
    void showChangePassword();
    void showAbout();
    void signOut();
    void changeActiveUser();
    void showHelpTopics();
    void selectPresence(const QAction* sender);

private:
    static MacVisualSkin currentSkin();
    bool isSignedIn() const;
    // Without a tray, closing the contact list quits (once confirmed).
    bool closingQuits(const QObject* window) const;
    void buildMainMenu();
    void buildStatusMenu();
    void installStatusItem();
    void installStatusItemAfterFirstPaint();
    QAction* addItem(QMenu* menu, const QString& title, void (AppDelegate::*action)(),
                     std::optional<MacMenuIdentifier> identifier = std::nullopt);

    CoordinatorFactory m_makeCoordinator;
    PresenceImageSource m_images;
    DesktopFacilities m_desktop;

    std::unique_ptr<ShellCoordinator> m_coordinator;
    StatusItem* m_statusItem = nullptr;
    bool m_statusItemAwaitsPaint = false;
    MacStatusItemPresentation m_statusPresentation;
    // Whether there was a tray at the last look.
    bool m_trayShown = false;
    bool m_quittingWithoutAsking = false;

    QList<QMenu*> m_mainMenu;
    std::unique_ptr<QMenu> m_statusMenu;
};

} // namespace zav
