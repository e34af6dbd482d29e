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
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/preferences/PreferencesWindowController.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace zav {

namespace {

std::optional<QString> askForSaveLocation(const QString& suggestedName)
{
    // The name is the sender's, already reduced to a plain file name; the folder is the user's.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), QDir(downloads).filePath(suggestedName));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

void LaterDeleter::operator()(QObject* object) const
{
    if (object)
        object->deleteLater();
}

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
    m_store->setOnIncomingMessage([self = self()](quint64 peerUIN) {
        if (self)
            self->handleIncomingMessage(peerUIN);
    });
    m_store->setAnnouncementsDelivered([self = self()] {
        return self ? self->m_notifications->whenDelivered() : QtFuture::makeReadyFuture();
    });

    const QUuid observerID = QUuid::createUuid();
    m_store->observers()[observerID] = [self = self()](const ApplicationState&) {
        if (self)
            self->m_pendingRender.request();
    };
    render(m_store->state());
    m_observerID = observerID;
}

AppCoordinator::~AppCoordinator()
{
    // The closures' weak references still resolve while the members are taken apart, so the
    // store, which goes last, must not call back into this coordinator from its teardown.
    if (m_observerID)
        m_store->observers().erase(*m_observerID);
    m_store->setOnIncomingMessage({});
    m_store->setAnnouncementsDelivered({});
}

void AppCoordinator::setShowNotificationElsewhere(std::function<void(const UserNotification&)> show)
{
    m_notifications->setShowElsewhere(std::move(show));
}

void AppCoordinator::start()
{
    showLogin();
    if (m_store->allowsRealService() && m_store->restoreTask().isFinished() && !m_store->state().activeUIN)
        m_store->startRestoringSavedSession();
}

AboutWindowController& AppCoordinator::about()
{
    if (!m_about)
        m_about.reset(new AboutWindowController(applicationVersionString()));
    return *m_about;
}

ContactListWindowController& AppCoordinator::contacts()
{
    if (!m_contacts) {
        m_contacts.reset(new ContactListWindowController(m_defaults));
        wireContactList();
        m_contacts->apply(preferencesFor(m_store->state()));
    }
    return *m_contacts;
}

void AppCoordinator::wireContactList()
{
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
    contacts.carriedMenus = [self = self()] {
        return self && self->m_menusForWindows ? self->m_menusForWindows() : QList<QMenu*>();
    };
    contacts.onPresenceChange = [self = self()](PresenceStatus presence) {
        if (self)
            self->m_store->setPresence(presence);
    };
    contacts.onSendContacts = [self = self()](quint64 uin, QList<SharedContactCard> cards) {
        if (self)
            self->m_store->sendMessage(uin, QString(), std::move(cards));
    };
    const StoreCompletion<void> edited = onLaterTurn<void>([self = self()](const StoreResult<void>& result) {
        if (self)
            self->contactEditCompleted(result);
    });
    contacts.onCreateGroup = [self = self(), edited](QString name) {
        if (self)
            self->m_store->createContactGroup(std::move(name), edited);
    };
    contacts.onRenameGroup = [self = self(), edited](QString id, QString name) {
        if (self)
            self->m_store->renameContactGroup(std::move(id), std::move(name), edited);
    };
    contacts.onDeleteGroup = [self = self(), edited](QString id) {
        if (self)
            self->m_store->deleteContactGroup(std::move(id), edited);
    };
    contacts.onSetAlias = [self = self(), edited](quint64 uin, QString alias) {
        if (self)
            self->m_store->setLocalAlias(uin, std::move(alias), edited);
    };
    contacts.onMoveToGroup = [self = self(), edited](quint64 uin, std::optional<QString> groupID) {
        if (self)
            self->m_store->moveToGroup(uin, std::move(groupID), edited);
    };
    contacts.onRemoveContact = [self = self(), edited](quint64 uin) {
        if (self)
            self->m_store->removeContact(uin, edited);
    };
}

void AppCoordinator::reopen()
{
    if (!m_store->state().activeUIN) {
        showLogin();
    } else {
        renderPendingChanges();
        contacts().showWindow();
        contacts().window()->raise();
        contacts().window()->activateWindow();
    }
}

bool AppCoordinator::confirmsExit(quint64 uin) const
{
    return m_preferencesStore.load(uin).isEnabled(MacPreferenceOption::confirmExit);
}

void AppCoordinator::signOut()
{
    m_store->signOut();
}

void AppCoordinator::setPresence(PresenceStatus presence)
{
    m_store->setPresence(presence);
}

void AppCoordinator::setBlocked(quint64 uin, bool blocked)
{
    m_store->setBlocked(uin, blocked, onLaterTurn<void>([self = self(), blocked](const StoreResult<void>& result) {
        if (self)
            self->handleBlockResult(result, blocked);
    }));
}

void AppCoordinator::showAbout()
{
    about().showWindow();
}

} // namespace zav

#include "moc_AppCoordinator.cpp"
