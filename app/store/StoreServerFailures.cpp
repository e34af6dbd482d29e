/*
 * Decides what a refused request means for the store. handleFailure offers the failure to the
 * operation that owns the request id, trying appearance updates, uploads, downloads and the
 * privacy request in that order, and only then acts on the failure code. An authentication code
 * ends in forceSignOut and an unsupported protocol in requireUpdate. Both raise the session
 * generation before anything else changes, so work that compares an older generation can tell it
 * is out of date. The store pointer is tested again after a wait, because the store may have gone
 * meanwhile.
 */
#include "app/store/ApplicationStore.h"

namespace zav {

namespace {

const QString authenticationFailedCode = QStringLiteral("authentication_failed");
const QString authenticationRequiredCode = QStringLiteral("authentication_required");
const QString unsupportedProtocolCode = QStringLiteral("unsupported_protocol");
const QString messageIDConflictCode = QStringLiteral("message_id_conflict");
const QString commitPrefix = QStringLiteral("attachment-commit:");
const QString fetchPrefix = QStringLiteral("attachment-fetch:");

bool isAuthenticationCode(const QString& code)
{
    return code == authenticationFailedCode || code == authenticationRequiredCode;
}

bool isDecimal(QStringView text)
{
    // Without this the loop would accept an empty offset.
    if (text.isEmpty())
        return false;
    for (const QChar character : text) {
        // Compares with ASCII digits because QChar::isDigit would also accept the digits of other
        // scripts.
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return false;
    }
    return true;
}

// "<prefix><id>:<offset>" for exactly this id.
bool namesOffsetRequest(const QString& requestID, const QString& prefix, const QString& id)
{
    // Index where the colon must stand. For the prefix "attachment-fetch:" (17 characters) and the
    // id "a1", head is 19, so "attachment-fetch:a1:0" passes: a colon at 19 and digits from 20.
    // "attachment-fetch:a12:0" fails, since it has "2" at 19.
    const qsizetype head = prefix.size() + id.size();
    // The size test comes first, so that at(head) stays in range and at least one character
    // follows the colon.
    return requestID.size() > head + 1 && requestID.startsWith(prefix) &&
           QStringView(requestID).mid(prefix.size(), id.size()) == id && requestID.at(head) == QLatin1Char(':') &&
           isDecimal(QStringView(requestID).mid(head + 1));
}

} // namespace

// Only the request ids the upload's own commands carry: a short server id must not claim
// the failure of an unrelated request that merely contains it.
bool ApplicationStore::uploadMatchesFailure(const QString& key, const PendingAttachmentUpload& upload,
                                            const InboundEnvelope& envelope)
{
    const QString& requestID = envelope.requestID;
    if (key == requestID)
        return true;
    // Before a server id is known, only the key can match. An empty id must stop here, or a
    // request id such as ":5" would match through the empty prefix.
    const QString& serverID = upload.serverAttachmentID;
    if (serverID.isEmpty())
        return false;
    return requestID == commitPrefix + serverID || namesOffsetRequest(requestID, QString(), serverID);
}

bool ApplicationStore::downloadMatchesFailure(const QString& key, const InboundEnvelope& envelope)
{
    // An empty key would otherwise claim "attachment-fetch::12".
    return !key.isEmpty() && namesOffsetRequest(envelope.requestID, fetchPrefix, key);
}

// A refused request: first the operation waiting for it, then what its code means.
QCoro::Task<bool> ApplicationStore::handleFailure(StorePointer self, ProtocolFailure failure, QString requestID,
                                                  std::shared_ptr<SessionController> controller, quint64 generation)
{
    // Worked out once because an authentication failure skips the transfer lookups and still has
    // to reach the sign-out below, even when a privacy request was waiting.
    const bool authentication = isAuthenticationCode(failure.code);

    const auto appearance = self->m_pendingAppearanceUpdates.find(requestID);
    if (appearance != self->m_pendingAppearanceUpdates.end()) {
        // Copied and erased before the completion runs, so the caller's code finds no trace of the
        // finished update and the record outlives its map entry.
        const PendingAppearanceUpdate update = appearance->second;
        self->m_pendingAppearanceUpdates.erase(appearance);
        complete(update.completion, StoreResult<void>::failure(failure));
        // The caller already has its answer, so a failure of this fetch is dropped.
        try {
            QCoro::Task<void> refetching = controller->getConversationAppearance(0);
            co_await refetching;
        } catch (...) {
        }
        if (self)
            self->notifyObservers();
        co_return false;
    }

    // Wrapped in an envelope because the two matchers take one; they read nothing but its request
    // id.
    InboundEnvelope envelope{ServerEvent::failure(failure), requestID, {}, {}, 0};
    if (!authentication) {
        // The key is copied out and the loop left before the upload is failed, so nothing is
        // iterating the map at that point.
        std::optional<QString> upload;
        for (const auto& [key, record] : self->m_pendingAttachmentUploads) {
            if (uploadMatchesFailure(key, record, envelope)) {
                upload = key;
                break;
            }
        }
        if (upload) {
            self->failPendingAttachmentUpload(*upload, std::make_exception_ptr(failure));
            if (self)
                self->notifyObservers();
            co_return false;
        }
        std::optional<QString> download;
        for (const auto& [key, record] : self->m_pendingAttachmentDownloads) {
            if (downloadMatchesFailure(key, envelope)) {
                download = key;
                break;
            }
        }
        if (download) {
            self->completePendingAttachmentDownload(*download, StoreResult<AttachmentDownload>::failure(failure));
            co_return false;
        }
    }

    // The waiting caller is told in either case. Only a failure that is not about authentication
    // goes on to ask for the initial state and stops here; the other falls through to the
    // sign-out.
    if (self->m_privacyRequest && self->m_privacyRequest->id == requestID) {
        self->finishPrivacyRequest(StoreResult<ServerPrivacy>::failure(PrivacyUpdateError::notConfirmed()));
        if (!authentication) {
            try {
                QCoro::Task<void> requesting = controller->requestInitialState();
                co_await requesting;
            } catch (...) {
            }
            if (self)
                self->notifyObservers();
            co_return false;
        }
    }

    if (!self)
        co_return false;
    if (authentication) {
        QCoro::Task<void> signingOut = forceSignOut(self, controller);
        co_await signingOut;
        co_return false;
    }
    if (failure.code == unsupportedProtocolCode) {
        QCoro::Task<void> stopping = requireUpdate(self, failure.message, controller);
        co_await stopping;
        co_return false;
    }

    bool failed = false;
    try {
        // The request id of a conflicting message doubles as its message id. History is marked
        // before the state, so a failed write leaves the state unchanged.
        if (failure.code == messageIDConflictCode) {
            const std::shared_ptr<HistoryStoreActor> history = self->m_history;
            if (!history)
                throw ClientModeError::historyUnavailable();
            QFuture<void> marking = history->markPermanentlyFailed(requestID);
            co_await marking;
            // The wait may have outlasted the session, and a newer session's state must not
            // receive this result.
            if (!self || !self->isCurrentSession(generation, controller))
                co_return false;
            self->apply(ApplicationAction::markPermanentlyFailed(requestID));
        } else if (!failure.retryable) {
            // Shown until a later greeting or reconnect says otherwise; the session goes on.
            self->apply(ApplicationAction::connectionFailed(failure.message));
        }
    } catch (...) {
        failed = true;
    }
    // Reached when history is missing, its write failed or applying the action threw.
    if (failed) {
        abandonSession(self, controller);
        co_return false;
    }
    // True means that no branch above claimed the failure and the session goes on. This includes a
    // retryable failure with any other code, which changes nothing here.
    co_return true;
}

// The server no longer accepts this session's credentials: everything local is dropped at
// once, then the session is closed and the saved sign-in forgotten, unless a newer sign-in
// has begun meanwhile.
QCoro::Task<void> ApplicationStore::forceSignOut(StorePointer self, std::shared_ptr<SessionController> controller)
{
    // Account number and token are read first, since the reset below clears them and the keychain
    // step needs both.
    const std::optional<quint64> owner = self->m_state.activeUIN;
    std::optional<QString> token;
    if (self->m_sessionConfiguration)
        token = self->m_sessionConfiguration->sessionToken;
    // This value is what the later steps compare with: if a sign-in raises it during a wait,
    // keychain and registry are left alone.
    const quint64 generation = ++self->m_sessionGeneration;
    self->failPendingTransfers();
    self->m_conversationAppearances.clear();
    self->m_reconnectAllowed = false;
    self->m_reconnectTask.cancel();
    self->m_reconnectTask = {};
    // The handler runs inside this task: let it finish on its own.
    self->m_sessionEventsTask = {};
    self->m_session = nullptr;
    self->m_sessionConfiguration = std::nullopt;
    const std::shared_ptr<HistoryStoreActor> history = self->letGoOfHistory();
    self->resetToSignedOut();
    self->notifyObservers();

    // The parameter keeps the controller alive although m_session has already let go of it.
    // Everything up to here runs without a wait, so observers see the signed-out state before any
    // slow step.
    controller->disconnect();
    if (history) {
        try {
            QFuture<void> closing = history->close();
            co_await closing;
        } catch (...) {
        }
    }
    if (self)
        self->releaseEndedAccountMemory();
    if (owner && token && self && self->isCurrent(generation)) {
        try {
            QFuture<void> deleting = self->m_keychain.deleteIfMatches(*owner, *token);
            co_await deleting;
        } catch (...) {
        }
    }
    // Tested afresh after the keychain wait, and independent of whether a token was known.
    if (self && self->isCurrent(generation) && self->m_accountRegistry) {
        try {
            QFuture<AccountRegistryState> clearing = self->m_accountRegistry->setActive(std::nullopt);
            co_await clearing;
        } catch (...) {
        }
    }
}

// The server does not speak this client's protocol: the account stays signed in with its
// history, but no session is opened again until the user acts.
QCoro::Task<void> ApplicationStore::requireUpdate(StorePointer self, QString message,
                                                  std::shared_ptr<SessionController> controller)
{
    // Unlike forceSignOut, this leaves the history, the keychain and the account registry
    // untouched.
    ++self->m_sessionGeneration;
    self->failPendingTransfers();
    self->m_reconnectAllowed = false;
    try {
        // Applied while the session is still in place; if it throws, abandonSession takes over and
        // the steps below are skipped.
        self->apply(ApplicationAction::updateRequired(message));
    } catch (...) {
        abandonSession(self, controller);
        co_return;
    }
    self->m_session = nullptr;
    self->m_sessionConfiguration = std::nullopt;
    self->m_sessionEventsTask = {};
    self->m_reconnectTask.cancel();
    self->m_reconnectTask = {};
    self->notifyObservers();
    controller->disconnect();
}

} // namespace zav
