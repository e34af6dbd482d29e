#pragma once

#include "app/store/MessageArchiveEntry.h"
#include "app/store/PendingRecords.h"
#include "app/store/ServiceMode.h"
#include "app/store/StagedAttachmentManifest.h"
#include "app/store/StoreErrors.h"
#include "app/store/StoreResult.h"
#include "domain/ApplicationAction.h"
#include "domain/ApplicationState.h"
#include "domain/ChatMessage.h"
#include "domain/ConversationAppearanceState.h"
#include "domain/ReconnectPolicy.h"
#include "infrastructure/accounts/AccountRegistry.h"
#include "infrastructure/accounts/KeychainSessionStore.h"
#include "infrastructure/accounts/AccountRegistryState.h"
#include "infrastructure/auth/AuthRecords.h"
#include "infrastructure/history/DurableMessageReceiver.h"
#include "infrastructure/history/HistoryStoreActor.h"
#include "infrastructure/mock/MockMessengerService.h"
#include "infrastructure/session/SessionConfiguration.h"
#include "infrastructure/session/SessionController.h"
#include "platform/async/Cancellation.h"
#include "platform/async/Clock.h"
#include "platform/async/SerialExecutor.h"
#include "platform/async/Task.h"
#include "platform/core/BundleInfo.h"
#include "platform/core/Date.h"
#include "protocol/codec/ProfileTypes.h"
#include "protocol/codec/ServerEvent.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zav {

// What the store takes from its surroundings besides the arguments and environment. The
// application uses the defaults; tests replace what they must control.
struct ApplicationStoreServices {
    BundleInfo bundle = BundleInfo::main();
    // Monotonic time for the reconnect delays and the sessions' heartbeats.
    async::Clock* clock = &async::systemClock();
    // Wall-clock time, for when the next reconnect attempt is due.
    std::function<Date()> now = &Date::now;
    // An integer drawn uniformly from 0 to 2^53 inclusive.
    std::function<quint64()> random53;
    QString keychainService = KeychainSessionStore::applicationService;
    // The saved-accounts file; the default file when absent.
    std::optional<QString> accountRegistryPath;
};

// The single owner of the client's state, on the main thread. It picks the mock or the real
// service once, signs accounts in and out, keeps one live session connected and reconnects it
// with back-off, and tells its observers of every change.
//
// Asynchronous work runs as tasks on the main thread. A task that waits captures the session
// generation (and, for work of one account, the owner UIN) and compares them after every
// wait: when the world has moved on it drops what it brought back. Tasks hold the store
// weakly and stop once it is gone.
//
// The implementation is split by concern over the Store*.cpp files.
class ApplicationStore final : public QObject {
public:
    using Observer = std::function<void(const ApplicationState&)>;

    ApplicationStore(QStringList arguments, QProcessEnvironment environment, ApplicationStoreServices services = {});
    ~ApplicationStore() override;

    ApplicationStore(const ApplicationStore&) = delete;
    ApplicationStore& operator=(const ApplicationStore&) = delete;

    // ---- What the shell and the windows read.
    const ApplicationState& state() const { return m_state; }
    const std::optional<UserProfileDocument>& ownProfileDocument() const { return m_ownProfileDocument; }
    const std::map<quint64, ConversationAppearanceState>& conversationAppearances() const
    {
        return m_conversationAppearances;
    }
    // The coordinator inserts its one rendering closure under a new UUID; nothing removes it.
    std::map<QUuid, Observer>& observers() { return m_observers; }
    // Called with the peer's UIN after a new incoming message has entered the state.
    void setOnIncomingMessage(std::function<void(quint64)> handler) { m_onIncomingMessage = std::move(handler); }
    // What that call raises (a notification) reaches the desktop a moment later; the future,
    // asked for after each such call, finishes once everything raised so far has, and ends
    // cancelled when it never will. The history writes that a message was shown only then,
    // so a crash or a quit in between shows it again at the next start rather than never.
    // Unset, nothing is waited for.
    void setAnnouncementsDelivered(std::function<QFuture<void>()> delivered)
    {
        m_announcementsDelivered = std::move(delivered);
    }
    // How long a desktop that does not answer may hold acknowledgements up: the messages are
    // stored, so they are acknowledged then, but written as shown only once what was raised
    // for them has reached the desktop. Until then they stay listed as never shown, and a
    // program that ends first shows them when the account is next signed in.
    static constexpr std::chrono::seconds deliveryPatience{2};
    const std::shared_ptr<SessionController>& session() const { return m_session; }
    const std::shared_ptr<HistoryStoreActor>& history() const { return m_history; }
    const std::optional<SessionConfiguration>& sessionConfiguration() const { return m_sessionConfiguration; }
    quint64 sessionGeneration() const { return m_sessionGeneration; }
    bool reconnectAllowed() const { return m_reconnectAllowed; }
    bool allowsRealService() const { return m_allowsRealService; }
    const std::optional<QString>& localBootstrapURL() const { return m_localBootstrapURL; }
    const ReconnectPolicy& reconnectPolicy() const { return m_reconnectPolicy; }
    const async::TaskHandle& restoreTask() const { return m_restoreTask; }
    const async::TaskHandle& reconnectTask() const { return m_reconnectTask; }
    const async::TaskHandle& sessionEventsTask() const { return m_sessionEventsTask; }
    const std::map<QString, PendingAttachmentUpload>& pendingAttachmentUploads() const
    {
        return m_pendingAttachmentUploads;
    }

