/*
 * Runs the password form: local checks first, then one request through onChange with the form
 * locked until the answer arrives. m_showing ties an answer to the form it was sent from.
 * resetForm() raises it both when the window is shown and when it closes, so changeCompleted() can
 * drop an answer that belongs to an earlier form. Return and Escape act through the buttons and
 * therefore obey the same lock.
 */
#include "app/windows/account/ChangePasswordWindowController.h"

#include "app/theme/FormControls.h"
#include "platform/async/MainThread.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/windows/account/WindowErrorText.h"
#include "domain/TextEquality.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace zav {

ChangePasswordWindowController::ChangePasswordWindowController()
    : WindowBase(contentSize, QStringLiteral("Change Password"))
{
    const int height = contentSize.height();
    ClassicPanelView* panel = form::installPanel(*this);

    // Adds a label with its field beneath and returns the field. The label text without its colon
    // becomes the accessible name, so "New password:" is announced as "New password".
    const auto addSecretField = [&](const char* labelName, const QString& labelText, const char* fieldName,
                                    qreal labelY, qreal fieldY) {
        QLabel* label = form::addLabel(panel, QLatin1String(labelName), labelText);
        form::place(label, {22, labelY, 361, 18}, height);
        QString accessible = labelText;
        accessible.remove(QLatin1Char(':'));
        QLineEdit* field = form::addField(panel, QLatin1String(fieldName), accessible, true);
        form::place(field, {22, fieldY, 361, 24}, height);
        return field;
    };
    // The pairs step down by 48 points, and a field's top edge lies one point under its label: 202
    // + 24 = 226 against 227.
    m_current = addSecretField("currentLabel", QStringLiteral("Current password:"), "currentField", 227, 202);
    m_next = addSecretField("nextLabel", QStringLiteral("New password:"), "nextField", 179, 154);
    m_confirm = addSecretField("confirmLabel", QStringLiteral("Confirm new password:"), "confirmField", 131, 106);

    m_changeButton = form::addTextButton(panel, QStringLiteral("changeButton"), QStringLiteral("Change"),
                                         QStringLiteral("Change"), false);
    form::place(m_changeButton, {95, 70, 104, 28}, height);
    connect(m_changeButton, &QAbstractButton::clicked, this, &ChangePasswordWindowController::submitChange);

    m_cancelButton = form::addTextButton(panel, QStringLiteral("cancelButton"), QStringLiteral("Cancel"),
                                         QStringLiteral("Cancel"), false);
    form::place(m_cancelButton, {207, 70, 104, 28}, height);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &ChangePasswordWindowController::cancel);

    m_status = form::addLabel(panel, QStringLiteral("statusLabel"), introductionText);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form::place(m_status, {22, 17, 361, 42}, height);
}

void ChangePasswordWindowController::showWindow()
{
    // Comes before showing, so no earlier text or status appears. Calling showWindow() on an open
    // window also starts a new form and disowns a change still running.
    resetForm();
    showAndActivate();
    centerOnScreen();
    m_current->setFocus(Qt::OtherFocusReason);
}

void ChangePasswordWindowController::submitChange()
{
    const QString current = m_current->text();
    const QString next = m_next->text();
    const QString confirm = m_confirm->text();
    // The checks stop at the first failure and leave the fields enabled and filled, so the user
    // can correct just the one named.
    if (current.isEmpty()) {
        m_status->setText(QStringLiteral("Enter your current password."));
        return;
    }
    if (next.isEmpty()) {
        m_status->setText(QStringLiteral("Enter a new password."));
        return;
    }
    if (!text::same(next, confirm)) {
        m_status->setText(QStringLiteral("New password and confirmation do not match."));
        return;
    }
    // Runs after the confirmation matched, so testing the new password alone is enough.
    if (text::same(next, current)) {
        m_status->setText(QStringLiteral("Choose a password different from the current password."));
        return;
    }

    // Locks the fields and both buttons before the request leaves, so neither a click nor Return
    // can submit a second time while it runs.
    setFormEnabled(false);
    if (!onChange)
        return;
    // The showing number is captured by value now; reading it when the answer arrives would always
    // match.
    onChange(current, next,
             [window = QPointer<ChangePasswordWindowController>(this),
              showing = m_showing](StoreResult<PasswordChangeResult> result) {
                 runOnMainThreadLater([window, showing, result = std::move(result)] {
                     if (window)
                         window->changeCompleted(showing, result);
                 });
             });
}

void ChangePasswordWindowController::cancel()
{
    close();
}

void ChangePasswordWindowController::changeCompleted(quint64 showing, const StoreResult<PasswordChangeResult>& result)
{
    // Example: a change sent in showing 3 is still running when the window closes (4) and opens
    // again (5). Its answer carries 3 and is ignored, leaving the new form untouched.
    if (showing != m_showing)
        return;
    setFormEnabled(true);
    if (!result.succeeded()) {
        // A failure keeps the typed passwords in place for another try.
        m_status->setText(windowErrorText(result.error()));
        return;
    }
    m_current->clear();
    m_next->clear();
    m_confirm->clear();
    m_status->setText(QStringLiteral("Password changed. %1 other session(s) signed out.")
                          .arg(result.value().revokedSessions));
}

void ChangePasswordWindowController::resetForm()
{
    ++m_showing;
    m_current->clear();
    m_next->clear();
    m_confirm->clear();
    m_status->setText(introductionText);
    setFormEnabled(true);
}

void ChangePasswordWindowController::setFormEnabled(bool enabled)
{
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* control : {static_cast<QWidget*>(m_current), static_cast<QWidget*>(m_next),
                             static_cast<QWidget*>(m_confirm), static_cast<QWidget*>(m_changeButton),
                             static_cast<QWidget*>(m_cancelButton)})
        control->setEnabled(enabled);
}

void ChangePasswordWindowController::windowWillClose()
{
    // Empties the fields at closing, so the passwords do not stay in a hidden window, and makes a
    // pending answer stale.
    resetForm();
}

void ChangePasswordWindowController::keyPressEvent(QKeyEvent* event)
{
    // Qt reports the main key as Return and the keypad key as Enter. While the button is disabled
    // the key is still consumed and does not reach the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_changeButton->isEnabled())
            m_changeButton->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (m_cancelButton->isEnabled())
            m_cancelButton->click();
        return;
    }
    WindowBase::keyPressEvent(event);
}

} // namespace zav

#include "moc_ChangePasswordWindowController.cpp"
