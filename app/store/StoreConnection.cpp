#include "app/store/ApplicationStore.h"

#include "app/store/StagingFolder.h"
#include "domain/ApplicationReducer.h"

#include <QCoroFuture>

namespace zav {

// Puts a real-service account on line: retires the previous session and history, saves the
// credentials when asked, opens the account's history, rebuilds staged uploads, shows the
// account connecting, and connects a new controller. A failure to reach the server is
// handed to session loss (which reconnects) and returns normally.
QCoro::Task<void> ApplicationStore::connect(StorePointer self, quint64 uin, QString displayName, QString token,
                                            EndpointConfiguration endpoints, bool persistCredentials,
                                            async::CancellationToken cancellation)
{
    if (!self)
        throw async::CancelledError();

    const std::optional<quint64> previousUIN = self->m_state.activeUIN;
    // A different account: nothing pending of the old one may complete later.
    if (previousUIN != uin) {
        self->failPendingTransfers();
        self->m_conversationAppearances.clear();
    }

    const quint64 generation = ++self->m_sessionGeneration;
    for (auto& [id, upload] : self->m_pendingAttachmentUploads)
        upload.generation = generation;
    // Uploads resume on the new session; a download's results could only come on the old one.
    self->failPendingAttachmentDownloads(
        std::make_exception_ptr(ClientModeError::authenticatedSessionUnavailable()));

    self->m_sessionEventsTask.cancel();
    self->m_sessionEventsTask = {};
    self->m_reconnectAllowed = false;
    self->m_reconnectTask.cancel();
    self->m_reconnectTask = {};
    const std::shared_ptr<SessionController> oldSession = std::exchange(self->m_session, nullptr);
    self->m_sessionConfiguration.reset();
    const std::shared_ptr<HistoryStoreActor> oldHistory = self->letGoOfHistory();
    self->m_sessionStartedAtAttempt = 0;

    if (oldSession) {
        oldSession->disconnect();
        check(self, cancellation, generation);
    }
    if (oldHistory) {
        QFuture<void> closing = oldHistory->close();
        co_await closing;
        check(self, cancellation, generation);
    }

    if (persistCredentials) {
        QFuture<void> saving = self->m_keychain.save(token, uin);
        co_await saving;
        if (!self || !self->isCurrent(generation))
            throw async::CancelledError();
        if (!self->m_accountRegistry)
            throw ClientModeError::accountRegistryUnavailable();
        QFuture<AccountRegistryState> remembering = self->m_accountRegistry->remember(uin, displayName, true);
        co_await remembering;
    }
    check(self, cancellation, generation);

    // Opening reads and migrates the database on the history's own thread.
    QCoro::Task<std::shared_ptr<HistoryStoreActor>> opening = HistoryStoreActor::open(uin);
    std::shared_ptr<HistoryStoreActor> history = co_await opening;
    if (!self || !self->isCurrent(generation) || cancellation.isCancelled()) {
        // Overtaken while opening: this handle must not outlive the attempt.
        QFuture<void> closing = history->close();
        co_await closing;
        throw async::CancelledError();
    }
    self->m_history = history;

    // Every staged upload whose message is still queued, however many queued messages come
    // before it: the greeting re-sends only the oldest, and would fail the others' messages.
    QFuture<QStringList> listing =
        self->m_stagingExecutor.run([uin] { return staging::stagedClientMessageIDs(uin); });
    const QStringList staged = co_await listing;
    check(self, cancellation, generation);
    QFuture<QList<ChatMessage>> reading = history->queuedOutgoingMessages(staged);
    QList<ChatMessage> queued = co_await reading;
    check(self, cancellation, generation);
    // The rest can never be sent: the files of uploads whose message is no longer queued, or
    // was never written because the program ended in between, and files a crash left half
    // written. Removed on the staging thread before the restore below reads the folder.
    QStringList kept;
    for (const ChatMessage& message : std::as_const(queued))
        kept.append(message.id);
    self->m_stagingExecutor.run([uin, kept] { staging::removeAllExcept(uin, kept); });

    QCoro::Task<std::map<QString, PendingAttachmentUpload>> restoring =
        self->restoreStagedAttachmentUploads(uin, generation, std::move(queued));
    std::map<QString, PendingAttachmentUpload> restored = co_await restoring;
    check(self, cancellation, generation);
    for (auto& [id, upload] : restored)
        self->m_pendingAttachmentUploads.try_emplace(id, std::move(upload));

    self->apply(ApplicationAction::signedIn(uin, displayName, false));
    self->apply(ApplicationAction::selectPresence(PresenceStatus::online));
    self->apply(ApplicationAction::connecting(1));
    self->notifyObservers();
    // Another account's session ends here: the state held its messages until now, and its
    // history is closed.
    if (previousUIN && *previousUIN != uin)
        self->releaseEndedAccountMemory();
    // An observer may have signed out or in meanwhile: no session of this attempt then.
    check(self, cancellation, generation);

    SessionConfiguration configuration{endpoints, uin, token, applicationVersionString(self->m_bundle),
                                       AppleClientPlatform::linux_};
    std::shared_ptr<SessionController> controller = self->makeController(configuration);
    self->m_sessionConfiguration = configuration;
    self->m_reconnectAllowed = true;
    self->m_session = controller;

    bool cancelled = false;
    try {
        QCoro::Task<void> connecting = controller->connect();
        co_await connecting;
        check(self, cancellation, generation);
        self->startSessionEvents(controller);
        co_return;
    } catch (const async::CancelledError&) {
        cancelled = true;
    } catch (...) {
        cancelled = false;
    }
    QCoro::Task<void> retiring = retireAfterFailedConnect(self, controller, generation, cancelled);
    co_await retiring;
}

QCoro::Task<void> ApplicationStore::retireAfterFailedConnect(StorePointer self,
                                                             std::shared_ptr<SessionController> controller,
                                                             quint64 generation, bool cancelled)
{
    controller->disconnect();
    if (!self)
        throw async::CancelledError();
    if (!cancelled) {
        // Unreachable or refused: reconnecting takes over; the caller sees success.
        self->handleSessionLoss(controller);
        co_return;
    }
    if (!self->isCurrent(generation) || self->m_session != controller)
        throw async::CancelledError();
    const std::shared_ptr<HistoryStoreActor> history = self->letGoOfHistory();
    self->m_session = nullptr;
    self->m_sessionConfiguration.reset();
    self->m_reconnectAllowed = false;
    self->apply(ApplicationAction::signOut());
    self->notifyObservers();
    if (history) {
        QFuture<void> closing = history->close();
        co_await closing;
    }
    throw async::CancelledError();
}

} // namespace zav