    // ---- Core.
    // The service addresses, built afresh on every call; throws EndpointPolicyError.
    EndpointConfiguration endpointConfiguration() const;
    // Calls every observer once with the state current at its own call.
    void notifyObservers();
    // Completes every pending upload, download and appearance update with
    // ClientModeError::historyUnavailable and forgets them.
    void failPendingTransfers();
    // Ends the pending privacy change, if any: with the result while its generation is the
    // current one, else with PrivacyUpdateError::connectionChanged.
    void finishPrivacyRequest(StoreResult<ServerPrivacy> result);

    // ---- Signing in and out, switching account (each returns at once; tasks do the work).
    void signIn(QString email, QString password, StoreCompletion<void> completion);
    void signOut();
    void loadSavedAccounts(StoreCompletion<QList<LocalAccount>> completion);
    void switchAccount(quint64 uin, StoreCompletion<void> completion);
    // Starts restoring the saved session and keeps the task in restoreTask(). The caller
    // (the coordinator's start) decides whether to: real service, no restore running,
    // nobody signed in.
    async::TaskHandle startRestoringSavedSession();

    // ---- The attachment staging folder of one account; the file work runs off the main
    // thread. The future of the folder's path throws FileSystemError.
    QFuture<QString> attachmentStagingDirectory(quint64 ownerUIN, bool create);
    // Writes the data and the manifest, both owner-only from their first byte.
    QFuture<void> stageAttachment(StagedAttachmentManifest manifest, QByteArray data, quint64 ownerUIN);
    // Removes both files; failures are ignored.
    QFuture<void> removeStagedAttachment(quint64 ownerUIN, QString clientMessageID);
    // The uploads that can be rebuilt from the staging folder for the queued messages.
    QCoro::Task<std::map<QString, PendingAttachmentUpload>> restoreStagedAttachmentUploads(
        quint64 ownerUIN, quint64 generation, QList<ChatMessage> queuedMessages);

    // ---- Messages and conversation history. The outcome shows in the state only.
    void sendMessage(quint64 peerUIN, QString text, QList<SharedContactCard> sharedContacts);
    // Selects the conversation and merges its newest stored messages.
    void openConversation(quint64 peerUIN);
    // Shows the connection offline as interrupted; closes and restarts nothing.
    void markConnectionInterrupted();
    static constexpr qint64 openedConversationMessageLimit = 500;
    static constexpr qsizetype sharedContactCardLimit = 10;
    static inline const QString mockServerIDPrefix = QStringLiteral("mock-server-");
    static inline const QString connectionInterruptedReason = QStringLiteral("Connection interrupted.");

