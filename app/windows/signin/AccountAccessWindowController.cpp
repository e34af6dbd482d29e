/*
 * Runs two account forms in one window class: registration in three stages, and a password reset
 * that shows its whole form at once. A button checks the input, calls setBusy and hands the
 * request to a closure. The answer returns through completion to a finish function, which calls
 * endBusy and then shows the failure, moves m_stage on and lays the form out again, or ends the
 * task. Closing the window resets all of this, and m_showing keeps answers meant for an earlier
 * showing from changing a later one.
 */
#include "app/windows/signin/AccountAccessWindowController.h"

#include "app/windows/signin/AccountServiceMessage.h"
#include "app/theme/FormControls.h"
#include "platform/async/MainThread.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "platform/core/UnicodeText.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ProgressSpinner.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace zav {
namespace {

constexpr int registrationWidth = 390;
constexpr int registrationFirstHeight = 242;
// Later stages are 48 pixels taller, room for one more row: a label and its field at 24 pixels
// each.
constexpr int registrationLaterHeight = 290;
constexpr QSize passwordResetSize{420, 330};

// Lengths are compared with unicode::characterCount rather than QString::size, which counts UTF-16
// units, so that a character outside the basic plane is not counted twice.
constexpr qsizetype codeLength = 8;
constexpr qsizetype minimumPasswordLength = 10;

const QString resetInstruction = QStringLiteral("Request a code for your private login e-mail.");

// A free function because the base class needs the size before m_mode is initialised.
QSize initialSize(AccountAccessWindowController::Mode mode)
{
    return mode == AccountAccessWindowController::Mode::registration
        ? QSize(registrationWidth, registrationFirstHeight)
        : passwordResetSize;
}

QString initialTitle(AccountAccessWindowController::Mode mode)
{
    return mode == AccountAccessWindowController::Mode::registration ? QStringLiteral("New Murvale Account")
                                                                     : QStringLiteral("Reset Password");
}

} // namespace

AccountAccessWindowController::AccountAccessWindowController(Mode mode)
    : WindowBase(initialSize(mode), initialTitle(mode))
    , m_mode(mode)
{
    // Both modes create every widget, and the layouts hide what a mode doesn't use. The shared
    // code for fields, busy state and closing can therefore use any of them without null checks.
    ClassicPanelView* panel = form::installPanel(*this);
    m_entryStrip = form::addEntryStrip(panel);

    m_heading = form::addLabel(panel, QStringLiteral("heading"), QString(), true);
    form::setTextColour(m_heading, ClassicTheme::entryFormTextColor());

    const auto labelled = [panel](const QString& name, const QString& text) {
        QLabel* label = form::addLabel(panel, name, text);
        form::setTextColour(label, ClassicTheme::entryFormTextColor());
        return label;
    };
    m_emailLabel = labelled(QStringLiteral("emailLabel"), QStringLiteral("Login e-mail:"));
    m_email = form::addField(panel, QStringLiteral("email"), QStringLiteral("Login e-mail"));
    m_passwordLabel = labelled(QStringLiteral("passwordLabel"), QStringLiteral("Password:"));
    m_password = form::addField(panel, QStringLiteral("password"), QStringLiteral("New password"), true);
    m_codeLabel = labelled(QStringLiteral("codeLabel"), QStringLiteral("E-mail verification code:"));
    m_code = form::addField(panel, QStringLiteral("code"), QStringLiteral("Eight-digit verification code"));
    m_uinLabel = labelled(QStringLiteral("uinLabel"), QStringLiteral("UIN:"));
    m_uin = form::addField(panel, QStringLiteral("uin"), QStringLiteral("UIN"));
    m_confirmLabel = labelled(QStringLiteral("confirmLabel"), QStringLiteral("Confirm:"));
    m_confirm = form::addField(panel, QStringLiteral("confirm"), QStringLiteral("Confirm new password"), true);

    m_status = form::addLabel(panel, QStringLiteral("status"), QString());
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_status->setWordWrap(true);
    form::setTextColour(m_status, ClassicTheme::errorTextColor());

    m_progress = new ProgressSpinner(panel);
    m_progress->setObjectName(QStringLiteral("progress"));

    m_primary = form::addTextButton(panel, QStringLiteral("primary"), QString(), QString(), true);
    connect(m_primary, &QAbstractButton::clicked, this, &AccountAccessWindowController::advance);
    m_finishButton = form::addTextButton(panel, QStringLiteral("finishButton"), QStringLiteral("Reset password"),
                                         QStringLiteral("Reset password"), true);
    connect(m_finishButton, &QAbstractButton::clicked, this, &AccountAccessWindowController::finishPasswordReset);
    m_closeButton = form::addTextButton(panel, QStringLiteral("closeButton"), QStringLiteral("Close"),
                                        QStringLiteral("Close"), true);
    connect(m_closeButton, &QAbstractButton::clicked, this, &AccountAccessWindowController::closeAccountAccess);

    // Tab walks the form top to bottom as each mode lays it out.
    const QList<QWidget*> tabOrder = m_mode == Mode::registration
        ? QList<QWidget*>{m_email, m_password, m_code, m_uin, m_primary, m_closeButton}
        : QList<QWidget*>{m_email, m_primary, m_code, m_password, m_confirm, m_finishButton, m_closeButton};
    // Each call puts one widget directly after the one before it, so the pairs have to be linked
    // from first to last.
    for (qsizetype index = 1; index < tabOrder.size(); ++index)
        setTabOrder(tabOrder[index - 1], tabOrder[index]);

    // Needs all widgets to exist. It also supplies the texts left empty above, such as the heading
    // and the primary button's title.
    applyLayout();
}

