#pragma once

#include "app/preferences/MacPreferences.h"
#include "app/preferences/MacPreferencesStore.h"
#include "app/shell/EventSounds.h"
#include "app/shell/LaterTurn.h"
#include "app/shell/NotificationCenter.h"
#include "app/shell/ShellCoordinator.h"
#include "app/store/ApplicationStore.h"
#include "app/store/StoreResult.h"
#include "domain/AttachmentDescriptor.h"
#include "domain/ChatMessage.h"
#include "infrastructure/accounts/AccountRegistryState.h"
#include "infrastructure/auth/AuthRecords.h"
#include "platform/async/CoalescedWork.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace zav {

class AboutWindowController;
class AccountAccessWindowController;
class AuthorizationRequestsWindowController;
class BlockedUsersWindowController;
class ChangePasswordWindowController;
class ContactListWindowController;
class ConversationWindowController;
class GlobalDirectoryWindowController;
class LoginWindowController;
class MessageArchiveWindowController;
class NotificationManager;
class PreferencesWindowController;
class ProfileWindowController;
class SessionsWindowController;
class UserDefaults;
class WindowBase;

// Windows are let go from the event loop: a render may drop the window whose own
// closure led to it. While modal dialogs are open they wait until the last one has
// returned, since a dialog may sit on the window and run its loop inside the window's code.
struct LaterDeleter {
    void operator()(QObject* object) const;
};
template<class Window>
using WindowPointer = std::unique_ptr<Window, LaterDeleter>;

// The one object that connects the store with the windows. It owns the store and every
// window controller, is the store's only observer, renders each new state into the
// windows and the status item, fills every window's closures with calls of store
// operations, its own openers or its own dialogs, and shows the failures those report.
// Every closure it hands out holds it weakly and does nothing once it is gone.
//
// The implementation is split by concern: construction and wiring here, rendering,
// openers, dialogs and the wiring of each further window area in their own
// AppCoordinator*.cpp files.
//
// The windows that start hidden (contact list, About, preferences, directory, sessions,
// blocked users, authorization requests, profile, message archive) are made and wired on
// first use rather than at construction, so that start-up pays only for the sign-in window
// it shows; until then a render has nothing to update or close in them.
class AppCoordinator final : public QObject, public ShellCoordinator {
    Q_OBJECT

public:
    // Where a downloaded file is to be saved: a path, or nothing when the user cancelled.
    using SaveLocationChooser = std::function<std::optional<QString>(const QString& suggestedName)>;

    // The user defaults are those the preferences store and the contact list keep their
    // records in. Notifications go to the desktop's service unless another center is given.
    AppCoordinator(std::unique_ptr<ApplicationStore> store, MacPreferencesStore preferencesStore,
                   UserDefaults& defaults, std::unique_ptr<NotificationCenter> notificationCenter = nullptr);
    ~AppCoordinator() override;

    // ---- Start and the delegate's menus.
    void start() override;
    void reopen() override;
    void showPreferences() override;
    void showSecurityPreferences() override;
    void showNotificationPreferences() override;
    void showProfile() override;
    void showSessions() override;
    void showArchive() override;
    void showChangePassword() override;
    void showAbout() override;
    void changeActiveUser() override;
    void presentHelpTopics() override;
    void signOut() override;
    void setPresence(PresenceStatus presence) override;
    void systemTrayChanged() override;
    // Blocks or unblocks through the store; a failure is shown in an alert.
    void setBlocked(quint64 uin, bool blocked);
    const ApplicationState& state() const override { return m_store->state(); }
    bool confirmsExit(quint64 uin) const override;
    bool isContactListWindow(const QObject* object) const override;
    bool isSignInWindow(const QObject* object) const override;
    QWidget* windowForAttention() const override;
    void setOnMenuBarChanged(MenuBarListener listener) override { m_onMenuBarChanged = std::move(listener); }
    void setMenusForWindows(std::function<QList<QMenu*>()> menus) override { m_menusForWindows = std::move(menus); }
    void setShowNotificationElsewhere(std::function<void(const UserNotification&)> show) override;
    void setHiddenWindowsReachable(std::function<bool()> reachable) override
    {
        m_hiddenWindowsReachable = std::move(reachable);
    }