    // ---- Presence and the contact list. Real-service edits report only that the command
    // went out; the server's next contact list carries the change. Mock mode edits at once.
    void setPresence(PresenceStatus presence);
    void createContactGroup(QString name, StoreCompletion<void> completion);
    void renameContactGroup(QString id, QString name, StoreCompletion<void> completion);
    void deleteContactGroup(QString id, StoreCompletion<void> completion);
    void setLocalAlias(quint64 uin, QString alias, StoreCompletion<void> completion);
    // No group id moves the contact out of every group.
    void moveToGroup(quint64 uin, std::optional<QString> groupID, StoreCompletion<void> completion);
    // An absent alias or group id leaves that field alone; the empty group id means none.
    void updateContact(quint64 uin, std::optional<QString> localAlias, std::optional<QString> groupID,
                       StoreCompletion<void> completion);
    void removeContact(quint64 uin, StoreCompletion<void> completion);
    // In user-perceived characters.
    static constexpr qsizetype groupNameCharacterLimit = 64;
    static constexpr qsizetype localAliasCharacterLimit = 128;

    // ---- Blocking, authorization and the directory.
    void addUser(quint64 uin, QString message, StoreCompletion<void> completion);
    void setBlocked(quint64 uin, bool blocked, StoreCompletion<void> completion);
    void unblock(quint64 uin, StoreCompletion<void> completion);
    void decideAuthorization(QString requestID, bool accept, StoreCompletion<void> completion);
    // Mock mode answers from the synthetic directory; the real service's results arrive as
    // its directory event.
    void searchDirectory(DirectoryQuery query, StoreCompletion<void> completion);
    static bool localDirectoryMatch(const DirectoryResult& result, const DirectoryQuery& query);
    static constexpr qsizetype authorizationMessageByteLimit = 4096;

    // ---- The own profile and the account's signed-in sessions. Real-service operations
    // report only that their command went out; the answer arrives as a server event.
    void reloadOwnProfile(StoreCompletion<void> completion);
    // Every field of the saved document gets the one visibility given.
    void saveOwnProfile(UserProfileDocument document, ProfileVisibility visibility, StoreCompletion<void> completion);
    void refreshSessions(StoreCompletion<void> completion);
    void revokeSession(QString sessionID, StoreCompletion<void> completion);
    // Asks the session for the account's sessions; also started when the sessions window opens.
    static QCoro::Task<void> refreshSessionsTask(std::shared_ptr<SessionController> session,
                                                 StoreCompletion<void> completion);
    // Profile limits, in Unicode scalar values (the e-mail in UTF-8 bytes).
    static constexpr qsizetype profileFieldScalarLimit = 256;
    static constexpr qsizetype profileAddressScalarLimit = 512;
    static constexpr qsizetype profileAboutScalarLimit = 4096;
    static constexpr qsizetype publicEmailByteLimit = 320;

    // ---- The local message archive: conversations newest first, each one's messages oldest
    // first. The history's reads run on its own thread; the first failure is reported and
    // nothing else. Without a history it fails at once with historyUnavailable.
    void loadMessageArchive(std::shared_ptr<HistoryStoreActor> history,
                            StoreCompletion<QList<MessageArchiveEntry>> completion);
    // The same shape from the conversations in the state (mock mode).
    QList<MessageArchiveEntry> localArchiveEntries() const;
    static constexpr qint64 archiveConversationLimit = 1000;
    static constexpr qint64 archiveMessageLimit = 1000;

    // ---- Attachment transfers. Each completion is called once: at once for a refusal, else
    // when the transfer ends, or when all transfers fail. The file is read, hashed and staged
    // off the main thread.
    void sendAttachment(quint64 peerUIN, QUrl fileURL, AttachmentKind kind, quint32 durationMilliseconds,
                        StoreCompletion<void> completion);
    // The bytes of the message's attachment, checked against its length and digest.
    void downloadAttachment(ChatMessage message, StoreCompletion<AttachmentDownload> completion);

