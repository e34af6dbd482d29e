/*
 * Builds the login form and runs sign-in attempts through it. Signing in locks the form, starts
 * the spinner and passes both texts to the closure; the result comes back on the main thread,
 * where it unlocks the form and, on failure, fills the message line. A running number ties each
 * result to the attempt that asked for it. Closing the window makes the form usable again for its
 * next showing.
 */
#include "app/windows/signin/LoginWindowController.h"

#include "app/windows/signin/AccountServiceMessage.h"
#include "app/theme/FormControls.h"
#include "platform/async/MainThread.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "platform/ui/ProgressSpinner.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace zav {

LoginWindowController::LoginWindowController(const std::optional<QString>& subtitle)
    : WindowBase(contentSize, QStringLiteral("Murvale"))
{
    // Rectangles count y upwards from the bottom edge, so placing them needs the content height:
    // the e-mail field at y 167 is 24 high, and its label sits right above it at y 191.
    const int height = contentSize.height();
    ClassicPanelView* panel = form::installPanel(*this);
    form::place(form::addEntryStrip(panel), {0, 0, 50, 220}, height);

    QLabel* identifierLabel = form::addLabel(panel, QStringLiteral("identifierLabel"), QStringLiteral("Login e-mail:"));
    form::setTextColour(identifierLabel, ClassicTheme::entryFormTextColor());
    form::place(identifierLabel, {64, 191, 262, 17}, height);
    m_identifierField = form::addField(panel, QStringLiteral("identifierField"), QStringLiteral("Login e-mail"));
    form::place(m_identifierField, {64, 167, 262, 24}, height);

    QLabel* passwordLabel = form::addLabel(panel, QStringLiteral("passwordLabel"), QStringLiteral("Password:"));
    form::setTextColour(passwordLabel, ClassicTheme::entryFormTextColor());
    form::place(passwordLabel, {64, 143, 262, 17}, height);
    m_passwordField = form::addField(panel, QStringLiteral("passwordField"), QStringLiteral("Password"), true);
    form::place(m_passwordField, {64, 119, 262, 24}, height);

    m_signInButton = form::addTextButton(panel, QStringLiteral("signInButton"), QStringLiteral("Login"),
                                         QStringLiteral("Login"), true);
    form::place(m_signInButton, {64, 80, 262, 27}, height);
    connect(m_signInButton, &QAbstractButton::clicked, this, &LoginWindowController::signIn);

    ClassicSurfaceButton* createButton = form::addTextButton(panel, QStringLiteral("createAccountButton"),
                                                             QStringLiteral("New account\u2026"),
                                                             QStringLiteral("Create new account"), true);
    // This button and the next share the width of the fields with a gap of 6: 64 + 128 + 6 = 198,
    // and 198 + 128 = 326 = 64 + 262.
    form::place(createButton, {64, 50, 128, 23}, height);
    connect(createButton, &QAbstractButton::clicked, this, &LoginWindowController::createAccount);

    ClassicSurfaceButton* forgotButton = form::addTextButton(panel, QStringLiteral("forgotPasswordButton"),
                                                             QStringLiteral("Forgot password\u2026"),
                                                             QStringLiteral("Forgot password"), true);
    form::place(forgotButton, {198, 50, 128, 23}, height);
    connect(forgotButton, &QAbstractButton::clicked, this, &LoginWindowController::forgotPassword);

    m_progress = new ProgressSpinner(panel);
    m_progress->setObjectName(QStringLiteral("progress"));
    // The spinner lies inside the message line's area, centred on the fields (187 + 8 = 64 + 131).
    // Both can use the space because signIn clears the text when the spinner starts.
    form::place(m_progress, {187, 20, 16, 16}, height);

    m_messageLabel = form::addLabel(panel, QStringLiteral("messageLabel"), subtitle.value_or(QString()));
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setWordWrap(true);
    form::setTextColour(m_messageLabel, subtitle ? ClassicTheme::entryFormDisabledTextColor() : ClassicTheme::errorTextColor());
    form::place(m_messageLabel, {64, 12, 262, 32}, height);
}

void LoginWindowController::showWindow()
{
    openOrBringForward(m_identifierField);
}

void LoginWindowController::signIn()
{
    // The place of the keyboard is noted before the fields are disabled, since a disabled widget
    // loses the focus.
    m_keyboard.hold({m_identifierField, m_passwordField},
                    m_identifierField->text().isEmpty() ? m_identifierField : m_passwordField);
    setFormEnabled(false);
    m_progress->startAnimation();
    m_messageLabel->clear();
    // Until now the line may have had the subtitle's colour; from here on it carries failures.
    form::setTextColour(m_messageLabel, ClassicTheme::errorTextColor());
    if (!onSignIn)
        return;

    // Raising the number makes earlier results stale: with attempt 1 still running, another call
    // sets m_attempt to 2, and finishAttempt returns at once when it is given 1.
    const quint64 attempt = ++m_attempt;
    onSignIn(m_identifierField->text(), m_passwordField->text(),
             [window = QPointer<LoginWindowController>(this), attempt](StoreResult<void> result) {
                 // The window pointer is tested when the posted call runs, so a window destroyed
                 // in the meantime is skipped.
                 runOnMainThreadLater([window, attempt, result = std::move(result)] {
                     if (window)
                         window->finishAttempt(attempt, result);
                 });
             });
}

void LoginWindowController::createAccount()
{
    if (onCreateAccount)
        onCreateAccount();
}

void LoginWindowController::forgotPassword()
{
    if (onForgotPassword)
        onForgotPassword();
}

void LoginWindowController::finishAttempt(quint64 attempt, const StoreResult<void>& result)
{
    if (attempt != m_attempt)
        return;
    // The fields are enabled before the keyboard is given back, because a disabled field cannot
    // take the focus.
    setFormEnabled(true);
    m_keyboard.giveBack();
    m_progress->stopAnimation();
    // On success the coordinator closes the window when it renders the signed-in state.
    if (!result.succeeded())
        m_messageLabel->setText(signInFailureMessage(result.error(), failureText));
}

// The state of the login button also tells keyPressEvent whether an attempt is running. The
// buttons for a new account and a forgotten password stay usable throughout.
void LoginWindowController::setFormEnabled(bool enabled)
{
    m_identifierField->setEnabled(enabled);
    m_passwordField->setEnabled(enabled);
    m_signInButton->setEnabled(enabled);
}

void LoginWindowController::windowWillClose()
{
    // The e-mail stays for the next showing; the password never outlives the window.
    m_passwordField->clear();
    m_messageLabel->clear();
    // Without this, closing during an attempt would leave the next showing with a locked form and
    // a turning spinner.
    setFormEnabled(true);
    m_progress->stopAnimation();
}

void LoginWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and the keypad's Enter are used up here even while the button is disabled, so
        // during an attempt they do nothing.
        if (m_signInButton->isEnabled())
            m_signInButton->click();
        return;
    }
    WindowBase::keyPressEvent(event);
}

} // namespace zav

#include "moc_LoginWindowController.cpp"