    // ---- Rendering.
    // The store's changes are rendered together, at most once per renderInterval: a burst
    // of incoming messages would otherwise redraw every window once per message. A change
    // after a quiet spell is rendered as soon as the event loop is reached.
    static constexpr std::chrono::milliseconds renderInterval{16};
    void render(const ApplicationState& state);
    // Renders the store's state now when a change waits to be rendered: for what must show
    // the latest state at once, such as a window about to be brought forward.
    void renderPendingChanges() { m_pendingRender.flush(); }
    bool rendersUpToDate() const { return !m_pendingRender.isPending(); }
    static MacStatusItemPresentation statusPresentation(const ApplicationState& state,
                                                        const MacPreferences& preferences, MacVisualSkin skin);
    void preferencesApplied(quint64 ownerUIN, const MacPreferences& preferences);
    void handleIncomingMessage(quint64 peerUIN);
    void playEventSounds(const ApplicationState& state, const MacPreferences& preferences);
    void rememberEventBaseline(const ApplicationState& state);
    void presentError(const QString& title, const std::exception_ptr& error);

    // ---- Openers.
    void showLogin();
    void addAnotherAccount();
    void showRegistration();
    void showPasswordReset();
    void showHelp();
    void openConversation(quint64 peerUIN);
    void showContactInfo(quint64 uin);
    void showContactHistory(quint64 uin);
    void showDirectory();
    void showAuthorizationRequests();
    void showBlockedUsers();
    void requestNotificationPermission();
    void archiveLoaded(const StoreResult<QList<MessageArchiveEntry>>& result);

    // ---- Dialogs.
    void showReportDialog(quint64 reportedUIN, const QList<ChatMessage>& messages);
    void showReportResult(const StoreResult<AbuseReportResult>& result);
    void showDeleteAccountDialog();
    // Empties the password field first, whether or not the coordinator still exists.
    static void showDeletionResult(const QPointer<AppCoordinator>& coordinator, const StoreResult<void>& result,
                                   QLineEdit* passwordField);
    void showChangeActiveUserDialog(const StoreResult<QList<LocalAccount>>& result);
    void handleSwitchAccountResult(const StoreResult<void>& result);
    // While a switch of account runs, says so (and to which account) instead of offering
    // another choice, and answers true.
    bool tellIfSwitching();
    void showConnectionDiagnostics();
    void showRealServiceDisabled();
    void handleBlockResult(const StoreResult<void>& result, bool blocking);
    void contactEditCompleted(const StoreResult<void>& result);
    void openAttachment(const StoreResult<AttachmentDownload>& result);
    void playVoiceAttachment(const AttachmentDescriptor& descriptor, const QByteArray& bytes);
    void saveAttachment(const AttachmentDescriptor& descriptor, const QByteArray& bytes);
    void showImageAttachment(const AttachmentDescriptor& descriptor, const QByteArray& bytes);

