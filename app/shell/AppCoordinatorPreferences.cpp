/*
 * Makes the preferences window on first use and opens it at the page a command asks for, and
 * answers the window's requests through the coordinator and the store. Every way of showing it
 * goes through preferencesWindow, then brings the state up to date, selects a page if one is
 * wanted, and shows the window last.
 */
#include "app/shell/AppCoordinator.h"

#include "app/shell/DesktopNotificationSettings.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "platform/ui/AlertPresenter.h"

#include <QProcess>

namespace zav {

// Returns the existing window or makes and connects a new one, without showing it.
PreferencesWindowController& AppCoordinator::preferencesWindow()
{
    if (m_preferences)
        return *m_preferences;
    m_preferences.reset(new PreferencesWindowController(m_preferencesStore));
    PreferencesWindowController& window = *m_preferences;
    // The tray as the program follows it, rather than a question to the desktop at each render.
    if (m_hiddenWindowsReachable) {
        // Set only if the coordinator already has its tray test when the window is made, which is
        // why AppDelegate::launch supplies the test before starting the coordinator. The member is
        // read again at each call, so a test replaced later is followed.
        window.hasSystemTray = [self = self()] {
            return self && self->m_hiddenWindowsReachable && self->m_hiddenWindowsReachable();
        };
    }
    window.onRequestNotifications = [self = self()] {
        if (self)
            self->requestNotificationPermission();
    };
    window.onDeleteAccount = [self = self()] {
        if (self)
            self->showDeleteAccountDialog();
    };
    window.onManageBlocked = [self = self()] {
        if (self)
            self->showBlockedUsers();
    };
    window.onConnectionDiagnostics = [self = self()] {
        if (self)
            self->showConnectionDiagnostics();
    };
    // The owner goes along so that preferencesApplied can ignore settings of an account that is
    // not active: those applied for 1001 change nothing while 1002 is signed in.
    window.onPreferencesApplied = [self = self()](quint64 ownerUIN, MacPreferences preferences) {
        if (self)
            self->preferencesApplied(ownerUIN, preferences);
    };
    window.onSavePrivacy = [self = self()](ServerPrivacy privacy, PreferencesWindowController::PrivacyCompletion done) {
        if (self)
            self->m_store->savePrivacy(std::move(privacy), std::move(done));
    };
    window.update(m_store->state());
    return window;
}

void AppCoordinator::showPreferences()
{
    PreferencesWindowController& window = preferencesWindow();
    window.update(m_store->state());
    window.showWindow();
}

void AppCoordinator::systemTrayChanged()
{
    // Only an existing window is told; a tray change must not create one.
    if (m_preferences)
        m_preferences->updateTrayNote();
}

void AppCoordinator::showSecurityPreferences()
{
    PreferencesWindowController& window = preferencesWindow();
    window.update(m_store->state());
    // The page is chosen before the window is shown, so it does not first appear on another one.
    window.select(PreferencesPage::securityPrivacy, true);
    window.showWindow();
}

void AppCoordinator::showNotificationPreferences()
{
    PreferencesWindowController& window = preferencesWindow();
    window.update(m_store->state());
    window.select(PreferencesPage::events, true);
    window.showWindow();
}

void AppCoordinator::requestNotificationPermission()
{
    // Desktop notification services on Linux show a program's notifications without asking
    // for permission; what the user can decide lies in the desktop's own settings.
    const std::optional<NotificationSettingsProgram> settings =
        notificationSettingsProgram(QProcessEnvironment::systemEnvironment());
    // The alert is the fallback for two cases: no settings program is known for this environment,
    // or it could not be started. A detached program keeps running after this one ends.
    if (settings && QProcess::startDetached(settings->path, settings->arguments))
        return;
    AlertRequest alert;
    alert.messageText = QStringLiteral("Notification Permission");
    alert.informativeText = QStringLiteral("Murvale needs no permission to show notifications on this desktop. "
                                           "Whether and how they appear is up to the desktop's notification "
                                           "settings.");
    alert.style = AlertStyle::informational;
    runAlert(alert, nullptr);
}

} // namespace zav
