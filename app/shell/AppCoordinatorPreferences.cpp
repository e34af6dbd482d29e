#include "app/shell/AppCoordinator.h"

#include "app/windows/preferences/PreferencesWindowController.h"

namespace zav {

PreferencesWindowController& AppCoordinator::preferencesWindow()
{
    if (m_preferences)
        return *m_preferences;
    m_preferences.reset(new PreferencesWindowController(m_preferencesStore));
    PreferencesWindowController& window = *m_preferences;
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
    window.onPreferencesApplied = [self = self()](quint64 ownerUIN, MacPreferences preferences) {
        if (self)
            self->preferencesApplied(ownerUIN, preferences);
    };
    // The privacy choices are saved once the store offers the privacy change.
    window.update(m_store->state());
    return window;
}

void AppCoordinator::showPreferences()
{
    PreferencesWindowController& window = preferencesWindow();
    window.update(m_store->state());
    window.showWindow();
}

void AppCoordinator::showSecurityPreferences()
{
    PreferencesWindowController& window = preferencesWindow();
    window.update(m_store->state());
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
    // the user first: there is no permission to request.
}

} // namespace zav