    // ---- Account operations: the server-side privacy settings (confirmed by the server's
    // event), and the account service over HTTPS. Each completes exactly once; refusals
    // complete before the call returns.
    void savePrivacy(ServerPrivacy privacy, StoreCompletion<ServerPrivacy> completion);
    void startRegistration(QString email, StoreCompletion<EmailChallenge> completion);
    void verifyRegistration(QString verificationToken, QString code, StoreCompletion<RegistrationTicket> completion);
    // Creates the account and connects it, saving its credentials. This is the one place that
    // takes the session lifecycle over for it: it cancels the restore and raises the session
    // generation (in mock mode too, so earlier sign-in results are dropped) before any check.
    void finishRegistration(QString email, QString password, QString uin, QString registrationToken,
                            StoreCompletion<void> completion);
    void startPasswordReset(QString email, StoreCompletion<EmailChallenge> completion);
    void completePasswordReset(QString resetToken, QString code, QString newPassword,
                               StoreCompletion<PasswordChangeResult> completion);
    // On success the connected account keeps only its current session in the state.
    void changePassword(QString currentPassword, QString newPassword, StoreCompletion<PasswordChangeResult> completion);
    // Deletes the connected account at the service, then signs out and removes what it left
    // on this machine: its saved token, its saved-account entry and its folder.
    void deleteAccount(QString currentPassword, StoreCompletion<void> completion);
    // Reports another user, optionally naming one of their messages by its server id.
    void submitSafetyReport(quint64 reportedUIN, std::optional<QString> messageID, AbuseReportReason reason,
                            QString comment, StoreCompletion<AbuseReportResult> completion);
    static constexpr std::chrono::seconds privacyConfirmationTimeout{15};
    static inline const QString accountDeletedStatus = QStringLiteral("account_deleted");

    // ---- Conversation appearance, kept by the server for each peer. The store's copy
    // changes only by the server's appearance events, never by an update itself.
    // The server's last state for the conversation, else the built-in default (revision 0).
    ConversationAppearanceState conversationAppearance(quint64 peerUIN) const;
    static ConversationAppearanceState defaultConversationAppearance(quint64 peerUIN);
    // Sends the change against the revision last seen; the completion runs once, when the
    // server's result, its failure, a failed send or a sign-out settles it.
    void updateConversationAppearance(quint64 peerUIN, ConversationAppearance appearance, bool reset,
                                      StoreCompletion<void> completion);

    // ---- Session lifecycle (also used by the operations that report a lost session).
    void startSessionEvents(std::shared_ptr<SessionController> controller);
    void handleSessionLoss(const std::shared_ptr<SessionController>& lost);

    // Sessions that end sooner than this after they were opened do not reset the back-off.
    static constexpr std::chrono::seconds stableSessionDuration{60};
    static constexpr qint64 queuedMessageLimit = 200;
    static inline const QString signInFailureReason = QStringLiteral("Unable to sign in.");
    static constexpr quint64 mockAccountUIN = 100000;
    static inline const QString mockAccountDisplayName = QStringLiteral("Murvale User");

    // The own profile made for the mock account from the state.
    static UserProfileDocument mockOwnProfile(const ApplicationState& state);
    // The name a profile shows: the nickname, else first and last name, else the UIN.
    static QString displayName(const UserProfileDocument& document);

private:
    // Lets the store's tests and benchmarks reach the private steps they measure or set up.
    friend struct StoreTestAccess;
    using StorePointer = QPointer<ApplicationStore>;

    // Incoming messages already waiting behind one another are stored in one transaction
    // before the first of them is handled; at most this many at a time.
    static constexpr qsizetype maximumMessagesStoredTogether = 100;
    // An incoming message stored that way: its row and what it is owed, or why it could
    // not be stored; with the account it was stored for.
    struct StoredAhead {
        quint64 ownerUIN = 0;
        std::optional<PersistedMessage> persisted;
        std::exception_ptr failure;
    };
    // A run stored together: one result per message, none when the session or the
    // account's history was gone; `written` when its transaction went through, and with
    // it the announcements the history had noted before.
    struct StoredRun {
        QList<StoredAhead> messages;
        bool written = false;
    };
    // What the event loop hands the handler of a message envelope: the message as stored
    // with its run, and the list that takes its acknowledgement once it is shown. The loop
    // sends the list's acknowledgements together once their announcements are written.
    struct IncomingDelivery {
        StoredAhead stored;
        QList<PersistedMessageAcknowledgement>* owed = nullptr;
    };
    // What the event loop has shown and not yet settled: what the last run raised, while it
    // is still on its way to the desktop, and the acknowledgements owed for them, in order.
    struct ShownSoFar {
        std::optional<QFuture<void>> delivery;
        QList<PersistedMessageAcknowledgement> owed;
    };
    // The event loop's account of what it has shown, run by run (StoreEventLoop.cpp).
    class ShownMessages;

