/*
 * Drives the appearance editor through a scripted alert presenter, which records each request and
 * supplies the button that was pressed. The callback of an answer gets the request, so a test can
 * inspect or fill in the AppearanceForm passed as accessory view before it returns a button.
 * editConversationAppearance then turns form and button into an optional AppearanceEdit, which the
 * tests compare with the appearance they started from. A beep counter shows whether the input was
 * refused.
 */
#include "app/windows/conversation/AppearanceEditor.h"
#include "app/windows/conversation/ColorWell.h"
#include "app/windows/conversation/ConversationStyle.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include <gtest/gtest.h>

namespace zav {
namespace {

class AppearanceEditor : public testing::Test {
protected:
    // Differs from the default in the fallback family and the size, so a test can tell a value
    // carried over from one that was reset. 125 tenths shows in the form as 12.5.
    ConversationAppearance current()
    {
        ConversationAppearance appearance = defaultConversationAppearance();
        appearance.fallbackFamily = ConversationFontFallback::mono;
        appearance.fontSizeTenths = 125;
        return appearance;
    }

    // Answers Save after the edit has filled in the form.
    void saveAfter(std::function<void(AppearanceForm&)> edit)
    {
        // The edit is captured by value because the callback runs later, inside
        // editConversationAppearance, after this method has returned.
        alerts.answerWith([edit](const AlertRequest& request) {
            edit(*qobject_cast<AppearanceForm*>(request.accessoryView));
            return alertFirstButtonReturn;
        });
    }

    test::ScriptedAlertPresenter alerts;
    test::BeepCounter beeps;
};

TEST_F(AppearanceEditor, ShowsTheAppearanceInForceAndItsTexts)
{
    alerts.answerWith([](const AlertRequest& request) {
        const auto* form = qobject_cast<AppearanceForm*>(request.accessoryView);
        EXPECT_EQ(form->fontField()->text(), QStringLiteral("Tahoma"));
        EXPECT_EQ(form->sizeField()->text(), QStringLiteral("12.5"));
        EXPECT_EQ(form->wells()[1]->color(), QColor(0x17, 0x3F, 0x86));
        EXPECT_EQ(form->size(), QSize(320, 220));
        // The third button is Cancel, so the call below yields no edit.
        return alertThirdButtonReturn;
    });

    EXPECT_FALSE(editConversationAppearance(100123, current(), nullptr));

    ASSERT_EQ(alerts.recorded().size(), 1);
    const AlertRequest& request = alerts.recorded().at(0).request;
    EXPECT_EQ(request.messageText, QStringLiteral("Conversation Appearance"));
    EXPECT_EQ(request.informativeText, QStringLiteral("This setting is synchronized for UIN 100123. A missing font "
                                                      "uses a local fallback without changing the saved name."));
    EXPECT_EQ(request.buttonTitles,
              QStringList({QStringLiteral("Save"), QStringLiteral("Reset"), QStringLiteral("Cancel")}));
    EXPECT_EQ(request.style, AlertStyle::question);
    EXPECT_EQ(beeps.count(), 0);
}

// All eight rows lie inside the form, one below the other, each label beside its control.
TEST_F(AppearanceEditor, EveryRowShowsWithinTheForm)
{
    AppearanceForm form(current());
    form.show();
    // Two text fields and six wells, in the order of the rows from top to bottom; the loop below
    // pairs them with the labels by index.
    QList<QWidget*> controls{form.fontField(), form.sizeField()};
    for (ColorWell* well : form.wells())
        controls.append(well);
    QList<QLabel*> labels = form.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 8);
    // findChildren follows the object tree, not the layout, so the labels are sorted by vertical
    // position to match the controls.
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    EXPECT_EQ(labels.last()->text(), QStringLiteral("Composer background"));
    int previousBottom = -1;
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(labels[row]->text().toStdString());
        const QRect control = controls[row]->geometry();
        EXPECT_TRUE(form.rect().contains(control));
        EXPECT_TRUE(form.rect().contains(labels[row]->geometry()));
        EXPECT_GT(control.top(), previousBottom);
        EXPECT_LE(labels[row]->geometry().right(), control.left());
        EXPECT_EQ(labels[row]->geometry().center().y(), control.center().y());
        previousBottom = control.bottom();
    }
}

TEST_F(AppearanceEditor, SaveReadsEveryRowAndKeepsTheFallbackFamily)
{
    saveAfter([](AppearanceForm& form) {
        form.fontField()->setText(QStringLiteral("  Not Installed Font \n"));
        form.sizeField()->setText(QStringLiteral("12.25"));
        form.wells()[0]->setColor(QColor(255, 0, 0));
        form.wells()[5]->setColor(QColor(0x01, 0x02, 0x03));
    });

    const std::optional<AppearanceEdit> edit = editConversationAppearance(100123, current(), nullptr);

    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->reset);
    // The mono fallback has no row in the form, so it has to come through from the appearance
    // passed in.
    ConversationAppearance expected = current();
    expected.preferredFont = QStringLiteral("Not Installed Font");
    // 12.25 points is 122.5 tenths, which rounds up to 123.
    expected.fontSizeTenths = 123;
    expected.incomingTextRGB = 0xFF0000;
    expected.composerBackgroundRGB = 0x010203;
    EXPECT_EQ(edit->appearance, expected);
}

TEST_F(AppearanceEditor, ResetSendsTheDefaultEvenWhenItIsInForce)
{
    alerts.answer(alertSecondButtonReturn);
    const std::optional<AppearanceEdit> edit =
        editConversationAppearance(100123, defaultConversationAppearance(), nullptr);
    ASSERT_TRUE(edit);
    // The flag is what tells a reset from saving unchanged values, since the appearance equals the
    // one passed in.
    EXPECT_TRUE(edit->reset);
    EXPECT_EQ(edit->appearance, defaultConversationAppearance());
}

TEST_F(AppearanceEditor, InvalidFontNameIsRefusedWithABeep)
{
    // The first name is empty once trimmed and the second, at 129 characters, is too long. Both
    // are answered with Save, so a refusal shows as no edit and one beep per name.
    for (const QString& name : {QStringLiteral("   "), QString(129, QLatin1Char('x'))}) {
        saveAfter([name](AppearanceForm& form) { form.fontField()->setText(name); });
        EXPECT_FALSE(editConversationAppearance(100123, current(), nullptr));
    }
    EXPECT_EQ(beeps.count(), 2);
}

} // namespace
} // namespace zav
