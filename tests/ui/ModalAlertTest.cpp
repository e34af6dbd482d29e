#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ModalAlert.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace zav {
namespace {

// Acts on the alert once it is up and running modally.
int runAndThen(const AlertRequest& request, std::function<void(ModalAlert&)> act)
{
    // The zero timer has to be queued before run() blocks. It fires once the alert's own event
    // loop turns, when the alert is the active modal widget. Queued afterwards, it would come only
    // when the alert had already been answered.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* alert = qobject_cast<ModalAlert*>(QApplication::activeModalWidget());
        ASSERT_NE(alert, nullptr);
        act(*alert);
    });
    // Returns only after act has ended the alert, so whatever act captured by reference from the
    // caller is still alive when it is used.
    return ModalAlert::run(request, nullptr);
}

void press(QWidget& target, int key)
{
    // sendEvent delivers at once and leaves the event with the caller, so it can live on the
    // stack. Going straight to the target also makes the result independent of which widget has
    // the focus.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &down);
}

// Callers may pass fewer titles, even a single one; the message texts stay the same.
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
        // Answers count up from the first button, so index 2, Keep, gives 1000 + 2 = 1002.
        EXPECT_EQ(answer, alertFirstButtonReturn + index);
    }
    // The loop compares only with the first button's value, so the other two constants are pinned
    // here as plain numbers.
    EXPECT_EQ(alertSecondButtonReturn, 1001);
    EXPECT_EQ(alertThirdButtonReturn, 1002);
}

