#pragma once

#include "app/store/StoreResult.h"
#include "platform/ui/FormKeyboard.h"
#include "platform/ui/WindowBase.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace zav {

class ClassicSurfaceButton;
class ProgressSpinner;

// The small window in which the user signs in with a login e-mail and a password. It knows
// nothing of the account service: it hands both texts to `onSignIn`, spins while the attempt
// runs and shows the outcome in its message line.
class LoginWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{340, 220};
    static inline const QString failureText = QStringLiteral("Sign-in failed. Check the account and connection.");

    // Filled by the coordinator; nothing happens while they are empty.
    std::function<void(QString identifier, QString password, StoreCompletion<void> completion)> onSignIn;
    std::function<void()> onCreateAccount;
    std::function<void()> onForgotPassword;

    // The subtitle is a short note shown under the form until the first attempt or close.
    explicit LoginWindowController(const std::optional<QString>& subtitle = std::nullopt);

    // Brings the window forward. Shown anew, it is centred and ready for the e-mail; already
    // on screen, it stays where it is with the keyboard where it was.
    void showWindow();

    void signIn();
    void createAccount();
    void forgotPassword();

protected:
    void windowWillClose() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setFormEnabled(bool enabled);
    void finishAttempt(quint64 attempt, const StoreResult<void>& result);

    QLineEdit* m_identifierField;
    QLineEdit* m_passwordField;
    ClassicSurfaceButton* m_signInButton;
    ProgressSpinner* m_progress;
    QLabel* m_messageLabel;
    // Typing goes on after an attempt in the field the user was in, or, when they pressed
    // Login itself, in the password field if the e-mail is filled, else in the e-mail field.
    FormKeyboard m_keyboard{*this};
    // Only the latest attempt may change the form: an older one finishing late would
    // re-enable it in the middle of a newer attempt.
    quint64 m_attempt = 0;
};

} // namespace zav