    // Applies one action in place (its cost does not grow with the history): throws the
    // reducer's DomainError and leaves the state as it was. Notifies nobody.
    void apply(const ApplicationAction& action);
    // Cancelled, store gone, or generation moved on: throws async::CancelledError.
    static void check(const StorePointer& self, const async::CancellationToken& cancellation, quint64 generation);
    bool isCurrent(quint64 generation) const { return m_sessionGeneration == generation; }
    std::shared_ptr<SessionController> makeController(const SessionConfiguration& configuration);
    void resetToSignedOut();
    // Once an account has ended and its history is closed: the memory its session took (the
    // messages it held, the history's cache) goes back to the system, on the staging thread.
    void releaseEndedAccountMemory();

    // Task bodies and coroutines; parameters by value, the store held weakly.
    static QCoro::Task<void> connect(StorePointer self, quint64 uin, QString displayName, QString token,
                                     EndpointConfiguration endpoints, bool persistCredentials,
                                     async::CancellationToken cancellation);
    static QCoro::Task<void> retireAfterFailedConnect(StorePointer self, std::shared_ptr<SessionController> controller,
                                                      quint64 generation, bool cancelled);
    static QCoro::Task<void> restoreSavedSession(StorePointer self, async::CancellationToken cancellation);
    static QCoro::Task<void> signInTask(StorePointer self, QString email, QString password, quint64 generation,
                                        StoreCompletion<void> completion);
    static QCoro::Task<void> mockSignInTask(StorePointer self, quint64 generation, StoreCompletion<void> completion);
    static QCoro::Task<void> signOutTask(StorePointer self, std::shared_ptr<SessionController> controller,
                                         std::optional<QString> currentSessionID,
                                         std::shared_ptr<HistoryStoreActor> history, bool mockMode,
                                         std::optional<quint64> ownerUIN, std::optional<QString> token,
                                         quint64 generation);
    static QCoro::Task<void> loadSavedAccountsTask(StorePointer self, StoreCompletion<QList<LocalAccount>> completion);
    static QCoro::Task<void> switchAccountTask(StorePointer self, quint64 uin, quint64 generation,
                                               StoreCompletion<void> completion, async::CancellationToken cancellation);
    static QCoro::Task<void> runSessionEvents(StorePointer self, std::shared_ptr<SessionController> controller,
                                              async::CancellationToken cancellation);
    // Everything the event loop has shown: waits until it has reached the desktop (or as
    // long as the desktop is given), writes that it was shown, and acknowledges it while
    // the session is still the store's. Returns false when the loop ends.
    static QCoro::Task<bool> settleShown(StorePointer self, std::shared_ptr<SessionController> controller,
                                         std::shared_ptr<HistoryStoreActor> history, ShownSoFar shown,
                                         async::CancellationToken cancellation);
    static QCoro::Task<void> reconnectLoop(StorePointer self, SessionConfiguration configuration, qint64 firstAttempt,
                                           async::CancellationToken cancellation);
    // ---- Server events. Each branch returns whether the envelope goes on to the common
    // ending (one notification); false when it stopped: stale, given up, or it told the
    // observers itself.
    // A message envelope comes with its message already stored (delivery); one without
    // gives the session up.
    static QCoro::Task<void> handleEnvelope(StorePointer self, InboundEnvelope envelope,
                                            std::shared_ptr<SessionController> controller,
                                            std::optional<IncomingDelivery> delivery = std::nullopt);
    static QCoro::Task<bool> dispatchEvent(StorePointer self, InboundEnvelope envelope,
                                           std::shared_ptr<SessionController> controller, quint64 generation,
                                           std::optional<IncomingDelivery> delivery);
    static QCoro::Task<bool> handleGreeting(StorePointer self, std::shared_ptr<SessionController> controller,
                                            quint64 generation);
    static QCoro::Task<bool> resendQueuedMessages(StorePointer self, std::shared_ptr<SessionController> controller,
                                                  quint64 generation);
    static QCoro::Task<bool> handleAcknowledgement(StorePointer self, ServerEvent::Acknowledgement acknowledgement,
                                                   QString requestID, std::shared_ptr<SessionController> controller,
                                                   quint64 generation);
    static QCoro::Task<bool> handleIncomingMessage(StorePointer self, std::shared_ptr<SessionController> controller,
                                                   quint64 generation, std::optional<IncomingDelivery> delivery);
    // Stores a run of incoming messages for their handlers (see StoredRun); the handlers
    // find out when nothing could be stored.
    static QCoro::Task<StoredRun> storeAhead(StorePointer self, QList<WireMessage> messages,
                                             std::shared_ptr<SessionController> controller);
    // Writes the announcements the history has still noted, then sends the acknowledgements
    // owed for the messages shown, in one write. Returns false when it gave the session up.
    static QCoro::Task<bool> acknowledgeShown(StorePointer self, std::shared_ptr<SessionController> controller,
                                              std::shared_ptr<HistoryStoreActor> history,
                                              QList<PersistedMessageAcknowledgement> owed);
    // Finishes once what was raised for the incoming messages shown so far has reached the
    // desktop (see setAnnouncementsDelivered).
    QFuture<void> announcementsDelivered() const;
    // Waits for such a future, however it ends, but no longer than deliveryPatience and not
    // past the cancellation.
    static QCoro::Task<void> awaitDelivery(StorePointer self, QFuture<void> delivered,
                                           async::CancellationToken cancellation);
    // Shows a stored incoming message as new: in the state, noted for the history as shown,
    // and reported to the coordinator, whose handler may end the session.
    void showAsNew(const ChatMessage& message, HistoryStoreActor& history);
    // The messages that the account's histories let go of have noted as shown without
    // having written so yet: the file may still list them as never shown.
    QSet<QString> shownByClosingHistories(quint64 ownerUIN) const;
    // Takes the history away from the account: the caller closes it. Kept here until its
    // connection is closed, which may wait for the desktop, and closed at once as the store
    // goes.
    std::shared_ptr<HistoryStoreActor> letGoOfHistory();
    // Shows the incoming messages that were stored but never shown, as new ones; once per
    // session, when its contact list is in place to count them.
    static QCoro::Task<void> announceUnannounced(StorePointer self, std::shared_ptr<SessionController> controller);
    static QCoro::Task<bool> handleOwnProfile(StorePointer self, UserProfileDocument document,
                                              std::shared_ptr<SessionController> controller);
    static QCoro::Task<bool> handleAppearancePage(StorePointer self, ServerEvent::ConversationAppearances page,
                                                  std::shared_ptr<SessionController> controller);
    static QCoro::Task<bool> handleAppearanceResult(StorePointer self, ConversationAppearanceResult result,
                                                    std::shared_ptr<SessionController> controller);
    static QCoro::Task<bool> handleFailure(StorePointer self, ProtocolFailure failure, QString requestID,
                                           std::shared_ptr<SessionController> controller, quint64 generation);
    static QCoro::Task<void> forceSignOut(StorePointer self, std::shared_ptr<SessionController> controller);
    static QCoro::Task<void> requireUpdate(StorePointer self, QString message,
                                           std::shared_ptr<SessionController> controller);
    // Exact request-id forms of an upload's commands (begin, chunk, commit) and of a
    // download's fetches.
    static bool uploadMatchesFailure(const QString& key, const PendingAttachmentUpload& upload,
                                     const InboundEnvelope& envelope);
    static bool downloadMatchesFailure(const QString& key, const InboundEnvelope& envelope);
    // Marks one queued outgoing message permanently failed, history first; throws.
    static QCoro::Task<void> markMessageFailed(StorePointer self, QString localID);
    // The attachment transfers' side of the event handler.
    static QCoro::Task<bool> handleAttachmentDownloadResult(StorePointer self, AttachmentTransferResult result,
                                                            std::shared_ptr<SessionController> controller);
    static QCoro::Task<void> handleAttachmentUploadResult(StorePointer self, AttachmentTransferResult result,
                                                          std::shared_ptr<SessionController> controller);
    void failPendingAttachmentUpload(const QString& clientMessageID, std::exception_ptr error);
    static QCoro::Task<void> markAttachmentFailedTask(StorePointer self, QString clientMessageID);
    void completePendingAttachmentDownload(const QString& attachmentID, StoreResult<AttachmentDownload> result);