TEST(ModalAlertTest, KeysPressTheFirstOrTheCancelButton)
{
    // Cancel is found by its title, not its place: the same key gives 1001 with Cancel second and
    // 1002 with it third.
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
        // The key goes to the alert itself, not to a button, so the alert's own key handling is
        // what gets tested.
        const int answer = runAndThen(threeButtons(c.titles), [key = c.key](ModalAlert& alert) {
            press(alert, key);
        });
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(ModalAlertTest, EscapeDoesNothingWithoutACancelButton)
{
    const int answer = runAndThen(threeButtons({QStringLiteral("OK")}), [](ModalAlert& alert) {
        press(alert, Qt::Key_Escape);
        // sendEvent has returned by now, so an alert that took Escape as an answer would already
        // be hidden. The click below then ends the alert, as Escape must not.
        EXPECT_TRUE(alert.isVisible());
        alert.buttons().first()->click();
    });
    EXPECT_EQ(answer, alertFirstButtonReturn);
}

// A quit closes every window and is given up when one stays open, so closing must end
// every alert, with the answer that leaves things as they are.
TEST(ModalAlertTest, ClosingAnswersCancelOrElseTheLastButton)
{
    // Cancel wins over the last place: with Remove, Cancel, Keep the answer is 1001, not Keep's
    // 1002. With no Cancel the last button counts, which for OK alone is also the first, 1000.
    const struct {
        const char* name;
        QStringList titles;
        int expected;
    } cases[] = {
        {"OK alone", {"OK"}, alertFirstButtonReturn},
        {"a Close button", {"Save…", "Close"}, alertSecondButtonReturn},
        {"a Cancel button", {"Remove", "Cancel", "Keep"}, alertSecondButtonReturn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int answer = runAndThen(threeButtons(c.titles), [](ModalAlert& alert) {
            alert.close();
            // An alert that ignores close() would keep run() blocked for good. Clicking a button
            // turns that hang into a reported failure.
            if (alert.isVisible()) {
                ADD_FAILURE() << "the alert stayed open";
                alert.buttons().first()->click();
            }
        });
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(ModalAlertTest, ShowsEveryTextAsPlainText)
{
    // Both texts look like HTML on purpose: a QLabel left at its default format would guess rich
    // text and draw bold type or an image instead of the characters.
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
    // An empty title list still has to give a button, or the alert could not be answered by a
    // click.
    runAndThen({QStringLiteral("Preferences Were Not Saved"), QString(), {}}, [](ModalAlert& alert) {
        ASSERT_EQ(alert.buttons().size(), 1);
        EXPECT_EQ(alert.buttons().first()->text(), QStringLiteral("OK"));
        alert.buttons().first()->click();
    });
}

TEST(ModalAlertTest, TheAccessoryIsShownAndHandedBackWithWhatWasEntered)
{
    // The test owns the accessory throughout; the request carries only a plain pointer to it.
    auto accessory = std::make_unique<QLineEdit>();
    AlertRequest request = threeButtons({QStringLiteral("Rename"), QStringLiteral("Cancel")});
    request.accessoryView = accessory.get();

    const int answer = runAndThen(request, [field = accessory.get()](ModalAlert& alert) {
        // While the alert is up the field sits inside its window, which makes it a descendant of
        // the alert for that time.
        EXPECT_EQ(field->window(), &alert);
        EXPECT_TRUE(field->isVisible());
        field->setText(QStringLiteral("Friends"));
        alert.buttons().first()->click();
    });

    EXPECT_EQ(answer, alertFirstButtonReturn);
    // The alert must let go of the field before it is destroyed. A field that was still its child
    // would be deleted with it, and then again by the unique_ptr.
    EXPECT_EQ(accessory->parent(), nullptr);
    EXPECT_EQ(accessory->text(), QStringLiteral("Friends"));
}

// Typing goes to what the alert asks for: its accessory's first control that takes the
// keyboard, never a button, which would swallow the keys.
TEST(ModalAlertTest, KeyboardFocusStartsInTheAccessorysFirstControl)
{
    const auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    const struct {
        const char* name;
        // A factory rather than a widget, so each accessory is created only when its case runs and
        // goes straight into a unique_ptr.
        std::function<QWidget*()> make;
        const char* focused;
    } cases[] = {
        {"a field", [&] { return named(new QLineEdit, "field"); }, "field"},
        {"the first of two fields",
         [&] {
             auto* fields = new QWidget;
             fields->resize(300, 60);
             named(new QLineEdit(fields), "password");
             named(new QLineEdit(fields), "confirmation")->move(0, 30);
             return fields;
         },
         "password"},
        {"a disabled field passed over",
         [&] {
             auto* fields = new QWidget;
             fields->resize(300, 60);
             // A disabled widget can't take the keyboard, so the focus has to move on to the
             // second field.
             named(new QLineEdit(fields), "locked")->setEnabled(false);
             named(new QLineEdit(fields), "open")->move(0, 30);
             return fields;
         },
         "open"},
        {"a choice", [&] { return named(new QComboBox, "choice"); }, "choice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> accessory(c.make());
        AlertRequest request = threeButtons({QStringLiteral("Save"), QStringLiteral("Cancel")});
        request.accessoryView = accessory.get();
        QString focused;
        test::noteFocusedControlThenAnswer(focused, alertSecondButtonReturn)(request);
        EXPECT_EQ(focused.toStdString(), c.focused);
    }
}

// The icon tells what the alert is about: a warning, information, a danger or a question
// each have their own.
TEST(ModalAlertTest, EachKindOfAlertShowsItsOwnIcon)
{
    // QImage compares by content, so each new icon is checked against those of all earlier styles.
    QList<QImage> icons;
    for (const AlertStyle style :
         {AlertStyle::warning, AlertStyle::informational, AlertStyle::critical, AlertStyle::question}) {
        ModalAlert alert({QStringLiteral("Report Submitted"), QString(), {}, nullptr, style});
        const auto* icon = alert.findChild<QLabel*>(QStringLiteral("alertIcon"));
        ASSERT_NE(icon, nullptr);
        const QImage image = icon->pixmap().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(icons.contains(image)) << int(style);
        icons.append(image);
    }
}

// The lines a label draws, laid out as the label lays out its plain text.
QStringList drawnLines(const QLabel& label)
{
    // QTextLayout handles a single paragraph and breaks at a line separator, not at a newline.
    QString text = label.text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set first: it decides how much text the line takes, and so its
        // start, length and natural width.
        line.setLineWidth(label.contentsRect().width());
        // WordWrap lets a word that is too long stick out rather than splitting it, so this
        // catches text the label would cut off.
        EXPECT_LE(line.naturalTextWidth(), label.contentsRect().width()) << text.toStdString();
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QStringList words(const QString& text)
{
    // The line separator put in by drawnLines is listed by itself, as \s matches only ASCII blanks
    // unless Unicode properties are turned on.
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{2028}]+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

TEST(ModalAlertTest, LinesBreakOnlyBetweenWords)
{
    const AlertRequest requests[] = {
        {QStringLiteral("Real service mode is disabled"),
         QStringLiteral("This preparation build starts offline by default. Restart it explicitly with --real-service "
                        "before using account creation or password recovery."),
         {}},
        {QStringLiteral("Connection Diagnostics"),
         QStringLiteral("Mode: Local mock\nConnection: Not online\nAutomatic reconnection: enabled\nTLS verification: "
                        "required for non-loopback services"),
         {}},
        {QStringLiteral("Murvale Help Topics"),
         QStringLiteral("Double-click a contact to open a message window. Use Add/Invite Friends to search by UIN. "
                        "Right-click a contact for Info, History, Block, and Report."),
         {}},
        {QStringLiteral("A-message-title-that-is-one-very-long-word-wider-than-any-alert-text-column"),
         QStringLiteral("see https://example.org/a/long/path/that/is/one/word/without/any/space/in/it/at/all"),
         {}},
    };
    for (const AlertRequest& request : requests) {
        SCOPED_TRACE(request.messageText.toStdString());
        ModalAlert alert(request);
        // Showing the alert settles its layout, and drawnLines measures against the final label
        // width.
        alert.show();
        for (const auto& [name, text] : {std::pair{"alertMessageText", request.messageText},
                                         std::pair{"alertInformativeText", request.informativeText}}) {
            auto* label = alert.findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            QStringList drawnWords;
            for (const QString& line : drawnLines(*label))
                drawnWords += words(line);
            // A word split over two lines counts as two: "Double-click" broken at its hyphen would
            // give "Double-" and "click" and no longer match.
            EXPECT_EQ(drawnWords, words(text));
        }
    }
}

TEST(ModalAlertTest, AnAccessoryOfPlacedControlsKeepsItsSize)
{
    QWidget fields;
    fields.resize(360, 64);
    auto* field = new QLineEdit(&fields);
    field->setGeometry(0, 2, 360, 24);
    AlertRequest request = threeButtons({QStringLiteral("Delete Account"), QStringLiteral("Cancel")});
    // The accessory is a local declared before the alert, so it outlives it. The alert must not
    // delete it.
    request.accessoryView = &fields;
    ModalAlert alert(request);
    alert.show();
    EXPECT_EQ(fields.size(), QSize(360, 64));
    // mapTo turns the accessory's corner into alert coordinates, so the whole 360 by 64 area is
    // checked to lie inside the alert.
    EXPECT_TRUE(alert.rect().contains(QRect(fields.mapTo(&alert, QPoint(0, 0)), fields.size())));
    // The texts run as wide as the accessory.
    EXPECT_GE(alert.findChild<QLabel*>(QStringLiteral("alertInformativeText"))->width(), 360);
}

TEST(AlertPresenterTest, AScriptedPresenterStandsInWhileItLivesAndRecordsEachRequest)
{
    {
        test::ScriptedAlertPresenter scripted;
        // Answers are used up in the order they are queued: the first runAlert gets 1001, the
        // second goes to the function below.
        scripted.answer(alertSecondButtonReturn);
        scripted.answerWith([](const AlertRequest& request) {
            // The cast relies on the second request carrying a QLineEdit; the first has no
            // accessory and is served by the fixed answer.
            static_cast<QLineEdit*>(request.accessoryView)->setText(QStringLiteral("typed"));
            return alertFirstButtonReturn;
        });

        QLineEdit field;
        AlertRequest second = threeButtons();
        second.accessoryView = &field;
        EXPECT_EQ(runAlert(threeButtons(), nullptr), alertSecondButtonReturn);
        EXPECT_EQ(runAlert(second, nullptr), alertFirstButtonReturn);

        EXPECT_EQ(field.text(), QStringLiteral("typed"));
        // An assertion that stops the test, since the entries are indexed right after it.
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
    // Counters nest: the inner one takes the two beeps made during its life, and the outer one
    // counts only the beep after it, so 1 and not 3.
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
