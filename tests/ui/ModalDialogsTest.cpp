#include "platform/ui/ModalAlert.h"
#include "platform/ui/ModalDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace zav {
namespace {

// A dialog opened from another one runs inside it; closing them all must let both return,
// and work waiting for the dialogs (a window to let go) must wait for the outer one too.
TEST(ModalDialogsTest, ClosingAllEndsNestedDialogsAndWaitingWorkRunsAfterTheLastOne)
{
    // Should closing leave a dialog open, the test fails instead of waiting for ever.
    QTimer guard;
    guard.setInterval(2000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* alert = qobject_cast<ModalAlert*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "a dialog stayed open";
            alert->buttons().first()->click();
        }
    });
    guard.start();
    QStringList happened;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            ModalDialogs::whenNoneOpen([&] {
                happened.append(ModalDialogs::anyOpen() ? QStringLiteral("work while a dialog is open")
                                                        : QStringLiteral("work"));
            });
            ModalDialogs::closeAll();
        });
        const int inner = ModalAlert::run({QStringLiteral("Inner"), {}, {QStringLiteral("Save"), QStringLiteral("Cancel")}},
                                          nullptr);
        happened.append(QStringLiteral("inner answered %1").arg(inner));
    });
    const int outer = ModalAlert::run({QStringLiteral("Outer"), {}, {QStringLiteral("OK")}}, nullptr);
    happened.append(QStringLiteral("outer answered %1").arg(outer));

    EXPECT_EQ(happened, QStringList({"inner answered 1001", "work", "outer answered 1000"}));
    EXPECT_FALSE(ModalDialogs::anyOpen());
}

// A dialog can go on working after it was closed, while a loop of its own is still on the
// stack: a question it asked and that is answered only afterwards, accepting the dialog. A
// dialog closed for a quit or the end of an account still answers as its close did.
TEST(ModalDialogsTest, ADialogClosedByClosingAllAnswersAsItsCloseDid)
{
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        QEventLoop question;
        QTimer::singleShot(0, &question, [&] {
            ModalDialogs::closeAll();
            question.quit();
        });
        question.exec();
        dialog.accept();
    });
    EXPECT_EQ(ModalDialogs::run(dialog), QDialog::Rejected);
    EXPECT_FALSE(ModalDialogs::anyOpen());
}

} // namespace
} // namespace zav
