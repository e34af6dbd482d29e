/*
 * Registers one picture for each preferences page, plus one of a privacy change in progress and
 * one with a menu bar. Each render fills a new preferences window from the same sample state,
 * selects the page, scripts it if asked and pictures it. The settings live in a temporary folder,
 * so the user's own preferences are neither read nor changed.
 */
#include "app/preferences/MacPreferencesStore.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "platform/settings/UserDefaults.h"
#include "tools/gallery/Gallery.h"

#include <QAbstractButton>
#include <QTemporaryDir>

namespace zav::gallery {

namespace {

ApplicationState sampleState()
{
    ApplicationState state;
    state.activeUIN = 123456;
    state.displayName = QStringLiteral("Ann Example");
    SessionInfo here;
    here.clientName = QStringLiteral("Murvale on this computer");
    here.current = true;
    SessionInfo phone;
    phone.clientName = QStringLiteral("Phone");
    state.sessions = {here, phone};
    Contact bob;
    bob.uin = 200000;
    bob.displayName = QStringLiteral("Bob");
    state.contacts = {bob};
    // The first blocked UIN is also Bob's, the second belongs to no contact, so the list covers a
    // blocked user with a known name and one without.
    state.blockedUINs = {200000, 300000};
    return state;
}

// One page of a signed-in window; waiting shows the privacy page while the server is asked.
QImage page(PreferencesPage shown, bool waiting = false, bool withMenuBar = false)
{
    // Declared in order of dependence: the settings file lies in the folder, the store uses the
    // settings and the window uses the store. Destruction runs the other way round.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    MacPreferencesStore store(defaults, MacPreferencesStore::applicationNamespace);
    PreferencesWindowController window(store);
    // Drops the completion without calling it, so a save that has started never finishes. That is
    // what holds the window in its waiting state for the picture.
    window.onSavePrivacy = [](ServerPrivacy, PreferencesWindowController::PrivacyCompletion) {};
    window.update(sampleState());
    window.select(shown, true);
    // The choice is clicked before the changes are applied, so that there is a changed privacy
    // setting to send.
    if (waiting) {
        if (auto* contactsOnly = window.findChild<QAbstractButton*>(QStringLiteral("contactsOnly")))
            contactsOnly->click();
        window.applyChanges();
    }
    if (withMenuBar)
        addMainMenuBar(window);
    QImage image = renderShownWindow(window);
    window.hide();
    return image;
}

} // namespace

void addPreferencesPages(Gallery& gallery)
{
    for (const PreferencesPage shown : allPreferencesPages)
        gallery.add(QStringLiteral("preferences-") + rawValue(shown), [shown] { return page(shown); });
    gallery.add(QStringLiteral("preferences-securityPrivacy-waiting"),
                [] { return page(PreferencesPage::securityPrivacy, true); });
    gallery.add(QStringLiteral("preferences-account-menu-bar"),
                [] { return page(PreferencesPage::account, false, true); });
}

} // namespace zav::gallery