void AccountAccessWindowController::showWindow()
{
    openOrBringForward(m_email);
}

// --- Layout -------------------------------------------------------------------------------

void AccountAccessWindowController::applyLayout()
{
    if (m_mode == Mode::registration)
        applyRegistrationLayout();
    else
        applyPasswordResetLayout();
}

void AccountAccessWindowController::applyRegistrationLayout()
{
    // The frames below are mostly measured from h, so the rows keep their distance from the top as
    // the window grows. The heading's top is h - (h - 29) - 17 = 12 at either height.
    const int h = m_stage == 0 ? registrationFirstHeight : registrationLaterHeight;
    setContentSize(QSize(registrationWidth, h));
    form::place(m_entryStrip, {0, 0, 50, qreal(h)}, h);

    static const QString headings[] = {
        QStringLiteral("Create a New Murvale Account"),
        QStringLiteral("Verify Your Login E-mail"),
        QStringLiteral("Choose Your UIN"),
    };
    static const QString primaryTitles[] = {
        QStringLiteral("Send verification code"),
        QStringLiteral("Verify e-mail"),
        QStringLiteral("Create account"),
    };
    // m_stage indexes both arrays, so it must stay within 0 to 2; a new stage needs an entry in
    // each.
    m_heading->setText(headings[m_stage]);
    m_passwordLabel->setText(QStringLiteral("Password:"));
    m_primary->setText(primaryTitles[m_stage]);
    m_primary->setAccessibleName(primaryTitles[m_stage]);

    form::place(m_heading, {64, qreal(h - 29), 312, 17}, h);
    form::place(m_emailLabel, {64, qreal(h - 51), 312, 17}, h);
    form::place(m_email, {64, qreal(h - 75), 312, 24}, h);
    form::place(m_passwordLabel, {64, qreal(h - 99), 312, 17}, h);
    form::place(m_password, {64, qreal(h - 123), 312, 24}, h);
    form::place(m_codeLabel, {64, qreal(h - 147), 312, 17}, h);
    form::place(m_code, {64, qreal(h - 171), 312, 24}, h);
    // The UIN row takes the same place as the code row. That works because the visibility calls
    // below show at most one of them: neither at stage 0, the code at 1, the UIN at 2.
    form::place(m_uinLabel, {64, qreal(h - 147), 312, 17}, h);
    form::place(m_uin, {64, qreal(h - 171), 312, 24}, h);

    // Both cases give 85 (242 - 157 and 290 - 205), so the buttons and the status below them keep
    // their distance from the bottom edge while the extra row opens above.
    const qreal y = m_stage == 0 ? h - 157 : h - 205;
    form::place(m_primary, {64, y, 203, 27}, h);
    form::place(m_closeButton, {274, y, 102, 27}, h);
    form::place(m_status, {64, y - 47, 312, 40}, h);
    form::place(m_progress, {210, 18, 16, 16}, h);

    m_codeLabel->setVisible(m_stage == 1);
    m_code->setVisible(m_stage == 1);
    m_uinLabel->setVisible(m_stage == 2);
    m_uin->setVisible(m_stage == 2);
    m_confirmLabel->hide();
    m_confirm->hide();
    m_finishButton->hide();
}

