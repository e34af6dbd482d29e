#include "app/store/ApplicationStore.h"

#include "domain/ApplicationReducer.h"
#include "platform/async/TeardownScope.h"
#include "platform/core/SpareMemory.h"

#include <QRandomGenerator>

#include <random>

namespace zav {

namespace {

quint64 systemRandom53()
{
    std::uniform_int_distribution<quint64> distribution(0, quint64(1) << 53);
    return distribution(*QRandomGenerator::system());
}

std::unique_ptr<AccountRegistry> openAccountRegistry(const std::optional<QString>& path)
{
    try {
        return std::make_unique<AccountRegistry>(path);
    } catch (...) {
        // Without a registry, saving, listing and switching accounts report it; nothing else.
        return nullptr;
    }
}

} // namespace

ApplicationStore::ApplicationStore(QStringList arguments, QProcessEnvironment environment,
                                   ApplicationStoreServices services)
    : m_keychain(services.keychainService)
    , m_accountRegistry(openAccountRegistry(services.accountRegistryPath))
    , m_reconnectPolicy(ReconnectPolicy::standardBaseDelay, ReconnectPolicy::standardMaximumDelay,
                        ReconnectPolicy::standardJitterFraction)
    , m_bundle(std::move(services.bundle))
    , m_clock(services.clock)
    , m_now(std::move(services.now))
    , m_random53(services.random53 ? std::move(services.random53) : std::function<quint64()>(&systemRandom53))
{
    const ServiceMode mode = selectServiceMode(arguments, environment, m_bundle);
    m_allowsRealService = mode.allowsRealService;
    m_localBootstrapURL = mode.localBootstrapURL;
}

ApplicationStore::~ApplicationStore()
{
    {
        // The tasks hold the store weakly and stop at their next step; stop their waits now
        // and let them reach their end here, while everything they may still read is alive.
        async::TeardownScope teardown;
        m_restoreTask.cancel();
        m_sessionEventsTask.cancel();
        m_reconnectTask.cancel();
        m_privacyTimeout.cancel();
        // The session ends with its store, while the clock its heartbeat waits on is still
        // there: the controller itself is only released later, from the event loop.
        if (m_session)
            m_session->disconnect();
    }
    // The store goes with the program. Its histories close as at a sign-out, except that the
    // messages whose notifications never reached the desktop stay listed as never shown:
    // they are announced when their account is next signed in. The wait lets what is queued
    // on a history's thread (a message being stored or sent, the marks) reach the file
    // before the process ends; it never waits for the desktop.
    if (m_history)
        m_closingHistories.push_back(std::exchange(m_history, nullptr));
    for (const std::shared_ptr<HistoryStoreActor>& history : m_closingHistories) {
        try {
            history->closeNow().waitForFinished();
        } catch (...) {
        }
    }
}

std::shared_ptr<HistoryStoreActor> ApplicationStore::letGoOfHistory()
{
    std::erase_if(m_closingHistories, [](const std::shared_ptr<HistoryStoreActor>& closing) {
        return closing->whenClosed().isFinished();
    });
    std::shared_ptr<HistoryStoreActor> history = std::exchange(m_history, nullptr);
    if (history)
        m_closingHistories.push_back(history);
    return history;
}

QSet<QString> ApplicationStore::shownByClosingHistories(quint64 ownerUIN) const
{
    QSet<QString> shown;
    for (const std::shared_ptr<HistoryStoreActor>& closing : m_closingHistories) {
        if (closing->ownerUIN() == ownerUIN)
            shown.unite(closing->pendingAnnouncements());
    }
    return shown;
}

EndpointConfiguration ApplicationStore::endpointConfiguration() const
{
    return endpointConfigurationFor(m_localBootstrapURL);
}

void ApplicationStore::apply(const ApplicationAction& action)
{
    ApplicationReducer::apply(m_state, action);
}

void ApplicationStore::notifyObservers()
{
    // An observer may add observers or change the state; the pass goes on over this copy of
    // the map, and every later observer sees the state as it is at its own call. The state
    // itself is lent, not copied: a copy would cost as much as the conversations it holds.
    const std::map<QUuid, Observer> snapshot = m_observers;
    for (const auto& [id, observer] : snapshot)
        observer(m_state);
}

void ApplicationStore::failPendingTransfers()
{
    // Emptied before any completion runs, so a completion that starts new work keeps it.
    const auto uploads = std::exchange(m_pendingAttachmentUploads, {});
    const auto downloads = std::exchange(m_pendingAttachmentDownloads, {});
    const auto appearanceUpdates = std::exchange(m_pendingAppearanceUpdates, {});
    for (const auto& [id, upload] : uploads)
        complete(upload.completion, StoreResult<void>::failure(ClientModeError::historyUnavailable()));
    for (const auto& [id, download] : downloads)
        complete(download.completion, StoreResult<AttachmentDownload>::failure(ClientModeError::historyUnavailable()));
    for (const auto& [id, update] : appearanceUpdates)
        complete(update.completion, StoreResult<void>::failure(ClientModeError::historyUnavailable()));
}

void ApplicationStore::finishPrivacyRequest(StoreResult<ServerPrivacy> result)
{
    std::optional<PrivacyRequest> request = std::exchange(m_privacyRequest, std::nullopt);
    m_privacyTimeout.cancel();
    m_privacyTimeout = {};
    if (!request)
        return;
    if (!isCurrent(request->generation))
        result = StoreResult<ServerPrivacy>::failure(PrivacyUpdateError::connectionChanged());
    complete(request->completion, std::move(result));
}

void ApplicationStore::check(const StorePointer& self, const async::CancellationToken& cancellation,
                             quint64 generation)
{
    cancellation.throwIfCancelled();
    if (!self || !self->isCurrent(generation))
        throw async::CancelledError();
}

void ApplicationStore::resetToSignedOut()
{
    try {
        apply(ApplicationAction::signOut());
    } catch (...) {
        m_state = ApplicationState::signedOut(true);
    }
}

void ApplicationStore::releaseEndedAccountMemory()
{
    // A pass over every free block: not for the main thread.
    m_stagingExecutor.run([] { memory::releaseSpareMemory(); });
}

double ApplicationStore::drawRandomUnit() const
{
    constexpr double unit = 1.0 / double(quint64(1) << 53);
    return double(m_random53()) * unit;
}

std::shared_ptr<SessionController> ApplicationStore::makeController(const SessionConfiguration& configuration)
{
    // Released through the event loop: the last owner may let go inside one of the
    // controller's own callbacks.
    return std::shared_ptr<SessionController>(new SessionController(configuration, *m_clock),
                                              [](SessionController* controller) { controller->deleteLater(); });
}

UserProfileDocument ApplicationStore::mockOwnProfile(const ApplicationState& state)
{
    UserProfileDocument profile;
    profile.uin = state.activeUIN.value_or(0);
    profile.nickname = state.displayName;
    profile.firstName = QStringLiteral("Visual");
    profile.lastName = QStringLiteral("QA");
    for (const ProfileField field : allProfileFields())
        profile.privacy[field] = ProfileVisibility::public_;
    profile.revision = 1;
    profile.ownProfile = true;
    return profile;
}

} // namespace zav
