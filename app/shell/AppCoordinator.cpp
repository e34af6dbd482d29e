/*
 * Builds the link between the store and the windows, wires the contact list and answers what the
 * menus ask. Control runs in a circle: a window's closure calls a store operation, the store
 * reports its new state to the observer set up here, and the observer queues a render. Results of
 * single operations come back separately, through completions tied to the current session.
 * Teardown cuts the store's callbacks first, then ends the notifications, then the store.
 */
#include "app/shell/AppCoordinator.h"

#include "app/shell/LaterTurn.h"
#include "app/windows/signin/AboutWindowController.h"
#include "app/windows/signin/AccountAccessWindowController.h"
#include "app/shell/DialogTexts.h"
#include "app/windows/signin/LoginWindowController.h"
#include "app/shell/NotificationManager.h"
#include "app/shell/SystemSound.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "app/windows/account/MessageArchiveWindowController.h"
#include "app/windows/account/ProfileWindowController.h"
#include "app/windows/account/SessionsWindowController.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "platform/ui/WindowBase.h"

#include "platform/ui/FilePanels.h"
#include "platform/ui/ModalDialogs.h"

#include <QStandardPaths>

namespace zav {

namespace {

// The constructor installs this as the chooser; setSaveLocationChooser replaces it.
std::optional<QString> askForSaveLocation(const QString& suggestedName)
{
    // The name is the sender's, already reduced to a plain file name; the folder is the user's.
    SavePanelRequest request;
    request.startFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    request.suggestedName = suggestedName;
    return FilePanelPresenter::current().chooseSaveLocation(request, nullptr);
}

} // namespace

void LaterDeleter::operator()(QObject* object) const
{
    // The owning pointer has already let go by now, so it may be empty or hold a new window while
    // the old one still waits. The QPointer covers an object destroyed by other means during that
    // wait.
    if (object)
        ModalDialogs::whenNoneOpen([object = QPointer(object)] {
            if (object)
                object->deleteLater();
        });
}

// The body works with m_store and m_notifications, since the parameters they came from have been
// moved away by then.
AppCoordinator::AppCoordinator(std::unique_ptr<ApplicationStore> store, MacPreferencesStore preferencesStore,
                               UserDefaults& defaults, std::unique_ptr<NotificationCenter> notificationCenter)
    : m_store(std::move(store))
    , m_defaults(defaults)
    , m_notifications(notificationCenter ? std::make_unique<NotificationManager>(std::move(notificationCenter))
                                         : std::make_unique<NotificationManager>())
    , m_preferencesStore(std::move(preferencesStore))
    , m_chooseSaveLocation(&askForSaveLocation)
    , m_pendingRender(renderInterval, [this] { render(m_store->state()); })
{
    // The message sound a notification carried but the desktop did not play.
    m_notifications->setPlaySound([] { playSystemSound(glassSoundName); });
    // Clicking a notification brings the program forward, as starting it again does.
    m_notifications->setOnActivated([self = self()] {
        if (self)
            self->reopen();
    });
    m_store->setOnIncomingMessage([self = self()](quint64 peerUIN) {
        if (self)
            self->handleIncomingMessage(peerUIN);
    });
    // Once the coordinator is gone the answer is a finished future, so whoever waits for the
    // delivery is not held up.
    m_store->setAnnouncementsDelivered([self = self()] {
        return self ? self->m_notifications->whenDelivered() : QtFuture::makeReadyFuture();
    });

    // The ID is the key of this observer in the store's map, and the destructor needs it to remove
    // the entry.
    const QUuid observerID = QUuid::createUuid();
    m_store->observers()[observerID] = [self = self()](const ApplicationState& state) {
        if (!self)
            return;
        // The account is checked on every report, while rendering is only requested. Three changes
        // within 16 ms may give one render, yet a sign-out among them is still noticed at once.
        self->noticeAccount(state);
        self->m_pendingRender.request();
    };
    render(m_store->state());
    m_observerID = observerID;
}

AppCoordinator::~AppCoordinator()
{
    // The closures' weak references still resolve while the members are taken apart, so the
    // store must not call back into this coordinator from its teardown.
    if (m_observerID)
        m_store->observers().erase(*m_observerID);
    m_store->setOnIncomingMessage({});
    m_store->setAnnouncementsDelivered({});
    // The notification center goes before the store. As it goes, the waits for what reached
    // the desktop (handed to its service, or made up for by the program) finish, and the
    // others end cancelled; the store then closes its histories, writing as shown only the
    // messages whose waits finished. The rest stay listed as never shown.
    m_notifications.reset();
    // From here on m_store is null while the window members have yet to be destroyed, so nothing
    // that runs during their destruction may use it.
    m_store.reset();
}

void AppCoordinator::setShowNotificationElsewhere(std::function<void(const UserNotification&)> show)
{
    m_notifications->setShowElsewhere(std::move(show));
}

void AppCoordinator::start()
{
    showLogin();
    // The sign-in window is already showing when a restore begins. None is started while an
    // earlier restore is unfinished or when an account is active.
    if (m_store->allowsRealService() && m_store->restoreTask().isFinished() && !m_store->state().activeUIN)
        m_store->startRestoringSavedSession();
}

AboutWindowController& AppCoordinator::about()
{
    // The pointer is filled with a plain new because std::make_unique returns a pointer with the
    // default deleter, which would not wait for the event loop.
    if (!m_about)
        m_about.reset(new AboutWindowController(applicationVersionString()));
    return *m_about;
}

ContactListWindowController& AppCoordinator::contacts()
{
    if (!m_contacts) {
        // The order matters: wireContactList dereferences m_contacts, so the pointer must be set
        // first. Preferences are applied last because the renders before this moment had no
        // contact list to update.
        m_contacts.reset(new ContactListWindowController(m_defaults));
        wireContactList();
        m_contacts->apply(preferencesFor(m_store->state()));
    }
    return *m_contacts;
}

void AppCoordinator::wireContactList()
{
    // The member is used directly here. The accessor contacts() is what calls this function, once
    // for each window it makes.
    ContactListWindowController& contacts = *m_contacts;
    contacts.onOpenConversation = [self = self()](quint64 uin) {
        if (self)
            self->openConversation(uin);
    };
    contacts.onAddContact = [self = self()] {
        if (self)
            self->showDirectory();
    };
    contacts.addContactButton()->setEnabled(true);
    contacts.onAuthorizationRequests = [self = self()] {
        if (self)
            self->showAuthorizationRequests();
    };
    contacts.onPreferences = [self = self()] {
        if (self)
            self->showPreferences();
    };
    contacts.onSignOut = [self = self()] {
        if (self)
            self->m_store->signOut();
    };
    contacts.onSetBlocked = [self = self()](quint64 uin, bool blocked) {
        if (self)
            self->setBlocked(uin, blocked);
    };
    contacts.onReportContact = [self = self()](quint64 uin) {
        // A report started from the contact list carries no messages, only the UIN.
        if (self)
            self->showReportDialog(uin, {});
    };
    contacts.onShowContactInfo = [self = self()](quint64 uin) {
        if (self)
            self->showContactInfo(uin);
    };
    contacts.onShowContactHistory = [self = self()](quint64 uin) {
        if (self)
            self->showContactHistory(uin);
    };
    contacts.onShowProfile = [self = self()] {
        if (self)
            self->showProfile();
    };
    contacts.onShowSessions = [self = self()] {
        if (self)
            self->showSessions();
    };
    contacts.onShowArchive = [self = self()] {
        if (self)
            self->showArchive();
    };
    contacts.onShowSecurity = [self = self()] {
        if (self)
            self->showSecurityPreferences();
    };
    contacts.onChangeActiveUser = [self = self()] {
        if (self)
            self->changeActiveUser();
    };
    contacts.onAddAnotherAccount = [self = self()] {
        if (self)
            self->addAnotherAccount();
    };
    contacts.onShowHelp = [self = self()] {
        if (self)
            self->showHelp();
    };
    contacts.onShowAbout = [self = self()] {
        if (self)
            self->showAbout();
    };
    contacts.onShowBlockedUsers = [self = self()] {
        if (self)
            self->showBlockedUsers();
    };
    // Without a coordinator or a menu provider the window gets an empty list.
    contacts.carriedMenus = [self = self()] {
        return self && self->m_menusForWindows ? self->m_menusForWindows() : QList<QMenu*>();
    };
    contacts.onPresenceChange = [self = self()](PresenceStatus presence) {
        if (self)
            self->m_store->setPresence(presence);
    };
    contacts.onSendContacts = [self = self()](quint64 uin, QList<SharedContactCard> cards) {
        // Contact cards travel through the ordinary message call, with no text beside them.
        if (self)
            self->m_store->sendMessage(uin, QString(), std::move(cards));
    };
    contacts.onCreateGroup = [self = self()](QString name) {
        // contactEdited() is called when the user makes the edit, not when the closure is wired,
        // so the completion remembers the session of that edit. A completion made once during
        // wiring would go stale at the next change of session, and later failures would be
        // dropped. The other group and contact edits below depend on the same timing.
        if (self)
            self->m_store->createContactGroup(std::move(name), self->contactEdited());
    };
    contacts.onRenameGroup = [self = self()](QString id, QString name) {
        if (self)
            self->m_store->renameContactGroup(std::move(id), std::move(name), self->contactEdited());
    };
    contacts.onDeleteGroup = [self = self()](QString id) {
        if (self)
            self->m_store->deleteContactGroup(std::move(id), self->contactEdited());
    };
    contacts.onSetAlias = [self = self()](quint64 uin, QString alias) {
        if (self)
            self->m_store->setLocalAlias(uin, std::move(alias), self->contactEdited());
    };
    contacts.onMoveToGroup = [self = self()](quint64 uin, std::optional<QString> groupID) {
        if (self)
            self->m_store->moveToGroup(uin, std::move(groupID), self->contactEdited());
    };
    contacts.onRemoveContact = [self = self()](quint64 uin) {
        if (self)
            self->m_store->removeContact(uin, self->contactEdited());
    };
}

void AppCoordinator::reopen()
{
    if (!m_store->state().activeUIN) {
        showLogin();
    } else {
        // A waiting render is carried out before the window comes forward, so the user does not
        // first see the state from before the last changes.
        renderPendingChanges();
        // Brought back from wherever it is: hidden, minimised or behind other windows.
        showAndActivate(*contacts().window());
    }
}

StoreCompletion<void> AppCoordinator::contactEdited()
{
    // The session generation is captured by this call. The handler runs only if it is unchanged
    // when the result arrives.
    return forThisAccount<void>(
        [](AppCoordinator& self, const StoreResult<void>& result) { self.contactEditCompleted(result); });
}

bool AppCoordinator::confirmsExit(quint64 uin) const
{
    // The record is read anew each time, so a saved change counts at the next question. An
    // unusable record gives the fallback, which holds no options, so confirmExit takes its
    // built-in false and no confirmation is asked for.
    return m_preferencesStore.load(uin).isEnabled(MacPreferenceOption::confirmExit);
}

bool AppCoordinator::isContactListWindow(const QObject* object) const
{
    // The member is tested instead of calling contacts(), which would create the window just to
    // answer a question.
    return m_contacts && object == m_contacts->window();
}

bool AppCoordinator::isSignInWindow(const QObject* object) const
{
    // Here the controller object itself is compared, whereas the contact list is compared through
    // its window().
    return m_login && object == m_login.get();
}

QWidget* AppCoordinator::windowForAttention() const
{
    if (!m_store->state().activeUIN)
        return nullptr;
    // A visible message window comes first. Otherwise the contact list is returned even when
    // hidden, or null if it has not been made yet.
    if (m_conversation && m_conversation->window()->isVisible())
        return m_conversation->window();
    return m_contacts ? m_contacts->window() : nullptr;
}

void AppCoordinator::signOut()
{
    // No window is closed here; they follow when the store reports its new state to the observer.
    m_store->signOut();
}

void AppCoordinator::setPresence(PresenceStatus presence)
{
    m_store->setPresence(presence);
}

void AppCoordinator::setBlocked(quint64 uin, bool blocked)
{
    // The requested direction is captured with the completion because the result alone does not
    // tell whether a block or an unblock failed.
    m_store->setBlocked(uin, blocked, forThisAccount<void>([blocked](AppCoordinator& self, const StoreResult<void>& result) {
        self.handleBlockResult(result, blocked);
    }));
}

void AppCoordinator::showAbout()
{
    about().showWindow();
}

} // namespace zav

#include "moc_AppCoordinator.cpp"
