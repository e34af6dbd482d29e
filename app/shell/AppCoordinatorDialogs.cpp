/*
 * Runs the coordinator's dialogs: reporting a user, deleting the account, switching accounts, and
 * opening, playing or saving attachments, with a few plain notices. Questions go through ask(),
 * which returns the button chosen, and notices go through tell(). A dialog's input is read and
 * checked after it closes, and account state is read again at that point because it may have
 * changed meanwhile. Work then goes to the store, whose result comes back to a handler here that
 * tells the user the outcome. A switch of account is marked in m_switchingTo from its start until
 * its result arrives, which keeps a second one from starting.
 */
#include "app/shell/AppCoordinator.h"

#include "app/shell/LaterTurn.h"
#include "app/shell/DialogTexts.h"
#include "app/store/StoreErrors.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/voice/AttachmentPlaybackWindowController.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "domain/Limits.h"
#include "infrastructure/auth/AuthErrors.h"
#include "infrastructure/auth/AuthRecords.h"
#include "platform/graphics/PeerImage.h"
#include "platform/ui/AlertPresenter.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSaveFile>

namespace zav {

namespace {

// Returns the code of the button pressed, which callers compare with alertFirstButtonReturn, so
// the order of the titles matters: the action comes first. Callers read the accessory's widgets
// after this returns, so the accessory must outlive the call.
int ask(const QString& message, const QString& informative, QStringList buttons, QWidget* accessory = nullptr,
        AlertStyle style = AlertStyle::warning)
{
    AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.buttonTitles = std::move(buttons);
    alert.accessoryView = accessory;
    alert.style = style;
    return runAlert(alert, nullptr);
}

// Every message says what it is about: a success informs, a refusal or a failure warns.
void tell(const QString& message, const QString& informative, AlertStyle style)
{
    ask(message, informative, {QStringLiteral("OK")}, nullptr, style);
}

// Accessory frames are given from the view's bottom edge; widgets place from the top.
QRect fromBottom(int x, int y, int width, int height, int parentHeight)
{
    // For a 72-high view, y 42 and height 28 give 72 - 42 - 28 = 2, close to the top edge, while y
    // 0 gives 44, which puts the widget's lower edge exactly on the view's bottom.
    return QRect(x, parentHeight - y - height, width, height);
}

} // namespace

// Asks two questions in turn, first which message and then why, and submits only if both are
// confirmed. The messages must be given oldest first, since the chosen row is counted back from
// the end of the list.
void AppCoordinator::showReportDialog(quint64 reportedUIN, const QList<ChatMessage>& messages)
{
    // Lives on the stack for the whole method, because its selection is read only after the second
    // dialog has closed.
    QComboBox messageChoice;
    messageChoice.setObjectName(QStringLiteral("reportMessageChoice"));
    messageChoice.setGeometry(0, 0, 430, 28);
    messageChoice.addItems(reportMessageChoices(messages));
    if (ask(QStringLiteral("Report User or Message"),
            QStringLiteral("Support receives your UIN, the reported user's UIN, your reason and optional comment. "
                           "If you select a message, support also receives that message's full text and "
                           "identifiers. No other conversation messages are sent."),
            {QStringLiteral("Continue"), QStringLiteral("Cancel")}, &messageChoice,
            AlertStyle::question) != alertFirstButtonReturn)
        return;

    QWidget reasonView;
    // Owns the two child widgets created with new below, and deletes them when it goes out of
    // scope, whichever return is taken.
    reasonView.resize(430, 72);
    auto* reasonChoice = new QComboBox(&reasonView);
    reasonChoice->setObjectName(QStringLiteral("reportReasonChoice"));
    reasonChoice->setGeometry(fromBottom(0, 42, 430, 28, 72));
    for (const AbuseReportReason reason : allAbuseReportReasons())
        reasonChoice->addItem(title(reason));
    reasonChoice->setCurrentIndex(0);
    auto* comment = new QLineEdit(&reasonView);
    comment->setObjectName(QStringLiteral("reportComment"));
    comment->setGeometry(fromBottom(0, 0, 430, 28, 72));
    comment->setPlaceholderText(QStringLiteral("Optional comment (required for Other)"));
    if (ask(QStringLiteral("Why are you reporting this?"),
            QStringLiteral("Your report will enter the Murvale moderation queue. Blocking is separate and remains "
                           "available from the Safety menu."),
            {QStringLiteral("Submit Report"), QStringLiteral("Cancel")}, &reasonView,
            AlertStyle::question) != alertFirstButtonReturn)
        return;

    // The rows were added in the order of allAbuseReportReasons(), so the row number is also the
    // index into that list. QComboBox gives -1 when nothing is selected, which the range check
    // turns away.
    const int reasonIndex = reasonChoice->currentIndex();
    if (reasonIndex < 0 || reasonIndex >= allAbuseReportReasons().size())
        return;
    const AbuseReportReason reason = allAbuseReportReasons()[reasonIndex];
    const QString trimmedComment = comment->text().trimmed();
    // The test uses the trimmed text, so a comment made only of spaces counts as missing. For the
    // other reasons an empty comment is accepted.
    if (reason == AbuseReportReason::other && trimmedComment.isEmpty()) {
        tell(QStringLiteral("Comment Required"), QStringLiteral("Please describe the issue when choosing Other."),
             AlertStyle::warning);
        return;
    }
    // The choices list the messages latest first, after the choice of no message.
    std::optional<QString> messageServerID;
    const int messageIndex = messageChoice.currentIndex();
    // With three messages, row 1 gives messages[3 - 1], the latest, and row 3 gives messages[0],
    // the oldest. Row 0 fails the test and leaves messageServerID unset, so the report names no
    // message.
    if (messageIndex > 0 && messageIndex <= messages.size())
        messageServerID = messages[messages.size() - messageIndex].serverID;

    const std::optional<quint64> ownUIN = m_store->state().activeUIN;
    // Checked only now, since sign-in state can change while the dialogs are open. Comparing a
    // plain UIN with an empty optional gives false, so the last test refuses reports on oneself
    // only when an account is active; the session test covers the other case.
    if (!m_store->allowsRealService() || !m_store->sessionConfiguration() || !ZAV2Limits::isValidUIN(reportedUIN) ||
        reportedUIN == ownUIN) {
        presentError(QStringLiteral("Report Not Submitted"),
                     std::make_exception_ptr(ClientModeError::authenticatedSessionUnavailable()));
        return;
    }
    m_store->submitSafetyReport(reportedUIN, messageServerID, reason, trimmedComment,
                                forThisAccount<AbuseReportResult>(
                                    [](AppCoordinator& self, const StoreResult<AbuseReportResult>& result) {
                                        self.showReportResult(result);
                                    }));
}

void AppCoordinator::showReportResult(const StoreResult<AbuseReportResult>& result)
{
    if (!result.succeeded()) {
        presentError(QStringLiteral("Report Not Submitted"), result.error());
        return;
    }
    tell(QStringLiteral("Report Submitted"),
         QStringLiteral("Support received report ") + result.value().reportID + QLatin1Char('.'),
         AlertStyle::informational);
}

// Needs two confirmations: the warning, then the password together with the typed word. Nothing
// reaches the store until both have passed and the session has been checked.
void AppCoordinator::showDeleteAccountDialog()
{
    if (ask(QStringLiteral("Permanently Delete Account?"),
            QStringLiteral("This permanently deletes your account, profile, contacts, safety reports involving the "
                           "account, and server message history; revokes every session; and removes this account's "
                           "local history and saved sign-in from this computer. It cannot erase copies already saved "
                           "by recipients. Protected service backups are not edited individually and may retain older "
                           "copies until those backups are retired. This cannot be undone."),
            {QStringLiteral("Continue"), QStringLiteral("Cancel")}, nullptr,
            AlertStyle::critical) != alertFirstButtonReturn)
        return;

    // Parent of both fields, which stay readable after the alert has closed and are deleted along
    // with it when the method ends.
    QWidget fields;
    fields.resize(360, 64);
    auto* password = new QLineEdit(&fields);
    password->setObjectName(QStringLiteral("deletionPassword"));
    password->setEchoMode(QLineEdit::Password);
    password->setGeometry(fromBottom(0, 38, 360, 24, 64));
    password->setPlaceholderText(QStringLiteral("Current password"));
    auto* confirmation = new QLineEdit(&fields);
    confirmation->setObjectName(QStringLiteral("deletionConfirmation"));
    confirmation->setGeometry(fromBottom(0, 0, 360, 24, 64));
    confirmation->setPlaceholderText(QStringLiteral("Type DELETE"));
    const int answer = ask(QStringLiteral("Confirm Permanent Deletion"),
                           QStringLiteral("Enter your current password and type DELETE. Keep the app open until it "
                                          "confirms the result."),
                           {QStringLiteral("Delete Account"), QStringLiteral("Cancel")}, &fields, AlertStyle::critical);
    // QString copies share their data until one is changed, so clearing the field afterwards
    // leaves this copy intact for the deletion request.
    const QString typedPassword = password->text();
    // The password leaves the field as soon as it has been read, whatever happens next.
    password->clear();
    if (answer != alertFirstButtonReturn)
        return;
    if (!isDeletionConfirmed(typedPassword, confirmation->text())) {
        tell(QStringLiteral("Deletion Not Started"), QStringLiteral("Enter your current password and type DELETE exactly."),
             AlertStyle::warning);
        return;
    }
    // The refusal goes through showDeletionResult like a real result, so the user gets the same
    // text saying that nothing was sent.
    const std::optional<quint64> uin = m_store->state().activeUIN;
    if (!m_store->allowsRealService() || !m_store->sessionConfiguration() || !uin) {
        showDeletionResult(self(), StoreResult<void>::failure(ClientModeError::authenticatedSessionUnavailable()),
                           nullptr);
        return;
    }
    startDeletion(typedPassword, *uin);
}

// The callback hands its guarded pointer on without testing it, because showDeletionResult does
// that itself.
void AppCoordinator::startDeletion(QString password, quint64)
{
    // The store deletes the signed-in account, whose UIN was checked just before.
    m_store->deleteAccount(std::move(password), onLaterTurn<void>([self = self()](const StoreResult<void>& result) {
                               showDeletionResult(self, result, nullptr);
                           }));
}

// Sorts the outcome by what is known about the account: confirmed deleted, refused before sending,
// refused by the service, or unknown. Each branch returns, so the last message is reached only
// when no earlier case fits; it warns against repeating the deletion because the request may have
// taken effect.
void AppCoordinator::showDeletionResult(const QPointer<AppCoordinator>& coordinator, const StoreResult<void>& result,
                                        QLineEdit* passwordField)
{
    // Comes before the coordinator test, so a password field that is passed in is emptied even
    // when the coordinator has gone. A null field is allowed.
    if (passwordField)
        passwordField->clear();
    if (!coordinator)
        return;
    if (result.succeeded()) {
        tell(QStringLiteral("Account Deleted"),
             QStringLiteral("The server confirmed deletion and this account's local data was removed from this "
                            "computer."),
             AlertStyle::informational);
        return;
    }
    if (const auto clientError = result.errorAs<ClientModeError>()) {
        // This case arrives as a client error although the server has already deleted the account.
        // It must be picked out before the general text below, which would tell the user that the
        // account still exists.
        if (clientError->errorCase() == ClientModeError::Case::serverConfirmedLocalCleanupFailed) {
            tell(QStringLiteral("Account Deleted"),
                 QStringLiteral("The server confirmed deletion, but some local data could not be removed. Do not "
                                "share this computer; contact support for cleanup help."),
                 AlertStyle::warning);
            return;
        }
        // Refused before anything was sent: the account certainly still exists.
        tell(QStringLiteral("Deletion Not Started"),
             QStringLiteral("Nothing was sent to the service: account deletion needs a signed-in connection to the "
                            "service. Your account has not been deleted."),
             AlertStyle::warning);
        return;
    }
    if (const auto refusal = result.errorAs<AuthAPIError>()) {
        tell(QStringLiteral("Account Not Deleted"), refusal->message(), AlertStyle::warning);
        return;
    }
    tell(QStringLiteral("Deletion Result Uncertain"),
         QStringLiteral("The server did not return a confirmation. Do not immediately repeat deletion. Try signing in "
                        "once; if sign-in fails, the account may already be deleted. Error: ") +
             errorAlertText(result.error()),
         AlertStyle::warning);
}

// Takes the result of loading the saved accounts and lets the user switch to one of them or add
// another. The switch itself finishes later, in handleSwitchAccountResult.
void AppCoordinator::showChangeActiveUserDialog(const StoreResult<QList<LocalAccount>>& result)
{
    if (tellIfSwitching())
        return;
    if (!result.succeeded()) {
        presentError(QStringLiteral("Accounts Unavailable"), result.error());
        return;
    }
    // A copy of its own keeps the rows of the choice box and the list in step while the dialog is
    // open, so the chosen row can be used as an index afterwards.
    const QList<LocalAccount> accounts = result.value();
    QComboBox accountChoice;
    accountChoice.setObjectName(QStringLiteral("accountChoice"));
    accountChoice.setGeometry(0, 0, 330, 26);
    const std::optional<quint64> activeUIN = m_store->state().activeUIN;
    for (const LocalAccount& account : accounts)
        accountChoice.addItem(account.displayName + QStringLiteral(" (") + QString::number(account.uin) + QStringLiteral(")"));
    // Preselects the active account. If it is not among the saved ones, the box keeps its first
    // row, or no row when the list is empty.
    if (activeUIN) {
        for (qsizetype index = 0; index < accounts.size(); ++index) {
            if (accounts[index].uin == *activeUIN) {
                accountChoice.setCurrentIndex(int(index));
                break;
            }
        }
    }
    const int answer = ask(QStringLiteral("Change The Active User"),
                           accounts.isEmpty() ? QStringLiteral("No saved accounts are available.")
                                              : QStringLiteral("Choose a saved account or sign in with another account."),
                           {QStringLiteral("Switch"), QStringLiteral("Add Another Account…"), QStringLiteral("Cancel")},
                           &accountChoice, AlertStyle::question);
    // Handled before the row is looked at, so another account can be added even when none is
    // saved.
    if (answer == alertSecondButtonReturn) {
        addAnotherAccount();
        return;
    }
    if (answer != alertFirstButtonReturn)
        return;
    const int index = accountChoice.currentIndex();
    // With no saved accounts the current index is -1, so pressing Switch ends here without a
    // message.
    if (index < 0 || index >= accounts.size())
        return;
    if (!m_store->allowsRealService()) {
        presentError(QStringLiteral("Could Not Switch Account"),
                     std::make_exception_ptr(ClientModeError::realServiceDisabled()));
        return;
    }
    const LocalAccount& chosen = accounts[index];
    // Choosing the account already in use needs no work. When no account is active the optional is
    // empty and equals no UIN, so the switch goes ahead.
    if (chosen.uin == m_store->state().activeUIN)
        return;
    // Another dialog, opened before this one was answered, may have started a switch.
    if (tellIfSwitching())
        return;
    // Set before the store is called, so that a dialog answered in the meantime finds the mark and
    // is stopped by tellIfSwitching(). It holds a copy of the account, as the local list is gone
    // by the time the result arrives.
    m_switchingTo = chosen;
    // A restore still running is cancelled first, so that it does not go on alongside the switch
    // to the chosen account.
    m_store->restoreTask().cancel();
    m_store->switchAccount(chosen.uin, onLaterTurn<void>([self = self()](const StoreResult<void>& switched) {
                               if (self)
                                   self->handleSwitchAccountResult(switched);
                           }));
}

// Returns true after telling the user about a switch that has not finished, and false without a
// message otherwise. Callers give up on true.
bool AppCoordinator::tellIfSwitching()
{
    if (!m_switchingTo)
        return false;
    tell(QStringLiteral("Switch Under Way"),
         QStringLiteral("Murvale is still switching to ") + m_switchingTo->displayName + QStringLiteral(" (") +
             QString::number(m_switchingTo->uin) +
             QStringLiteral("). Once the switch has finished, you can choose another account."),
         AlertStyle::informational);
    return true;
}

void AppCoordinator::handleSwitchAccountResult(const StoreResult<void>& result)
{
    // Cleared for success, failure and cancellation alike, and before an error is presented. If it
    // stayed set, each later attempt would be turned away as still under way.
    m_switchingTo.reset();
    // A switch that a later sign-out, sign-in or switch overtook was called off, not failed.
    if (!result.succeeded() && !result.errorAs<async::CancelledError>())
        presentError(QStringLiteral("Could Not Switch Account"), result.error());
}

void AppCoordinator::showConnectionDiagnostics()
{
    tell(QStringLiteral("Connection Diagnostics"), connectionDiagnosticsText(m_store->state()),
         AlertStyle::informational);
}

void AppCoordinator::presentHelpTopics()
{
    tell(QStringLiteral("Murvale Help Topics"),
         QStringLiteral("Double-click a contact to open a message window. Use Add/Invite Friends to search by UIN. "
                        "Right-click a contact for Info, History, Block, and Report. Use the status button to change "
                        "presence. Preferences stores local display, sound and notification choices separately for "
                        "each UIN. Security & Privacy changes are saved on the server after confirmation."),
         AlertStyle::informational);
}

// Takes the place of the registration and password-reset windows when the store does not allow the
// real service.
void AppCoordinator::showRealServiceDisabled()
{
    tell(QStringLiteral("Real service mode is disabled"),
         QStringLiteral("This preparation build starts offline by default. Restart it explicitly with --real-service "
                        "before using account creation or password recovery."),
         AlertStyle::informational);
}

// The flag only picks the title of the error; a success passes without a message.
void AppCoordinator::handleBlockResult(const StoreResult<void>& result, bool blocking)
{
    if (!result.succeeded())
        presentError(blocking ? QStringLiteral("Could Not Block User") : QStringLiteral("Could Not Unblock User"),
                     result.error());
}

void AppCoordinator::contactEditCompleted(const StoreResult<void>& result)
{
    if (!result.succeeded())
        presentError(QStringLiteral("Contact List Not Updated"), result.error());
}

// Sends downloaded data to the handler for its kind: files are saved, images previewed and voice
// messages played. The switch has no default, so a compiler can warn if a new kind is added
// without a case.
void AppCoordinator::openAttachment(const StoreResult<AttachmentDownload>& result)
{
    if (!result.succeeded()) {
        presentError(QStringLiteral("Could Not Download Attachment"), result.error());
        return;
    }
    const AttachmentDownload& download = result.value();
    switch (download.descriptor.kind) {
    case AttachmentKind::file:
        saveAttachment(download.descriptor, download.data);
        return;
    case AttachmentKind::image:
        showImageAttachment(download.descriptor, download.data);
        return;
    case AttachmentKind::voice:
        playVoiceAttachment(download.descriptor, download.data);
        return;
    }
}

void AppCoordinator::playVoiceAttachment(const AttachmentDescriptor& descriptor, const QByteArray& bytes)
{
    std::unique_ptr<AttachmentPlaybackWindowController> player;
    // Constructing the player can throw, and the catch takes in exceptions of any type.
    // current_exception() keeps the original error for the alert, and no window is opened.
    try {
        player = std::make_unique<AttachmentPlaybackWindowController>(descriptor, bytes);
    } catch (...) {
        presentError(QStringLiteral("Could Not Play Voice Message"), std::current_exception());
        return;
    }
    // The window keeps its player until it closes, attached to the message window if any.
    VoiceMessageWindow* window = player->window();
    // The window pointer is fetched before the player is moved, since the local pointer can no
    // longer be relied on after that. If there is no window, the player is destroyed when this
    // method returns.
    if (window)
        window->present(std::move(player), m_conversation ? m_conversation->window() : nullptr);
}

void AppCoordinator::saveAttachment(const AttachmentDescriptor& descriptor, const QByteArray& bytes)
{
    // An empty result means that no place was chosen, so the method ends without writing or
    // reporting anything.
    const std::optional<QString> path = m_chooseSaveLocation(attachmentSaveName(descriptor.filename));
    if (!path)
        return;
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an existing file as it was. The order of the tests matters: commit() is reached only
    // after every byte was written. A failed write returns -1, which never equals the size, while
    // empty data gives 0 for both and is saved as an empty file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        presentError(QStringLiteral("Could Not Save Attachment"),
                     std::make_exception_ptr(std::runtime_error(file.errorString().toStdString())));
    }
}

