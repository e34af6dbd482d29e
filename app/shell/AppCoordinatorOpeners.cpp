/*
 * Builds the sign-in window and the conversation window and connects their callbacks to the store
 * and to the coordinator's dialogs. Each window is held in one member, so making a new one
 * replaces the last, and callbacks test the coordinator before using it because they can run after
 * it is gone. Sign-in passes through the store and ends in closeLogin or in the rendering of the
 * new state. A conversation is opened in the store first, then in the window, which is shown last.
 */
#include "app/shell/AppCoordinator.h"

#include "app/shell/LaterTurn.h"
#include "app/shell/DialogTexts.h"
#include "app/windows/signin/LoginWindowController.h"
#include "domain/Limits.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"

namespace zav {

void AppCoordinator::makeLogin(const std::optional<QString>& subtitle, bool forAnotherAccount)
{
    // An earlier sign-in window is let go without being closed.
    m_login.reset(new LoginWindowController(subtitle));
    // renderSignedIn reads this flag: a visible window for a further account stays open while the
    // current account keeps rendering, whereas an ordinary sign-in window is closed as soon as an
    // account is active.
    m_loginIsForAnotherAccount = forAnotherAccount;
    LoginWindowController* window = m_login.get();
    // The window is captured as a QPointer beside the coordinator so that the completion can tell
    // whether the window that asked still exists and is still the current one.
    window->onSignIn = [self = self(), window = QPointer(window), forAnotherAccount](
                           QString identifier, QString password, StoreCompletion<void> completion) {
        if (!self)
            return;
        // An ordinary sign-in does not close the window here; renderSignedIn does that once the
        // state has an active account.
        if (!forAnotherAccount) {
            self->m_store->signIn(identifier, password, std::move(completion));
            return;
        }
        // The window hears the result before it is closed, since closeLogin destroys it. Comparing
        // with m_login keeps a late answer from closing a newer window: if the user asks for
        // another account twice, the first window's success leaves the second one open.
        self->m_store->signIn(identifier, password, [self, window, completion](StoreResult<void> result) {
            completion(result);
            // Its work is done once the further account is in.
            if (result.succeeded() && self && window && self->m_login.get() == window)
                self->closeLogin();
        });
    };
    window->onCreateAccount = [self = self()] {
        if (self)
            self->showRegistration();
    };
    window->onForgotPassword = [self = self()] {
        if (self)
            self->showPasswordReset();
    };
}

// Does nothing without a window. The flag is cleared along with it, so it does not outlast the
// window it describes.
void AppCoordinator::closeLogin()
{
    if (!m_login)
        return;
    m_login->close();
    m_login.reset();
    m_loginIsForAnotherAccount = false;
}

void AppCoordinator::showLogin()
{
    // An existing window is reused as it stands, with its subtitle and its purpose; a new one made
    // here is always for an ordinary sign-in.
    if (!m_login) {
        makeLogin(m_store->allowsRealService() ? std::nullopt
                                               : std::optional<QString>(QStringLiteral("Local mock — no network connection")),
                  false);
    }
    m_login->showWindow();
}

void AppCoordinator::addAnotherAccount()
{
    // Unlike showLogin, this replaces a window already there, because the subtitle and the purpose
    // are fixed when the window is made.
    makeLogin(QStringLiteral("Sign in with another account. Your current account remains saved."), true);
    m_login->showWindow();
}

void AppCoordinator::showHelp()
{
    presentHelpTopics();
}

void AppCoordinator::changeActiveUser()
{
    if (tellIfSwitching())
        return;
    // The dialog opens from the completion. The result is handed on whole, so
    // showChangeActiveUserDialog receives failures as well.
    m_store->loadSavedAccounts(forThisAccount<QList<LocalAccount>>(
        [](AppCoordinator& self, const StoreResult<QList<LocalAccount>>& result) {
            self.showChangeActiveUserDialog(result);
        }));
}

} // namespace zav

