#pragma once

#include "app/store/StoreResult.h"
#include "infrastructure/auth/AuthRecords.h"
#include "platform/ui/WindowBase.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

namespace zav {

class ClassicSurfaceButton;

// Asks for the current password and a new one typed twice, checks them locally and hands
// them to `onChange`; every outcome is shown in the window's own status line, never in an
// alert. The passwords live only in the fields.
class ChangePasswordWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{405, 277};
    static inline const QString introductionText =
        QStringLiteral("Changing your password keeps this session active and signs out other devices.");

    // Filled by the coordinator; while empty a passed submission leaves the form waiting.
    std::function<void(QString current, QString next, StoreCompletion<PasswordChangeResult> completion)> onChange;

    ChangePasswordWindowController();

    // Starts from an empty form, centred, with the keyboard in the current-password field.
    void showWindow();

    void submitChange();
    void cancel();

protected:
    void windowWillClose() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void resetForm();
    void setFormEnabled(bool enabled);
    void changeCompleted(quint64 showing, const StoreResult<PasswordChangeResult>& result);

    QLineEdit* m_current;
    QLineEdit* m_next;
    QLineEdit* m_confirm;
    QLabel* m_status;
    ClassicSurfaceButton* m_changeButton;
    ClassicSurfaceButton* m_cancelButton;
    // Each showing starts a fresh form: a change begun in an earlier showing must not empty
    // or re-enable the fields of an attempt typed since.
    quint64 m_showing = 0;
};

} // namespace zav
