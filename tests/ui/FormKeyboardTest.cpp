#include "platform/ui/FormKeyboard.h"
#include "platform/ui/WindowBase.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zav {
namespace {

// Two fields and a button that sends the form; a request runs with all three disabled.
class RequestForm : public WindowBase {
public:
    RequestForm() : WindowBase(QSize(240, 110), QStringLiteral("Form"))
    {
        email->setGeometry(10, 10, 200, 24);
        password->setGeometry(10, 40, 200, 24);
        send->setGeometry(10, 70, 200, 27);
        QObject::connect(send, &QPushButton::clicked, [this] { ++sent; });
    }

    void startRequest()
    {
        keyboard.hold({email, password}, password);
        setControlsEnabled(false);
    }

    void endRequest()
    {
        setControlsEnabled(true);
        keyboard.giveBack();
    }

    void setControlsEnabled(bool enabled)
    {
        for (QWidget* control : std::initializer_list<QWidget*>{email, password, send})
            control->setEnabled(enabled);
    }

    QLineEdit* email = new QLineEdit(this);
    QLineEdit* password = new QLineEdit(this);
    QPushButton* send = new QPushButton(QStringLiteral("Send"), this);
    FormKeyboard keyboard{*this};
    int sent = 0;
};

class FormKeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        form.openOrBringForward(form.email);
        ASSERT_TRUE(test::processEventsUntil([&] { return form.isActiveWindow(); }));
    }

    RequestForm form;
};

// While the request runs the keyboard reaches no control (Space presses nothing); once it
// ended, typing goes on in the field it was in, or in the fallback after a click on the button.
TEST_F(FormKeyboardTest, AfterARequestTypingGoesOnInTheFieldItWasIn)
{
    const struct {
        const char* name;
        QWidget* startFrom;
        QLineEdit* typingGoesTo;
    } cases[] = {
        {"from the e-mail field", form.email, form.email},
        {"from the password field", form.password, form.password},
        {"from the button", form.send, form.password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.email->clear();
        form.password->clear();
        c.startFrom->setFocus(Qt::MouseFocusReason);
        form.startRequest();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(form.sent, 0);

        form.endRequest();
        EXPECT_EQ(QApplication::focusWidget(), c.typingGoesTo);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        EXPECT_EQ(c.typingGoesTo->text(), QStringLiteral("ab"));
    }
}

// A keyboard that was placed elsewhere while the request ran stays there.
TEST_F(FormKeyboardTest, AKeyboardPlacedElsewhereMeanwhileStaysThere)
{
    form.password->setFocus(Qt::MouseFocusReason);
    form.startRequest();
    form.setControlsEnabled(true);
    form.email->setFocus(Qt::OtherFocusReason);

    form.endRequest();
    EXPECT_EQ(QApplication::focusWidget(), form.email);
}

} // namespace
} // namespace zav