void AppCoordinator::showImageAttachment(const AttachmentDescriptor& descriptor, const QByteArray& bytes)
{
    // The picture comes from someone else: its size is checked before it is decoded.
    const std::optional<QImage> decoded = decodePeerImage(bytes);
    if (!decoded) {
        presentError(QStringLiteral("Could Not Open Image"),
                     std::make_exception_ptr(std::runtime_error("The file couldn't be opened because it isn't in the correct format.")));
        return;
    }
    // The alert's layout sizes the view by what it asks for, so the view asks for the
    // preview size only, and holds the picture at that size.
    const QSize previewSize = imagePreviewSize(decoded->size());
    QLabel view;
    view.setObjectName(QStringLiteral("attachmentImage"));
    view.setFixedSize(previewSize);
    // Ignoring the aspect ratio makes the picture exactly as large as the fixed label, so its
    // proportions rest on what imagePreviewSize returned.
    view.setPixmap(QPixmap::fromImage(
        decoded->scaled(previewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // Save writes the downloaded bytes, not the scaled preview, so the file keeps its full size
    // and format.
    if (ask(descriptor.filename, QString(), {QStringLiteral("Save…"), QStringLiteral("Close")}, &view,
            AlertStyle::informational) == alertFirstButtonReturn)
        saveAttachment(descriptor, bytes);
}

} // namespace zav