// The whole form has fixed places, and the stage changes only what is enabled. This mode uses just
// stage 0, before a code was sent, and stage 1, after it.
void AccountAccessWindowController::applyPasswordResetLayout()
{
    const int h = passwordResetSize.height();
    setContentSize(passwordResetSize);
    form::place(m_entryStrip, {0, 0, 50, qreal(h)}, h);

    m_heading->hide();
    m_uinLabel->hide();
    m_uin->hide();
    m_codeLabel->setText(QStringLiteral("E-mail reset code:"));
    m_passwordLabel->setText(QStringLiteral("New password:"));
    m_confirmLabel->setText(QStringLiteral("Confirm new password:"));
    m_primary->setText(QStringLiteral("Send reset code"));
    m_primary->setAccessibleName(QStringLiteral("Send reset code"));

    form::place(m_emailLabel, {64, 301, 342, 17}, h);
    form::place(m_email, {64, 277, 342, 24}, h);
    form::place(m_primary, {64, 243, 342, 27}, h);
    form::place(m_codeLabel, {64, 219, 342, 17}, h);
    form::place(m_code, {64, 195, 342, 24}, h);
    form::place(m_passwordLabel, {64, 171, 342, 17}, h);
    form::place(m_password, {64, 147, 342, 24}, h);
    form::place(m_confirmLabel, {64, 123, 342, 17}, h);
    form::place(m_confirm, {64, 99, 342, 24}, h);
    form::place(m_finishButton, {64, 65, 167, 27}, h);
    form::place(m_closeButton, {239, 65, 167, 27}, h);
    form::place(m_status, {64, 18, 342, 40}, h);
    form::place(m_progress, {210, 18, 16, 16}, h);

    // Set only at the first stage, so that laying out again after a code was sent doesn't bring
    // the instruction back.
    if (m_stage == 0)
        m_status->setText(resetInstruction);
    const bool codeRequested = m_stage != 0;
    // There is no use for a code or a new password until the service has given a token to send
    // with them.
    m_code->setEnabled(codeRequested);
    m_password->setEnabled(codeRequested);
    m_confirm->setEnabled(codeRequested);
    m_finishButton->setEnabled(codeRequested);
}

// --- Actions ------------------------------------------------------------------------------

void AccountAccessWindowController::advance()
{
    m_status->clear();
    // In reset mode this button asks for a code at every stage, so the user can request another
    // one; the new token then replaces the old. In registration the same button carries out
    // whichever stage is showing.
    if (m_mode == Mode::passwordReset || m_stage == 0)
        runStartStep();
    else if (m_stage == 1)
        runVerifyStep();
    else
        runFinishStep();
}

void AccountAccessWindowController::finishPasswordReset()
{
    runFinishStep();
}

void AccountAccessWindowController::closeAccountAccess()
{
    close();
}

void AccountAccessWindowController::runStartStep()
{
    // Spaces around the address, as left by pasting, are dropped here, and a field of only spaces
    // counts as empty.
    const QString email = m_email->text().trimmed();
    if (email.isEmpty())
        return refuse(QStringLiteral("Enter the login e-mail."));
    // Comes after the checks, so a refusal never leaves the form disabled. From here endBusy must
    // follow, either from the finish function or from closing the window.
    setBusy(m_email);
    // Both closures share one signature, so a single reference serves both modes. The answer goes
    // to finishStart in either case.
    auto& start = m_mode == Mode::passwordReset ? onStartPasswordReset : onStartRegistration;
    if (start)
        start(email, completion<EmailChallenge>(&AccountAccessWindowController::finishStart));
}