    // ---- Attachment transfers.
    static QCoro::Task<void> stageAndSendAttachment(StorePointer self, quint64 peerUIN, QString path,
                                                    AttachmentKind kind, quint32 durationMilliseconds,
                                                    StoreCompletion<void> completion,
                                                    std::shared_ptr<SessionController> session, quint64 ownerUIN,
                                                    quint64 generation);
    static QCoro::Task<void> sendAttachmentTask(StorePointer self, QString clientMessageID, quint64 peerUIN,
                                                AttachmentDescriptor descriptor,
                                                std::shared_ptr<SessionController> session, quint64 ownerUIN);
    // Rebuilds one queued attachment message's upload from its staged files; false when they
    // are missing or do not match the message.
    static QCoro::Task<bool> rebuildStagedUpload(StorePointer self, ChatMessage message, quint64 ownerUIN,
                                                 quint64 generation);
    static QCoro::Task<void> downloadAttachmentTask(StorePointer self, std::shared_ptr<SessionController> session,
                                                    AttachmentDescriptor descriptor, QString messageID,
                                                    quint64 serial);
    static QCoro::Task<void> verifyDownload(StorePointer self, QString attachmentID, quint64 serial);
    // Closes every pending download with the error.
    void failPendingAttachmentDownloads(std::exception_ptr error);

