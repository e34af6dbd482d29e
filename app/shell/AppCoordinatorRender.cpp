#include "app/shell/AppCoordinator.h"

#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/windows/signin/AccountAccessWindowController.h"
#include "app/shell/DialogTexts.h"
#include "app/windows/signin/LoginWindowController.h"
#include "app/shell/NotificationManager.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "app/shell/StatusPresentation.h"
#include "app/shell/SystemSound.h"
#include "app/theme/ClassicTheme.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ModalDialogs.h"

namespace zav {

MacPreferences AppCoordinator::preferencesFor(const ApplicationState& state) const
{
    if (!state.activeUIN)
        return MacPreferences::fallback();
    return m_preferencesStore.load(*state.activeUIN);
}

MacStatusItemPresentation AppCoordinator::statusPresentation(const ApplicationState& state,
                                                             const MacPreferences& preferences, MacVisualSkin skin)
{
    return zav::statusPresentation(state, preferences.isEnabled(MacPreferenceOption::showUnreadInMenuBar), skin);
}

void AppCoordinator::reportStatus(const ApplicationState& state, const MacPreferences& preferences)
{
    if (m_onMenuBarChanged)
        m_onMenuBarChanged(statusPresentation(state, preferences, ClassicTheme::currentSkin()));
}

void AppCoordinator::render(const ApplicationState& state)
{
    const MacPreferences preferences = preferencesFor(state);
    m_notifications->setPreferences(preferences);
    if (m_contacts)
        m_contacts->apply(preferences);
    reportStatus(state, preferences);
    if (m_preferences)
        m_preferences->update(state);
    if (!state.activeUIN)
        renderSignedOut();
    else
        renderSignedIn(state, preferences);
}

void AppCoordinator::noticeAccount(const ApplicationState& state)
{
    const std::optional<quint64> previous = std::exchange(m_noticedAccount, state.activeUIN);
    // A dialog of the account that ended must not outlive it, nor act for the next one.
    if (previous && previous != state.activeUIN)
        ModalDialogs::closeAll();
}

void AppCoordinator::dropAccountWindows()
{
    if (m_changePassword) {
        m_changePassword->close();
        m_changePassword.reset();
    }
    if (m_conversation) {
        m_conversation->close();
        m_conversation.reset();
    }
}

void AppCoordinator::renderSignedOut()
{
    // Only the first rendering of this state follows a signed-in one; the later ones are
    // the same state again, after a failed attempt for one.
    const bool accountEnded = m_renderedOwner.has_value();
    if (m_contacts)
        m_contacts->window()->close();
    if (m_preferences)
        m_preferences->close();
    closeStateWindows();
    dropAccountWindows();
    m_eventBaseline.clear();
    m_renderedOwner.reset();
    // As the account ends the sign-in window is all that is left of the program, so it comes
    // forward wherever it is: restored if minimised, raised if behind, and left in place. Later
    // renderings leave a sign-in window on screen as it is: every attempt renders this state
    // again, and bringing the window forward each time would take the keyboard from whatever
    // window the user is typing in.
    if (accountEnded || !m_login || !m_login->isVisible())
        showLogin();
}

void AppCoordinator::renderSignedIn(const ApplicationState& state, const MacPreferences& preferences)
{
    if (m_login && (!m_loginIsForAnotherAccount || !m_login->isVisible()))
        closeLogin();
    closeRegistration();
    // Switched straight from another account: what that one showed ends with it, as at a
    // sign-out; the windows that follow the state show the new account from here on.
    if (m_renderedOwner && m_renderedOwner != state.activeUIN)
        dropAccountWindows();
    contacts().render(state);
    updateStateWindows(state);
    if (m_renderedOwner != state.activeUIN) {
        // The first rendering for this account: what it holds already is no news.
        rememberEventBaseline(state);
        m_renderedOwner = state.activeUIN;
        if (!preferences.isEnabled(MacPreferenceOption::startHidden))
            contacts().showWindow();
        else if (!m_hiddenWindowsReachable || !m_hiddenWindowsReachable())
            // Without a tray nothing would lead back to a hidden list: it starts minimised,
            // where the desktop still lists it.
            contacts().window()->showMinimized();
    }
    if (m_conversation) {
        m_conversation->render(state);
        // The default appearance when the server keeps none for the peer, so no tab keeps
        // the look of the one shown before it.
        m_conversation->apply(m_store->conversationAppearance(m_conversation->peerUIN()).appearance);
    }
    playEventSounds(state, preferences);
}

void AppCoordinator::playEventSounds(const ApplicationState& state, const MacPreferences& preferences)
{
    const EventSoundOptions options{
        .eventSounds = preferences.isEnabled(MacPreferenceOption::eventSounds),
        .contactOnlineSound = preferences.isEnabled(MacPreferenceOption::contactOnlineSound),
        .authorizationSound = preferences.isEnabled(MacPreferenceOption::authorizationSound),
        .suppressIdleAlerts = preferences.isEnabled(MacPreferenceOption::suppressIdleAlerts),
    };
    for (const QString& sound : eventSounds(state, options, m_eventBaseline))
        playSystemSound(sound);
}

void AppCoordinator::rememberEventBaseline(const ApplicationState& state)
{
    m_eventBaseline.remember(state);
}

void AppCoordinator::preferencesApplied(quint64 ownerUIN, const MacPreferences& preferences)
{
    const ApplicationState& state = m_store->state();
    if (state.activeUIN != ownerUIN)
        return;
    m_notifications->setPreferences(preferences);
    if (m_contacts)
        m_contacts->apply(preferences);
    reportStatus(state, preferences);
}

void AppCoordinator::handleIncomingMessage(quint64 peerUIN)
{
    const ApplicationState& state = m_store->state();
    if (!state.activeUIN)
        return;
    if (m_conversation && m_conversation->isKeyWindow() && m_conversation->peerUIN() == peerUIN)
        return;
    const MacPreferences preferences = m_preferencesStore.load(*state.activeUIN);
    m_notifications->setPreferences(preferences);
    QString label;
    for (const Contact& contact : state.contacts) {
        if (contact.uin == peerUIN) {
            label = contact.localAlias.isEmpty() ? contact.displayName : contact.localAlias;
            break;
        }
    }
    m_notifications->notifyIncomingMessage(label, peerUIN);
    if (preferences.isEnabled(MacPreferenceOption::eventSounds) &&
        preferences.isEnabled(MacPreferenceOption::messageSound) && !preferences.showMessageNotifications)
        playSystemSound(glassSoundName);
    // Brought forward without taking the focus from what the user is doing.
    if (preferences.isEnabled(MacPreferenceOption::popupOnMessage)) {
        contacts().window()->setAttribute(Qt::WA_ShowWithoutActivating);
        contacts().window()->show();
        contacts().window()->raise();
    }
}

void AppCoordinator::presentError(const QString& title, const std::exception_ptr& error)
{
    AlertRequest alert;
    alert.messageText = title;
    alert.informativeText = errorAlertText(error);
    alert.buttonTitles = {QStringLiteral("OK")};
    runAlert(alert, nullptr);
}

} // namespace zav
