/*
 * Tests the password form, which reports in its own status line instead of alerts. A test fills
 * the three fields and clicks the change button; the form checks them locally and, if they pass,
 * disables itself and calls onChange with the current and new password and a completion. The
 * result is applied only when deliverCompletions() runs, and it enables the form again. Closing or
 * showing the window starts a fresh form, and a result belongs to the showing that asked for it.
 */
#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/store/StoreErrors.h"
#include "tests/shell/WindowTestSupport.h"

#include <vector>

namespace zav {
namespace {

using test::control;

// One onChange call with the texts as handed over; the completion is kept so that a test can
// finish the attempt late, or not at all.
struct ChangeCall {
    QString current;
    QString next;
    StoreCompletion<PasswordChangeResult> completion;
};

class ChangePasswordWindowTest : public testing::Test {
protected:
    ChangePasswordWindowTest()
    {
        window.onChange = [this](QString current, QString next, StoreCompletion<PasswordChangeResult> completion) {
            calls.push_back({current, next, std::move(completion)});
        };
        // The form is shown once before each test body, so tests start from a reset form.
        window.showWindow();
    }

    QLineEdit& field(const char* name) { return control<QLineEdit>(window, name); }
    QLabel& status() { return control<QLabel>(window, "statusLabel"); }
    QAbstractButton& change() { return control<QAbstractButton>(window, "changeButton"); }

    void type(const QString& current, const QString& next, const QString& confirm)
    {
        field("currentField").setText(current);
        field("nextField").setText(next);
        field("confirmField").setText(confirm);
    }

    // Reads the three fields and both buttons in a fixed order; the two checks below compare
    // against five equal values.
    std::vector<bool> enabledStates()
    {
        std::vector<bool> states;
        for (const char* name : {"currentField", "nextField", "confirmField", "changeButton", "cancelButton"})
            states.push_back(control(window, name).isEnabled());
        return states;
    }
    bool formEnabled() { return enabledStates() == std::vector<bool>(5, true); }
    // Not the opposite of formEnabled(): if some controls are enabled and others are not, both
    // return false.
    bool formDisabled() { return enabledStates() == std::vector<bool>(5, false); }

    static PasswordChangeResult revoked(qint64 count)
    {
        PasswordChangeResult result;
        result.revokedSessions = count;
        return result;
    }

    ChangePasswordWindowController window;
    std::vector<ChangeCall> calls;
};

TEST_F(ChangePasswordWindowTest, HasItsSizeTitleFramesAndTexts)
{
    const int h = 277;
    EXPECT_EQ(window.size(), QSize(405, 277));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Change Password"));
    const test::ExpectedControl cases[] = {
        {"currentLabel", test::topLeftFrame(22, 227, 361, 18, h), "Current password:", nullptr},
        {"currentField", test::topLeftFrame(22, 202, 361, 24, h), nullptr, "Current password"},
        {"nextLabel", test::topLeftFrame(22, 179, 361, 18, h), "New password:", nullptr},
        {"nextField", test::topLeftFrame(22, 154, 361, 24, h), nullptr, "New password"},
        {"confirmLabel", test::topLeftFrame(22, 131, 361, 18, h), "Confirm new password:", nullptr},
        {"confirmField", test::topLeftFrame(22, 106, 361, 24, h), nullptr, "Confirm new password"},
        {"changeButton", test::topLeftFrame(95, 70, 104, 28, h), "Change", nullptr},
        {"cancelButton", test::topLeftFrame(207, 70, 104, 28, h), "Cancel", nullptr},
        {"statusLabel", test::topLeftFrame(22, 17, 361, 42, h),
         "Changing your password keeps this session active and signs out other devices.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget& widget = test::expectControl(window, c);
        // The cast gives null for labels and buttons, so the check for hidden input applies to the
        // three fields.
        if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        }
    }
    // focusWidget() names the child that gets the focus once the window is active, so this holds
    // even if the test window never becomes active.
    EXPECT_EQ(window.focusWidget(), &field("currentField"));
}

TEST_F(ChangePasswordWindowTest, LocalChecksRunInOrderAndKeepTheForm)
{
    // An e followed by a combining accent, five UTF-16 units in all, against four with the single
    // letter below. QString's == treats the two as different, so the form has to compare them by
    // Unicode equivalence.
    const QString decomposed = QStringLiteral("cafe\u0301");
    const QString composed = QStringLiteral("caf\u00e9");
    const struct {
        const char* name;
        QString current, next, confirm;
        // Null marks a case that passes the checks and reaches onChange. The order of the checks
        // shows where two rules are broken at once: old, old, other is both a mismatch and a
        // reuse, and the mismatch is reported.
        QString status;
    } cases[] = {
        {"all empty", {}, {}, {}, QStringLiteral("Enter your current password.")},
        {"new empty", QStringLiteral("old"), {}, QStringLiteral("x"), QStringLiteral("Enter a new password.")},
        {"mismatch wins over same as current", QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("other"),
         QStringLiteral("New password and confirmation do not match.")},
        {"same as current", QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"),
         QStringLiteral("Choose a password different from the current password.")},
        {"equivalent Unicode counts as the current", composed, decomposed, decomposed,
         QStringLiteral("Choose a password different from the current password.")},
        {"case differs: a new password", QStringLiteral("Old"), QStringLiteral("old"), QStringLiteral("old"), {}},
        {"spaces only, untrimmed", QStringLiteral(" "), QStringLiteral("   "), QStringLiteral("   "), {}},
        {"equivalent Unicode confirms", QStringLiteral("old"), composed, decomposed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that passes leaves the form disabled, because its completion is never called.
        // Without this reset the next click would do nothing.
        window.showWindow();
        calls.clear();
        type(c.current, c.next, c.confirm);
        change().click();
        if (c.status.isNull()) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].current, c.current);
            // An exact comparison, so the password must be handed over as typed: spaces are not
            // trimmed and composed letters are not changed to another form.
            EXPECT_EQ(calls[0].next, c.next);
            EXPECT_TRUE(formDisabled());
            EXPECT_EQ(status().text(), ChangePasswordWindowController::introductionText);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(status().text(), c.status);
            EXPECT_TRUE(formEnabled());
            // A refused attempt keeps what was typed, so the user can correct it.
            EXPECT_EQ(field("confirmField").text(), c.confirm);
        }
    }
}