namespace zav {

// The one window moves between peers, so the callbacks work with the number they are passed and
// not with peerUIN, which only names the first peer.
void AppCoordinator::makeConversation(quint64 peerUIN)
{
    m_conversation.reset(new ConversationWindowController(peerUIN));
    ConversationWindowController& conversation = *m_conversation;
    conversation.onReport = [self = self()](quint64 uin, const QList<ChatMessage>& messages) {
        if (self)
            self->showReportDialog(uin, messages);
    };
    conversation.onShowDetails = [self = self()](quint64 uin) {
        if (self)
            self->showContactInfo(uin);
    };
    conversation.onShowHistory = [self = self()](quint64 uin) {
        if (self)
            self->showContactHistory(uin);
    };
    // The return value says whether the message was handed to the store, not whether it arrived.
    conversation.onSend = [self = self()](quint64 uin, const QString& text) {
        if (!self)
            return false;
        // A message to nobody signed in, or to the own account, is refused before the store.
        const std::optional<quint64> own = self->m_store->state().activeUIN;
        // The test for a missing account comes first because the next one dereferences it. Signed
        // in as 1001, a message to 1001 returns false, and one to 2002 goes on if that number is
        // valid.
        if (!own || *own == uin || !ZAV2Limits::isValidUIN(uin))
            return false;
        self->m_store->sendMessage(uin, text, {});
        return true;
    };
    conversation.onSetBlocked = [self = self()](quint64 uin, bool blocked) {
        if (self)
            self->setBlocked(uin, blocked);
    };
    conversation.onSelectConversation = [self = self()](std::optional<quint64> uin) {
        if (!self || !uin)
            return;
        self->m_store->openConversation(*uin);
        // The tab takes its peer's look at once, not with the next rendering.
        if (self->m_conversation)
            self->m_conversation->apply(self->m_store->conversationAppearance(*uin).appearance);
    };
    conversation.onSendAttachment = [self = self()](quint64 uin, const QString& filePath, AttachmentKind kind,
                                                    quint32 durationMilliseconds,
                                                    ConversationWindowController::Completion completion) {
        if (!self)
            return;
        // The store takes a URL, so the local path is converted. The completion gets no text on
        // success and the alert text on failure.
        self->m_store->sendAttachment(uin, QUrl::fromLocalFile(filePath), kind, durationMilliseconds,
                                      [completion](StoreResult<void> result) {
                                          if (result.succeeded())
                                              completion(std::nullopt);
                                          else
                                              completion(errorAlertText(result.error()));
                                      });
    };
    conversation.onOpenAttachment = [self = self()](quint64, const ChatMessage& message) {
        if (!self)
            return;
        self->m_store->downloadAttachment(
            message, self->forThisAccount<AttachmentDownload>(
                         [](AppCoordinator& coordinator, const StoreResult<AttachmentDownload>& result) {
                             coordinator.openAttachment(result);
                         }));
    };
    conversation.onUpdateAppearance = [self = self()](quint64 uin, const ConversationAppearance& appearance,
                                                      bool reset, ConversationWindowController::Completion completion) {
        if (!self)
            return;
        // The window tells a refusal in an alert.
        self->m_store->updateConversationAppearance(
            uin, appearance, reset,
            self->forThisAccount<void>([completion](AppCoordinator&, const StoreResult<void>& result) {
                if (result.succeeded())
                    completion(std::nullopt);
                else
                    completion(errorAlertText(result.error()));
            }));
    };
}

void AppCoordinator::openConversation(quint64 peerUIN)
{
    m_store->openConversation(peerUIN);
    // With a window already showing 2001, a call for 2002 skips this and the same window is told
    // to open 2002. dropAccountWindows resets the member, so the next call after that makes a new
    // window.
    if (!m_conversation)
        makeConversation(peerUIN);
    m_conversation->open(peerUIN, m_store->state());
    m_conversation->apply(m_store->conversationAppearance(peerUIN).appearance);
    // Opened from outside the window, a conversation starts at its newest message; only its
    // tab brings back the place where the reader left it.
    m_conversation->scrollToNewest();
    m_conversation->showWindow();
}


} // namespace zav