void AccountAccessWindowController::runVerifyStep()
{
    // Only the length is checked; the service judges the characters.
    const QString code = m_code->text().trimmed();
    // Surrounding spaces are already gone: " 12345678 " passes with eight characters, while
    // "1234567" is refused without asking the service.
    if (unicode::characterCount(code) != codeLength)
        return refuse(QStringLiteral("Enter the eight-digit code."));
    setBusy(m_code);
    // The token came from finishStart and tells the service which request this code belongs to.
    if (onVerifyRegistration)
        onVerifyRegistration(m_verificationToken, code,
                             completion<RegistrationTicket>(&AccountAccessWindowController::finishVerify));
}

void AccountAccessWindowController::runFinishStep()
{
    // The password is not trimmed, since spaces may be part of it and count towards the length.
    // Nine characters are refused, ten pass.
    const QString password = m_password->text();
    if (unicode::characterCount(password) < minimumPasswordLength)
        return refuse(QStringLiteral("Password must contain at least ten characters."));
    // Canonical equality accepts the same text in different encodings, such as é typed as one code
    // point or as e with a combining accent. Registration skips this because its confirmation
    // field is hidden.
    if (m_mode == Mode::passwordReset && !unicode::canonicallyEqual(password, m_confirm->text()))
        return refuse(QStringLiteral("Passwords do not match."));
    const QString code = m_code->text().trimmed();
    // What the service refuses at this step is the code of a reset or the chosen UIN.
    setBusy(m_mode == Mode::passwordReset ? m_code : m_uin);
    // A reset sends the code together with the new password, as it has no separate step for
    // verifying it. Registration had its code checked earlier and sends the token it got in
    // return.
    if (m_mode == Mode::passwordReset) {
        if (onCompletePasswordReset)
            onCompletePasswordReset(m_verificationToken, code, password,
                                    completion<PasswordChangeResult>(&AccountAccessWindowController::finishReset));
    } else if (onFinishRegistration) {
        // The e-mail and the UIN go exactly as typed: the service checks them.
        onFinishRegistration(m_email->text(), password, m_uin->text(), m_registrationToken,
                             completion<void>(&AccountAccessWindowController::finishRegistration));
    }
}

// --- Busy state and outcomes --------------------------------------------------------------

void AccountAccessWindowController::refuse(const QString& text)
{
    // The colour is set each time because a finished reset leaves the label in the success colour.
    form::setTextColour(m_status, ClassicTheme::errorTextColor());
    m_status->setText(text);
    beep();
}

QList<QLineEdit*> AccountAccessWindowController::fields() const
{
    return {m_email, m_code, m_uin, m_password, m_confirm};
}

// Locks the form while a request runs, which keeps a second one from starting. The argument is the
// field the service is most likely to object to at this step.
void AccountAccessWindowController::setBusy(QLineEdit* fieldAfterButton)
{
    // Must come before the fields are disabled, since Qt takes the focus away from a widget that
    // becomes disabled and the old place would be lost.
    m_keyboard.hold({m_email, m_code, m_uin, m_password, m_confirm}, fieldAfterButton);
    for (QLineEdit* field : fields())
        field->setEnabled(false);
    m_primary->setEnabled(false);
    m_finishButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    m_progress->startAnimation();
}

// Also enables the code and password fields of a reset form still waiting for its code, so
// the user can correct the e-mail and fill in the rest before asking again.
void AccountAccessWindowController::endBusy()
{
    // Hidden fields are enabled as well; the layout alone decides which of them can be seen.
    for (QLineEdit* field : fields())
        field->setEnabled(true);
    m_primary->setEnabled(true);
    m_closeButton->setEnabled(true);
    // A reset can't be finished before a code was sent. In registration the button is enabled but
    // hidden.
    m_finishButton->setEnabled(!(m_mode == Mode::passwordReset && m_stage == 0));
    m_progress->stopAnimation();
    // Comes last because a disabled widget can't take the focus back.
    m_keyboard.giveBack();
}

