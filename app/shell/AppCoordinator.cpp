#include "app/shell/AppCoordinator.h"

#include "app/shell/AboutWindowController.h"
#include "app/shell/DialogTexts.h"
#include "app/shell/LoginWindowController.h"
#include "app/shell/NotificationManager.h"
#include "app/windows/conversation/ConversationWindowController.h"

#include <QFileDialog>

namespace zav {

namespace {

std::optional<QString> askForSaveLocation(const QString& suggestedName)
{
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), suggestedName);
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
                               UserDefaults& defaults)
    : m_store(std::move(store))
    , m_notifications(std::make_unique<NotificationManager>())
    , m_preferencesStore(std::move(preferencesStore))
    , m_chooseSaveLocation(&askForSaveLocation)
{
    Q_UNUSED(defaults);
    m_about.reset(new AboutWindowController(applicationVersionString()));

    m_store->setOnIncomingMessage([self = self()](quint64 peerUIN) {
        if (self)
            self->handleIncomingMessage(peerUIN);
    });

    const QUuid observerID = QUuid::createUuid();
    m_store->observers()[observerID] = [self = self()](const ApplicationState& state) {
        if (self)
            self->render(state);
    };
    render(m_store->state());
    m_observerID = observerID;
}

AppCoordinator::~AppCoordinator() = default;

void AppCoordinator::start()
{
    showLogin();
    if (m_store->allowsRealService() && m_store->restoreTask().isFinished() && !m_store->state().activeUIN)
        m_store->startRestoringSavedSession();
}

void AppCoordinator::reopen()
{
    if (!m_store->state().activeUIN)
        showLogin();
}

bool AppCoordinator::confirmsExit(quint64 uin) const
{
    return m_preferencesStore.load(uin).isEnabled(MacPreferenceOption::confirmExit);
}

void AppCoordinator::signOut()
{
    m_store->signOut();
}

void AppCoordinator::setPresence(PresenceStatus)
{
}

void AppCoordinator::showPreferences()
{
}

void AppCoordinator::showSecurityPreferences()
{
}

void AppCoordinator::showNotificationPreferences()
{
}

void AppCoordinator::showProfile()
{
}

void AppCoordinator::showSessions()
{
}

void AppCoordinator::showArchive()
{
}

void AppCoordinator::showChangePassword()
{
}

void AppCoordinator::showAbout()
{
    m_about->showWindow();
}

} // namespace zav