    // ---- Messages and conversation history.
    static QCoro::Task<void> sendMessageTask(StorePointer self, ChatMessage message);
    static QCoro::Task<void> failSend(StorePointer self);
    static QCoro::Task<void> mockSendMessageTask(StorePointer self, ChatMessage message, quint64 peerUIN,
                                                 quint64 generation, std::optional<quint64> activeUIN);
    static QCoro::Task<void> openConversationTask(StorePointer self, std::shared_ptr<HistoryStoreActor> history,
                                                  quint64 peerUIN);

    // ---- Presence and the commands that only hand one request to the session.
    using SessionCommand = std::function<QCoro::Task<void>(SessionController&)>;
    static QCoro::Task<void> setPresenceTask(StorePointer self, std::shared_ptr<SessionController> session,
                                             PresenceStatus presence);
    static QCoro::Task<void> sessionCommandTask(std::shared_ptr<SessionController> session, SessionCommand command,
                                                StoreCompletion<void> completion);

    // ---- Blocking, authorization and the directory.
    static QCoro::Task<void> confirmedCommandTask(StorePointer self, std::shared_ptr<SessionController> session,
                                                  SessionCommand command, ApplicationAction effect,
                                                  quint64 generation, std::optional<quint64> account,
                                                  StoreCompletion<void> completion);
    bool isOnlineWithSession() const;

    // ---- The own profile and the account's signed-in sessions.
    static QCoro::Task<void> reloadOwnProfileTask(std::shared_ptr<SessionController> session,
                                                  StoreCompletion<void> completion);
    static QCoro::Task<void> saveOwnProfileTask(std::shared_ptr<SessionController> session,
                                                UserProfileDocument document, StoreCompletion<void> completion);
    static QCoro::Task<void> revokeSessionTask(std::shared_ptr<SessionController> session, QString sessionID,
                                               StoreCompletion<void> completion);
    static QCoro::Task<void> loadMessageArchiveTask(std::shared_ptr<HistoryStoreActor> history,
                                                    StoreCompletion<QList<MessageArchiveEntry>> completion);
    static QCoro::Task<void> updateConversationAppearanceTask(StorePointer self,
                                                              std::shared_ptr<SessionController> session,
                                                              ConversationAppearanceState state,
                                                              quint64 expectedRevision);

