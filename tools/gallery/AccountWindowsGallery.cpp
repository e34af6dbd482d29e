#include "app/windows/account/ChangePasswordWindowController.h"
#include "tools/gallery/Gallery.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>

namespace zav::gallery {

namespace {

void type(QWidget& window, const char* field, const QString& text)
{
    if (auto* edit = window.findChild<QLineEdit*>(QLatin1String(field)))
        edit->setText(text);
}

void press(QWidget& window, const char* button)
{
    if (auto* found = window.findChild<QAbstractButton*>(QLatin1String(button)))
        found->click();
    // Completions reach the window through the event loop.
    QCoreApplication::sendPostedEvents();
}

QImage shown(WindowBase& window)
{
    QImage image = renderShownWindow(window);
    window.hide();
    return image;
}

// 0 the empty form, 1 a failed check, 2 a success.
QImage changePassword(int stage)
{
    ChangePasswordWindowController window;
    window.onChange = [](QString, QString, StoreCompletion<PasswordChangeResult> completion) {
        PasswordChangeResult result;
        result.revokedSessions = 2;
        completion(StoreResult<PasswordChangeResult>::success(result));
    };
    window.showWindow();
    if (stage >= 1) {
        type(window, "currentField", QStringLiteral("old secret"));
        type(window, "nextField", QStringLiteral("new secret"));
        type(window, "confirmField", stage == 1 ? QStringLiteral("new secrte") : QStringLiteral("new secret"));
        press(window, "changeButton");
    }
    return shown(window);
}

} // namespace

void addAccountWindowPages(Gallery& gallery)
{
    gallery.add(QStringLiteral("account-change-password"), [] { return changePassword(0); });
    gallery.add(QStringLiteral("account-change-password-mismatch"), [] { return changePassword(1); });
    gallery.add(QStringLiteral("account-change-password-done"), [] { return changePassword(2); });
}

} // namespace zav::gallery
