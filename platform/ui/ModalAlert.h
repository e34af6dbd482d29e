#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;

namespace zav {

// What the alert is about, shown by its icon: a warning or a failure (the warning sign),
// information or a success (the information sign), a danger that cannot be undone (the
// critical sign), or a question that asks the user for a choice, a name or a go-ahead.
enum class AlertStyle {
    warning,
    informational,
    critical,
    question,
};

// The answer of the first, second and third button; a further button answers 1003 and so on.
inline constexpr int alertFirstButtonReturn = 1000;
inline constexpr int alertSecondButtonReturn = 1001;
inline constexpr int alertThirdButtonReturn = 1002;

// What a modal alert shows. Every text is shown as plain text, in lines broken only at
// spaces. No button titles give one "OK" button. The accessory view keeps its size and stays
// the caller's: the alert borrows it while it runs and hands it back, unparented and hidden,
// so the caller can read what the user entered.
struct AlertRequest {
    QString messageText;
    QString informativeText;
    QStringList buttonTitles;
    QWidget* accessoryView = nullptr;
    AlertStyle style = AlertStyle::warning;
};

// Return presses the first button; Escape presses the button titled "Cancel" and does nothing
// when there is none. Closing the alert presses "Cancel" too, or, without one, the last
// button, which is then its only way out ("OK", "Close").
class ModalAlert : public QDialog {
    Q_OBJECT

public:
    explicit ModalAlert(const AlertRequest& request, QWidget* parent = nullptr);
    ~ModalAlert() override;

    // Runs the alert modally (as one of the open modal dialogs) and returns the pressed
    // button's answer.
    static int run(const AlertRequest& request, QWidget* parent);

    const QList<QAbstractButton*>& buttons() const { return m_buttons; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QList<QAbstractButton*> m_buttons;
    QWidget* m_accessory = nullptr;
    int m_cancelAnswer = -1;
    int m_closeAnswer = alertFirstButtonReturn;
};

} // namespace zav