    // ---- Account operations.
    static QCoro::Task<void> privacyTimeoutTask(StorePointer self, QString requestID,
                                                async::CancellationToken cancellation);
    static QCoro::Task<void> savePrivacyTask(StorePointer self, std::shared_ptr<SessionController> session,
                                             ServerPrivacy privacy, QString requestID);
    using EmailChallengeTask = QCoro::Task<void> (*)(StorePointer, QString, StoreCompletion<EmailChallenge>);
    void startEmailChallenge(QString email, EmailChallengeTask task, StoreCompletion<EmailChallenge> completion);
    static QCoro::Task<void> startRegistrationTask(StorePointer self, QString email,
                                                   StoreCompletion<EmailChallenge> completion);
    static QCoro::Task<void> startPasswordResetTask(StorePointer self, QString email,
                                                    StoreCompletion<EmailChallenge> completion);
    static QCoro::Task<void> verifyRegistrationTask(StorePointer self, QString verificationToken, QString code,
                                                    StoreCompletion<RegistrationTicket> completion);
    static QCoro::Task<void> finishRegistrationTask(StorePointer self, QString email, QString password, QString uin,
                                                    QString registrationToken, quint64 generation,
                                                    StoreCompletion<void> completion);
    static QCoro::Task<void> completePasswordResetTask(StorePointer self, QString resetToken, QString code,
                                                       QString newPassword,
                                                       StoreCompletion<PasswordChangeResult> completion);
    static QCoro::Task<void> changePasswordTask(StorePointer self, SessionConfiguration configuration,
                                                QString currentPassword, QString newPassword, quint64 generation,
                                                StoreCompletion<PasswordChangeResult> completion);
    static QCoro::Task<void> deleteAccountTask(StorePointer self, SessionConfiguration configuration,
                                               quint64 uin, QString currentPassword,
                                               StoreCompletion<void> completion);
    static QCoro::Task<bool> cleanUpDeletedAccount(StorePointer self, std::shared_ptr<SessionController> session,
                                                   std::shared_ptr<HistoryStoreActor> history, quint64 uin,
                                                   QString token);
    static QCoro::Task<void> submitSafetyReportTask(SessionConfiguration configuration, quint64 reportedUIN,
                                                    std::optional<QString> messageID, AbuseReportReason reason,
                                                    QString comment, StoreCompletion<AbuseReportResult> completion);

    // The loss path of the event handler: ends the session and hands it to session loss.
    static void abandonSession(const StorePointer& self, const std::shared_ptr<SessionController>& controller);
    bool isCurrentSession(quint64 generation, const std::shared_ptr<SessionController>& controller) const
    {
        return isCurrent(generation) && m_session == controller;
    }
    double drawRandomUnit() const;

    // ---- Fields, in the order of their meaning.
    ApplicationState m_state = ApplicationState::signedOut(true);
    std::optional<UserProfileDocument> m_ownProfileDocument;
    std::map<quint64, ConversationAppearanceState> m_conversationAppearances;
    std::function<void(quint64)> m_onIncomingMessage;
    std::function<QFuture<void>()> m_announcementsDelivered;
    std::map<QUuid, Observer> m_observers;
    std::shared_ptr<SessionController> m_session;
    async::TaskHandle m_sessionEventsTask;
    async::TaskHandle m_reconnectTask;
    async::TaskHandle m_restoreTask;
    std::optional<SessionConfiguration> m_sessionConfiguration;
    quint64 m_sessionGeneration = 0;
    bool m_reconnectAllowed = false;
    std::optional<PrivacyRequest> m_privacyRequest;
    async::TaskHandle m_privacyTimeout;
    std::shared_ptr<HistoryStoreActor> m_history;
    // Histories let go of, until their connections are closed.
    std::vector<std::shared_ptr<HistoryStoreActor>> m_closingHistories;
    std::map<QString, PendingAttachmentUpload> m_pendingAttachmentUploads;
    std::map<QString, PendingAttachmentDownload> m_pendingAttachmentDownloads;
    std::map<QString, PendingAppearanceUpdate> m_pendingAppearanceUpdates;
    MockMessengerService m_mock;
    KeychainSessionStore m_keychain;
    std::unique_ptr<AccountRegistry> m_accountRegistry;
    ReconnectPolicy m_reconnectPolicy;
    bool m_allowsRealService = false;
    std::optional<QString> m_localBootstrapURL;

    // ---- Surroundings and bookkeeping of this implementation.
    BundleInfo m_bundle;
    async::Clock* m_clock;
    std::function<Date()> m_now;
    std::function<quint64()> m_random53;
    // When the current session was handed to its event loop, and at which reconnect
    // attempt (0 when connecting opened it): a session that dies young keeps the back-off.
    async::Clock::TimePoint m_sessionStartedAt{};
    qint64 m_sessionStartedAtAttempt = 0;
    // The staging folder's file work (reading, writing, hashing), and handing an ended
    // account's memory back.
    async::SerialExecutor m_stagingExecutor;
    // Tells a download from the one that replaced it under the same attachment id.
    quint64 m_downloadSerial = 0;
};

} // namespace zav
