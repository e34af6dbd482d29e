#pragma once

#include "app/shell/DesktopFacilities.h"
#include "app/shell/MacMenuIdentifier.h"
#include "app/shell/MacStatusItemPresentation.h"
#include "app/shell/ShellCoordinator.h"
#include "app/shell/StatusItem.h"

#include <QList>
#include <QObject>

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
// the program running.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    using CoordinatorFactory = std::function<std::unique_ptr<ShellCoordinator>()>;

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

    void applyStatusPresentation(const MacStatusItemPresentation& presentation);
    // A notification the desktop's notification service could not show: shown in the tray's
    // message balloon where there is a tray.
    void showNotificationInTray(const UserNotification& notification);
    void updateStatusMenu();
    // Enables the main menu's items by the signed-in state.
    void validateMainMenu();
    // An item without one of the identifiers is always enabled; one with an identifier
    // only while an account is signed in.
    static bool isMenuItemEnabled(const QAction* item, bool signedIn);

    // A menu bar for one of the program's windows, sharing the main menu's items.
    QMenuBar* makeMenuBar(QWidget* window);
    // Gives a window its menu bar, once: handed to the desktop's global menu bar where there
    // is one; drawn in the window where neither a global menu nor a tray menu shows it.
    void attachMenuBar(QWidget* window);
    // Gives one of the program's windows the main menu's keys and its menu bar.
    void adoptWindow(QWidget* window);
    // The main menu's submenus while the windows must carry them, else none.
    QList<QMenu*> menusForWindows() const;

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

    QList<QMenu*> m_mainMenu;
    std::unique_ptr<QMenu> m_statusMenu;
};

} // namespace zav