TEST_F(ChangePasswordWindowTest, ShowsTheOutcomeInTheStatusLine)
{
    const struct {
        const char* name;
        StoreResult<PasswordChangeResult> result;
        QString status;
        // Success clears the fields; after a failure they keep their texts for another try.
        bool fieldsEmptied;
    } cases[] = {
        {"none revoked", StoreResult<PasswordChangeResult>::success(revoked(0)),
         QStringLiteral("Password changed. 0 other session(s) signed out."), true},
        {"one revoked", StoreResult<PasswordChangeResult>::success(revoked(1)),
         QStringLiteral("Password changed. 1 other session(s) signed out."), true},
        {"service refusal shows only its message",
         StoreResult<PasswordChangeResult>::failure(test::serviceRefusal(QStringLiteral("Current password is wrong."))),
         QStringLiteral("Current password is wrong."), false},
        {"no session", StoreResult<PasswordChangeResult>::failure(ClientModeError::authenticatedSessionUnavailable()),
         QStringLiteral("The operation couldn\u2019t be completed."), false},
        {"other failure", StoreResult<PasswordChangeResult>::failure(test::otherFailure()),
         QStringLiteral("connection lost"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.showWindow();
        type(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
        change().click();
        // The list of calls is not cleared between cases, so the newest entry is the one from this
        // click.
        calls.back().completion(c.result);
        // Calling the completion must not touch the form directly; the result waits for the event
        // loop.
        EXPECT_TRUE(formDisabled()) << "applied only through the event loop";
        test::deliverCompletions();
        EXPECT_TRUE(formEnabled());
        EXPECT_EQ(status().text(), c.status);
        EXPECT_EQ(field("currentField").text().isEmpty(), c.fieldsEmptied);
        EXPECT_EQ(field("confirmField").text().isEmpty(), c.fieldsEmptied);
    }
}

TEST_F(ChangePasswordWindowTest, ACompletionFromAnEarlierShowingLeavesTheNewAttemptAlone)
{
    type(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
    change().click();
    // Closing with the attempt still open enables and empties the form at once, without waiting
    // for the result.
    window.close();
    EXPECT_TRUE(formEnabled());
    EXPECT_EQ(field("currentField").text(), QString());

    window.showWindow();
    type(QStringLiteral("old2"), QStringLiteral("new2"), QStringLiteral("new2"));
    // The success belongs to the first showing. Were it applied, it would empty the fields and
    // report three signed-out sessions over the user's second input.
    calls[0].completion(StoreResult<PasswordChangeResult>::success(revoked(3)));
    test::deliverCompletions();

    EXPECT_EQ(field("currentField").text(), QStringLiteral("old2"));
    EXPECT_EQ(field("nextField").text(), QStringLiteral("new2"));
    EXPECT_EQ(status().text(), ChangePasswordWindowController::introductionText);
}

TEST_F(ChangePasswordWindowTest, ReturnChangesAndEscapeClosesAndResets)
{
    type(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
    test::pressReturn(field("confirmField"));
    ASSERT_EQ(calls.size(), 1u);
    // The first attempt is finished before Escape is sent, so the form is enabled again and its
    // status line holds the failure. The introduction text at the end therefore proves a reset.
    calls[0].completion(StoreResult<PasswordChangeResult>::failure(test::otherFailure()));
    test::deliverCompletions();

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to a field and not to the window, so it also checks that the field lets Escape pass on
    // to its window.
    QCoreApplication::sendEvent(&field("currentField"), &escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(field("currentField").text(), QString());
    EXPECT_EQ(status().text(), ChangePasswordWindowController::introductionText);
}

TEST_F(ChangePasswordWindowTest, WithoutAClosureTheFormWaitsUntilTheNextShowing)
{
    // The form disables itself on the click whether or not anyone receives the call. With no
    // closure there is no completion to enable it, so only the next showing does.
    window.onChange = nullptr;
    type(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
    change().click();
    EXPECT_TRUE(formDisabled());
    window.showWindow();
    EXPECT_TRUE(formEnabled());
}

TEST(ChangePasswordWindowLifetimeTest, ACompletionAfterTheWindowIsGoneDoesNothing)
{
    // Declared outside the inner scope so that the completion survives the window.
    StoreCompletion<PasswordChangeResult> pending;
    {
        ChangePasswordWindowController window;
        window.onChange = [&](QString, QString, StoreCompletion<PasswordChangeResult> completion) {
            pending = std::move(completion);
        };
        // The window is never shown here; a valid entry and a click are enough to reach onChange.
        control<QLineEdit>(window, "currentField").setText(QStringLiteral("a"));
        control<QLineEdit>(window, "nextField").setText(QStringLiteral("b"));
        control<QLineEdit>(window, "confirmField").setText(QStringLiteral("b"));
        control<QAbstractButton>(window, "changeButton").click();
    }
    ASSERT_TRUE(pending);
    pending(StoreResult<PasswordChangeResult>::success({}));
    // No expectation follows: the test passes if delivering the success does not touch the
    // destroyed window.
    test::deliverCompletions();
}

} // namespace
} // namespace zav