// Wraps a finish function as the callback a closure expects. The result type T must match what
// that function takes.
template<class T, class Apply>
StoreCompletion<T> AccountAccessWindowController::completion(Apply apply)
{
    // The callback keeps a guarded pointer, which turns null if the window is destroyed, and the
    // number of the current showing. If a request starts in showing 3 and the window is closed,
    // m_showing becomes 4 and the late answer is dropped, even if the window is open again.
    return [window = QPointer<AccountAccessWindowController>(this), showing = m_showing,
            apply](StoreResult<T> result) {
        // Both checks happen inside the posted call, because the window may close or be destroyed
        // between the answer's arrival and its turn on the main thread.
        runOnMainThreadLater([window, showing, apply, result = std::move(result)] {
            if (window && window->m_showing == showing)
                (window.data()->*apply)(result);
        });
    };
}

void AccountAccessWindowController::showFailure(const std::exception_ptr& error)
{
    form::setTextColour(m_status, ClassicTheme::errorTextColor());
    // The stage, the tokens and the typed text stay as they are, so the user can correct the input
    // and try again.
    m_status->setText(signInFailureMessage(error, failureText));
    beep();
}

void AccountAccessWindowController::finishStart(const StoreResult<EmailChallenge>& result)
{
    // Comes before the layout on purpose: at stage 0 of a reset endBusy disables the finish
    // button, and applyLayout enables it once the stage is 1.
    endBusy();
    if (!result.succeeded())
        return showFailure(result.error());
    m_verificationToken = result.value().verificationToken;
    m_stage = 1;
    applyLayout();
    // Set after endBusy has given the focus back, so this choice wins, and after the layout, which
    // makes the code field visible or enabled.
    m_code->setFocus(Qt::OtherFocusReason);
}

void AccountAccessWindowController::finishVerify(const StoreResult<RegistrationTicket>& result)
{
    endBusy();
    if (!result.succeeded())
        return showFailure(result.error());
    m_registrationToken = result.value().registrationToken;
    // Only a suggestion: the user may replace it, and the last step sends whatever the field
    // holds.
    m_uin->setText(result.value().suggestedUIN);
    m_stage = 2;
    applyLayout();
    // The UIN is already filled in, while the password has been on screen since the first stage
    // and is checked only at the next step.
    m_password->setFocus(Qt::OtherFocusReason);
}

void AccountAccessWindowController::finishRegistration(const StoreResult<void>& result)
{
    endBusy();
    if (!result.succeeded())
        return showFailure(result.error());
    // Success needs no message here; closing also clears the password and the tokens.
    close();
}

void AccountAccessWindowController::finishReset(const StoreResult<PasswordChangeResult>& result)
{
    endBusy();
    if (!result.succeeded())
        return showFailure(result.error());
    form::setTextColour(m_status, ClassicTheme::successTextColor());
    // Unlike registration, a reset leaves the window open with this message, and only the two
    // password fields are emptied.
    m_status->setText(QStringLiteral("Password changed. Return to Sign In."));
    m_password->clear();
    m_confirm->clear();
    // Must follow endBusy, which enables this button. It stays off until the window closes, where
    // endBusy runs again.
    m_primary->setEnabled(false);
}

// --- Closing ------------------------------------------------------------------------------

void AccountAccessWindowController::windowWillClose()
{
    // Raised first, so answers still on their way belong to a past showing.
    ++m_showing;
    for (QLineEdit* field : fields())
        field->clear();
    m_verificationToken.clear();
    m_registrationToken.clear();
    m_status->clear();
    form::setTextColour(m_status, ClassicTheme::errorTextColor());
    // Set before the two calls at the end, which both read it. The status is also cleared before
    // them, or the reset instruction that applyLayout writes would be lost.
    m_stage = 0;
    // Runs even when no request is pending. It enables every field, and for a reset applyLayout
    // then disables those that wait for a code.
    endBusy();
    applyLayout();
}

void AccountAccessWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Once a reset code was sent, Return answers the form the user is filling in.
        ClassicSurfaceButton* target = m_mode == Mode::passwordReset && m_finishButton->isEnabled() ? m_finishButton
                                                                                              : m_primary;
        // Return acts as a click on the chosen button. During a request both buttons are disabled,
        // so the key is used up and nothing is sent twice.
        if (target->isEnabled())
            target->click();
        return;
    }
    WindowBase::keyPressEvent(event);
}

} // namespace zav

#include "moc_AccountAccessWindowController.cpp"
