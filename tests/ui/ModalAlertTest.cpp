#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ModalAlert.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace zav {
namespace {

// Acts on the alert once it is up and running modally.
int runAndThen(const AlertRequest& request, std::function<void(ModalAlert&)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* alert = qobject_cast<ModalAlert*>(QApplication::activeModalWidget());
        ASSERT_NE(alert, nullptr);
        act(*alert);
    });
    return ModalAlert::run(request, nullptr);
}

void press(QWidget& target, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &down);
}

AlertRequest threeButtons(QStringList titles = {QStringLiteral("Remove"), QStringLiteral("Cancel"),
                                                 QStringLiteral("Keep")})
{
    return {QStringLiteral("Remove Contact?"), QStringLiteral("It disappears from the list."), titles};
}

TEST(ModalAlertTest, AnswersInButtonOrder)
{
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const int answer = runAndThen(threeButtons(), [index](ModalAlert& alert) {
            alert.buttons().at(index)->click();
        });
        EXPECT_EQ(answer, alertFirstButtonReturn + index);
    }
    EXPECT_EQ(alertSecondButtonReturn, 1001);
    EXPECT_EQ(alertThirdButtonReturn, 1002);
}

TEST(ModalAlertTest, KeysPressTheFirstOrTheCancelButton)
{
    const struct {
        const char* name;
        int key;
        QStringList titles;
        int expected;
    } cases[] = {
        {"Return presses the first", Qt::Key_Return, {"Quit", "Cancel"}, 1000},
        {"Escape presses Cancel in the middle", Qt::Key_Escape, {"Remove", "Cancel", "Keep"}, 1001},
        {"Escape presses Cancel in third place", Qt::Key_Escape, {"Save", "Keep", "Cancel"}, 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int answer = runAndThen(threeButtons(c.titles), [key = c.key](ModalAlert& alert) {
            press(alert, key);
        });
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(ModalAlertTest, EscapeAndClosingDoNothingWithoutACancelButton)
{
    const int answer = runAndThen(threeButtons({QStringLiteral("OK")}), [](ModalAlert& alert) {
        press(alert, Qt::Key_Escape);
        alert.close();
        EXPECT_TRUE(alert.isVisible());
        alert.buttons().first()->click();
    });
    EXPECT_EQ(answer, alertFirstButtonReturn);
}

TEST(ModalAlertTest, ShowsEveryTextAsPlainText)
{
    const AlertRequest request{QStringLiteral("<b>Eve</b> & co"), QStringLiteral("<img src=x>"),
                               {QStringLiteral("Block & Report"), QStringLiteral("Cancel")}};
    runAndThen(request, [](ModalAlert& alert) {
        auto* message = alert.findChild<QLabel*>(QStringLiteral("alertMessageText"));
        auto* informative = alert.findChild<QLabel*>(QStringLiteral("alertInformativeText"));
        ASSERT_TRUE(message && informative);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(message->text(), QStringLiteral("<b>Eve</b> & co"));
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_EQ(informative->text(), QStringLiteral("<img src=x>"));
        // "&&" is how a button shows one literal ampersand instead of a mnemonic.
        EXPECT_EQ(alert.buttons().first()->text(), QStringLiteral("Block && Report"));
        alert.buttons().last()->click();
    });
}

TEST(ModalAlertTest, NoTitlesGiveOneOKButton)
{
    runAndThen({QStringLiteral("Preferences Were Not Saved"), QString(), {}}, [](ModalAlert& alert) {
        ASSERT_EQ(alert.buttons().size(), 1);
        EXPECT_EQ(alert.buttons().first()->text(), QStringLiteral("OK"));
        alert.buttons().first()->click();
    });
}

TEST(ModalAlertTest, TheAccessoryIsShownAndHandedBackWithWhatWasEntered)
{
    auto accessory = std::make_unique<QLineEdit>();
    AlertRequest request = threeButtons({QStringLiteral("Rename"), QStringLiteral("Cancel")});
    request.accessoryView = accessory.get();

    const int answer = runAndThen(request, [field = accessory.get()](ModalAlert& alert) {
        EXPECT_EQ(field->window(), &alert);
        EXPECT_TRUE(field->isVisible());
        field->setText(QStringLiteral("Friends"));
        alert.buttons().first()->click();
    });

    EXPECT_EQ(answer, alertFirstButtonReturn);
    EXPECT_EQ(accessory->parent(), nullptr);
    EXPECT_EQ(accessory->text(), QStringLiteral("Friends"));
}

TEST(AlertPresenterTest, AScriptedPresenterStandsInWhileItLivesAndRecordsEachRequest)
{
    {
        test::ScriptedAlertPresenter scripted;
        scripted.answer(alertSecondButtonReturn);
        scripted.answerWith([](const AlertRequest& request) {
            static_cast<QLineEdit*>(request.accessoryView)->setText(QStringLiteral("typed"));
            return alertFirstButtonReturn;
        });

        QLineEdit field;
        AlertRequest second = threeButtons();
        second.accessoryView = &field;
        EXPECT_EQ(runAlert(threeButtons(), nullptr), alertSecondButtonReturn);
        EXPECT_EQ(runAlert(second, nullptr), alertFirstButtonReturn);

        EXPECT_EQ(field.text(), QStringLiteral("typed"));
        ASSERT_EQ(scripted.recorded().size(), 2);
        EXPECT_EQ(scripted.recorded()[0].request.messageText, QStringLiteral("Remove Contact?"));
        EXPECT_EQ(scripted.recorded()[1].request.buttonTitles, threeButtons().buttonTitles);
        EXPECT_TRUE(scripted.scriptFinished());
    }
    // The real alert is back.
    const int answer = runAndThen(threeButtons(), [](ModalAlert& alert) { alert.buttons().last()->click(); });
    EXPECT_EQ(answer, alertThirdButtonReturn);
}

TEST(BeepTest, ACounterCountsBeepsWhileItLives)
{
    test::BeepCounter outer;
    {
        test::BeepCounter inner;
        beep();
        beep();
        EXPECT_EQ(inner.count(), 2);
    }
    beep();
    EXPECT_EQ(outer.count(), 1);
}

} // namespace
} // namespace zav
