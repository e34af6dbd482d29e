#pragma once

#include "app/shell/MacStatusItemPresentation.h"
#include "app/shell/UserNotification.h"
#include "domain/ApplicationState.h"

#include <QList>

#include <functional>

class QMenu;
class QObject;
class QWidget;

namespace zav {

// What the application delegate reaches through the coordinator: the openers and dialogs
// behind its menus, the two store operations its menus call, and what it reads to enable
// menu items and to decide whether quitting asks first.
class ShellCoordinator {
public:
    using MenuBarListener = std::function<void(const MacStatusItemPresentation&)>;

    virtual ~ShellCoordinator() = default;

    virtual void start() = 0;
    virtual void reopen() = 0;

    virtual void showPreferences() = 0;
    virtual void showSecurityPreferences() = 0;
    virtual void showNotificationPreferences() = 0;
    virtual void showProfile() = 0;
    virtual void showSessions() = 0;
    virtual void showArchive() = 0;
    virtual void showChangePassword() = 0;
    virtual void showAbout() = 0;
    virtual void changeActiveUser() = 0;
    virtual void presentHelpTopics() = 0;

    virtual void signOut() = 0;
    virtual void setPresence(PresenceStatus presence) = 0;

    // The desktop's tray came or went: what the windows say about it follows, as their menu
    // bars do.
    virtual void systemTrayChanged() = 0;

    // The store's current state.
    virtual const ApplicationState& state() const = 0;
    // Whether that account's local preferences ask before quitting.
    virtual bool confirmsExit(quint64 uin) const = 0;
    // Whether this is the contact list's window (false before the window is made).
    virtual bool isContactListWindow(const QObject* object) const = 0;
    // Whether this is the sign-in window (false while none is shown or kept).
    virtual bool isSignInWindow(const QObject* object) const = 0;
    // The window a new message draws the user's eye to where no notification could show it:
    // the message window while it is open, else the contact list; none while signed out.
    virtual QWidget* windowForAttention() const = 0;

    virtual void setOnMenuBarChanged(MenuBarListener listener) = 0;
    // The main menu's submenus for the windows that carry them where the desktop shows the
    // main menu nowhere else; asked each time such a window shows its menu.
    virtual void setMenusForWindows(std::function<QList<QMenu*>()> menus) = 0;
    // Where a notification goes that the desktop's notification service could not show.
    virtual void setShowNotificationElsewhere(std::function<void(const UserNotification&)> show) = 0;
    // Whether the desktop offers a way back to a hidden window (a tray icon); asked each time
    // the program would hide one of its own accord.
    virtual void setHiddenWindowsReachable(std::function<bool()> reachable) = 0;
};

} // namespace zav