    // ---- What tests and the program read.
    ApplicationStore& store() { return *m_store; }
    const std::optional<QUuid>& observerID() const { return m_observerID; }
    const std::optional<quint64>& renderedOwner() const { return m_renderedOwner; }
    const EventSoundBaseline& eventBaseline() const { return m_eventBaseline; }
    void setSaveLocationChooser(SaveLocationChooser chooser) { m_chooseSaveLocation = std::move(chooser); }
    // Whether a switch of account started from the change-active-user dialog has yet to end.
    bool isSwitchingAccount() const { return m_switchingTo.has_value(); }
    LoginWindowController* login() const { return m_login.get(); }
    ConversationWindowController* conversation() const { return m_conversation.get(); }
    ChangePasswordWindowController* changePasswordWindow() const { return m_changePassword.get(); }
    AccountAccessWindowController* registration() const { return m_registration.get(); }
    AccountAccessWindowController* passwordReset() const { return m_passwordReset.get(); }
    // The windows made on first use: made (and wired) by these calls when not made yet.
    AboutWindowController& about();
    ContactListWindowController& contacts();
    PreferencesWindowController& preferencesWindow();
    GlobalDirectoryWindowController& directory();
    SessionsWindowController& sessions();
    BlockedUsersWindowController& blockedUsers();
    AuthorizationRequestsWindowController& authorizationRequests();
    ProfileWindowController& profile();
    MessageArchiveWindowController& archive();
    NotificationManager& notifications() const { return *m_notifications; }

private:
    using Self = QPointer<AppCoordinator>;
    Self self() { return Self(this); }
    MacPreferences preferencesFor(const ApplicationState& state) const;
    void reportStatus(const ApplicationState& state, const MacPreferences& preferences);
    void renderSignedOut();
    void renderSignedIn(const ApplicationState& state, const MacPreferences& preferences);
    // Closes the open dialogs the moment the store reports that the account shown so far
    // has ended: signed out, or replaced by another one.
    void noticeAccount(const ApplicationState& state);
    // Drops the windows that hold what the user typed or opened for the account that ended:
    // the message window with its tabs, drafts and voice windows, a password change.
    void dropAccountWindows();
    // A store completion of work started now for the signed-in account, handled on a later
    // turn and only while the store's session generation is still the one of now: a result
    // that comes after a sign-out, a switch or a new sign-in is dropped without a word.
    template<class T, class Handler>
    StoreCompletion<T> forThisAccount(Handler handler);
    void startDeletion(QString password, quint64 uin);
    void wireContactList();
    // The completion of a contact-list edit: a failure is shown while the account lasts.
    StoreCompletion<void> contactEdited();
    void makeConversation(quint64 peerUIN);
    void makeLogin(const std::optional<QString>& subtitle, bool forAnotherAccount);
    void closeLogin();
    void closeRegistration();
    // Updates (when signed in) and brings forward one of the windows that follow the state;
    // nothing while signed out.
    template<class Window>
    void showStateWindow(Window& window);
    void updateStateWindows(const ApplicationState& state);
    void closeStateWindows();

    std::unique_ptr<ApplicationStore> m_store;
    UserDefaults& m_defaults;
    std::unique_ptr<NotificationManager> m_notifications;
    MacPreferencesStore m_preferencesStore;
    std::optional<QUuid> m_observerID;
    WindowPointer<LoginWindowController> m_login;
    // The sign-in window for a further account stays open while another account is signed
    // in, until it signs in itself or the user closes it.
    bool m_loginIsForAnotherAccount = false;
    WindowPointer<AccountAccessWindowController> m_registration;
    WindowPointer<AccountAccessWindowController> m_passwordReset;
    WindowPointer<ContactListWindowController> m_contacts;
    WindowPointer<AboutWindowController> m_about;
    WindowPointer<ConversationWindowController> m_conversation;
    WindowPointer<PreferencesWindowController> m_preferences;
    WindowPointer<GlobalDirectoryWindowController> m_directory;
    WindowPointer<SessionsWindowController> m_sessions;
    WindowPointer<BlockedUsersWindowController> m_blockedUsers;
    WindowPointer<AuthorizationRequestsWindowController> m_authorizationRequests;
    WindowPointer<ChangePasswordWindowController> m_changePassword;
    WindowPointer<ProfileWindowController> m_profile;
    WindowPointer<MessageArchiveWindowController> m_archive;
    std::optional<quint64> m_renderedOwner;
    // The account of the store's last report, seen at once rather than at the next render.
    std::optional<quint64> m_noticedAccount;
    EventSoundBaseline m_eventBaseline;
    MenuBarListener m_onMenuBarChanged;
    std::function<QList<QMenu*>()> m_menusForWindows;
    std::function<bool()> m_hiddenWindowsReachable;
    SaveLocationChooser m_chooseSaveLocation;
    // The account a switch started from the change-active-user dialog is going to, until the
    // switch has ended. One switch runs at a time: a second one would lose to the first
    // without a word, and its dialog would close under the user as the first one lands.
    std::optional<LocalAccount> m_switchingTo;
    // Last, so that a render still waiting goes first.
    async::CoalescedWork m_pendingRender;
};

template<class T, class Handler>
StoreCompletion<T> AppCoordinator::forThisAccount(Handler handler)
{
    return onLaterTurn<T>([self = self(), generation = m_store->sessionGeneration(),
                           handler = std::move(handler)](const StoreResult<T>& result) {
        if (self && self->m_store->sessionGeneration() == generation)
            handler(*self, result);
    });
}

} // namespace zav
