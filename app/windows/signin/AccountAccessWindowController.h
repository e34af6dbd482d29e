#pragma once

#include "app/store/StoreResult.h"
#include "infrastructure/auth/AuthRecords.h"
#include "platform/ui/FormKeyboard.h"
#include "platform/ui/WindowBase.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

namespace zav {

class ClassicSurfaceButton;
class ProgressSpinner;

// One window, two short forms against the account service: creating an account (e-mail and
// password, then the e-mailed code, then the UIN) and resetting a forgotten password (e-mail,
// then code and new password). It checks the input, hands each step to a closure and shows
// the outcome in its status line; it never talks to the service itself.
class AccountAccessWindowController : public WindowBase {
    Q_OBJECT

public:
    enum class Mode {
        registration,
        passwordReset,
    };

    static inline const QString failureText = QStringLiteral("The account request could not be completed.");

    // Filled by the coordinator; a step whose closure is empty stays busy until the window closes.
    std::function<void(QString email, StoreCompletion<EmailChallenge> completion)> onStartRegistration;
    std::function<void(QString verificationToken, QString code, StoreCompletion<RegistrationTicket> completion)>
        onVerifyRegistration;
    std::function<void(QString email, QString password, QString uin, QString registrationToken,
                       StoreCompletion<void> completion)>
        onFinishRegistration;
    std::function<void(QString email, StoreCompletion<EmailChallenge> completion)> onStartPasswordReset;
    std::function<void(QString verificationToken, QString code, QString newPassword,
                       StoreCompletion<PasswordChangeResult> completion)>
        onCompletePasswordReset;

    explicit AccountAccessWindowController(Mode mode);

    Mode mode() const { return m_mode; }
    // 0, 1 or 2 (registration only); see the stage layouts.
    int stage() const { return m_stage; }

    // Brings the window forward. Shown anew, it is centred and ready for the e-mail; already
    // on screen, it stays where it is with the keyboard where it was.
    void showWindow();

    // The stage's main button.
    void advance();
    // "Reset password".
    void finishPasswordReset();
    // "Close".
    void closeAccountAccess();

protected:
    void windowWillClose() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLayout();
    void applyRegistrationLayout();
    void applyPasswordResetLayout();

    void runStartStep();
    void runVerifyStep();
    void runFinishStep();

    QList<QLineEdit*> fields() const;
    void refuse(const QString& text);
    // While a request runs; typing goes on afterwards in the field it was in, or in
    // `fieldAfterButton` when the request was started from a button.
    void setBusy(QLineEdit* fieldAfterButton);
    void endBusy();
    void showFailure(const std::exception_ptr& error);
    // Completions of a request that belongs to this showing of the window; closing starts a
    // new showing, so a request still running then cannot touch the fresh form.
    template<class T, class Apply>
    StoreCompletion<T> completion(Apply apply);

    void finishStart(const StoreResult<EmailChallenge>& result);
    void finishVerify(const StoreResult<RegistrationTicket>& result);
    void finishRegistration(const StoreResult<void>& result);
    void finishReset(const StoreResult<PasswordChangeResult>& result);

    const Mode m_mode;
    QWidget* m_entryStrip;
    QLabel* m_heading;
    QLabel* m_emailLabel;
    QLineEdit* m_email;
    QLabel* m_codeLabel;
    QLineEdit* m_code;
    QLabel* m_uinLabel;
    QLineEdit* m_uin;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QLabel* m_confirmLabel;
    QLineEdit* m_confirm;
    QLabel* m_status;
    ClassicSurfaceButton* m_primary;
    ClassicSurfaceButton* m_finishButton;
    ClassicSurfaceButton* m_closeButton;
    ProgressSpinner* m_progress;
    FormKeyboard m_keyboard{*this};
    int m_stage = 0;
    QString m_verificationToken;
    QString m_registrationToken;
    quint64 m_showing = 0;
};

} // namespace zav
