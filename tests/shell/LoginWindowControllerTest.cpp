/*
 * Drives a LoginWindowController through its named child controls and its closures, then checks
 * the form's state, its texts, its colours and where the keyboard goes. The fixture's onSignIn
 * stores an attempt together with its completion instead of answering it, so a test decides when,
 * in what order and from which thread the attempt ends. The result reaches the form during
 * test::deliverCompletions(), not when the completion is called, so the outcome is checked after
 * that call. The tests outside the fixture build their own windows, because they need a shorter
 * lifetime, a subtitle or a window with no closures set.
 */
#include "app/windows/signin/LoginWindowController.h"
#include "infrastructure/accounts/KeychainBackend.h"
#include "infrastructure/accounts/SessionStoreError.h"
#include "platform/graphics/Appearance.h"
#include "platform/ui/ProgressSpinner.h"
#include "tests/shell/WindowTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <thread>

namespace zav {
namespace {

using test::control;

// An attempt as the window handed it over. The completion is kept so that the test can end the
// attempt at a moment of its choosing.
struct SignInCall {
    QString identifier;
    QString password;
    StoreCompletion<void> completion;
};

class LoginWindowTest : public testing::Test {
protected:
    // Runs before the test body, so a test that needs another onSignIn replaces it afterwards.
    void SetUp() override { wire(window); }

    void wire(LoginWindowController& target)
    {
        // Records and returns without answering, which leaves the form in its running state until
        // the test calls the stored completion.
        target.onSignIn = [this](QString identifier, QString password, StoreCompletion<void> completion) {
            calls.push_back({identifier, password, std::move(completion)});
        };
    }

    QLineEdit& identifier() { return control<QLineEdit>(window, "identifierField"); }
    QLineEdit& password() { return control<QLineEdit>(window, "passwordField"); }
    QAbstractButton& login() { return control<QAbstractButton>(window, "signInButton"); }
    QLabel& message() { return control<QLabel>(window, "messageLabel"); }
    ProgressSpinner& progress() { return control<ProgressSpinner>(window, "progress"); }

    // Not the opposite of formDisabled(): if only some of the three controls are enabled, both
    // return false, so a half-switched form fails whichever check is made.
    bool formEnabled() { return identifier().isEnabled() && password().isEnabled() && login().isEnabled(); }
    bool formDisabled() { return !identifier().isEnabled() && !password().isEnabled() && !login().isEnabled(); }

    // The click runs the window's handler before it returns, so calls.back() is the new attempt
    // right afterwards. This needs an enabled form: a disabled button ignores click(), and
    // calls.back() would then be an older attempt.
    void attempt(const QString& email, const QString& secret)
    {
        identifier().setText(email);
        password().setText(secret);
        login().click();
    }

    // Declared before calls, so it is destroyed after it, and the stored completions are dropped
    // while the window still exists.
    LoginWindowController window;
    std::vector<SignInCall> calls;
};

TEST_F(LoginWindowTest, HasItsSizeTitleFramesAndTexts)
{
    window.showWindow();
    EXPECT_EQ(window.size(), QSize(340, 220));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Murvale"));

    // The spinner lies inside the message's frame: 187 to 203 within 64 to 326 across, and 20 to
    // 36 within 12 to 44 in the other direction. Both are centred on 195. They can share the place
    // because the message is empty while an attempt runs. The two small buttons fill the same 262
    // width, as 128 + 6 + 128.
    const test::ExpectedControl cases[] = {
        {"entryStrip", test::topLeftFrame(0, 0, 50, 220, 220), nullptr, nullptr},
        {"identifierLabel", test::topLeftFrame(64, 191, 262, 17, 220), "Login e-mail:", nullptr},
        {"identifierField", test::topLeftFrame(64, 167, 262, 24, 220), nullptr, "Login e-mail"},
        {"passwordLabel", test::topLeftFrame(64, 143, 262, 17, 220), "Password:", nullptr},
        {"passwordField", test::topLeftFrame(64, 119, 262, 24, 220), nullptr, "Password"},
        {"signInButton", test::topLeftFrame(64, 80, 262, 27, 220), "Login", "Login"},
        {"createAccountButton", test::topLeftFrame(64, 50, 128, 23, 220), "New account\u2026", "Create new account"},
        {"forgotPasswordButton", test::topLeftFrame(198, 50, 128, 23, 220), "Forgot password\u2026",
         "Forgot password"},
        {"progress", test::topLeftFrame(187, 20, 16, 16, 220), nullptr, nullptr},
        {"messageLabel", test::topLeftFrame(64, 12, 262, 32, 220), "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectControl(window, c);
    }
    EXPECT_EQ(password().echoMode(), QLineEdit::Password);
    EXPECT_FALSE(progress().isVisible());
    // Asks the window for its focus widget, not QApplication, whose answer depends on the window
    // being active.
    EXPECT_EQ(window.focusWidget(), &identifier());
}

TEST_F(LoginWindowTest, HandsOverBothTextsUntouchedAndSpinsWhileTheAttemptRuns)
{
    // Surrounding spaces must arrive untrimmed, and an empty form must still start an attempt
    // instead of being refused by the window.
    const struct {
        QString email;
        QString secret;
    } cases[] = {
        {QStringLiteral(" ann@example.org "), QStringLiteral(" pass word ")},
        {QString(), QString()},
    };
    window.showWindow();
    for (const auto& c : cases) {
        attempt(c.email, c.secret);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().identifier, c.email);
        EXPECT_EQ(calls.back().password, c.secret);
        EXPECT_TRUE(formDisabled());
        EXPECT_TRUE(progress().isAnimating());
        EXPECT_TRUE(progress().isVisible());
        // In the second pass the label held the first attempt's failure text, so this also shows
        // that starting an attempt clears the old message.
        EXPECT_EQ(message().text(), QString());

        // Ending the attempt enables the form again. Otherwise the next case would click a
        // disabled button and the final count would be 1, not 2.
        calls.back().completion(StoreResult<void>::failure(test::otherFailure()));
        test::deliverCompletions();
    }
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LoginWindowTest, ShowsTheOutcomeOfAFailedAttemptAndKeepsTheInput)
{
    // A service refusal is shown word for word, even when its message is empty. The keychain
    // statuses map to two texts, one for a keyring that is absent or failing and one for a locked
    // keyring. The invalid token is a SessionStoreError too but gets the general text, so the
    // error's type alone does not decide what is shown.
    const struct {
        const char* name;
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        {"the service's message", test::serviceRefusal(QStringLiteral("Wrong e-mail or password.")),
         QStringLiteral("Wrong e-mail or password.")},
        {"the service's empty message", test::serviceRefusal(QString()), QString()},
        {"no keyring to keep the session",
         std::make_exception_ptr(SessionStoreError::keychain(keychain_status::otherError)),
         QStringLiteral("The desktop's keyring (Secret Service) is not running or did not answer, so the session "
                        "cannot be kept.")},
        {"no keyring at all", std::make_exception_ptr(SessionStoreError::keychain(keychain_status::noBackendAvailable)),
         QStringLiteral("The desktop's keyring (Secret Service) is not running or did not answer, so the session "
                        "cannot be kept.")},
        {"a locked keyring", std::make_exception_ptr(SessionStoreError::keychain(keychain_status::accessDenied)),
         QStringLiteral("The desktop's keyring (Secret Service) is locked or refused access, so the session cannot "
                        "be kept.")},
        {"a token the keyring store refused", std::make_exception_ptr(SessionStoreError::invalidToken()),
         LoginWindowController::failureText},
        {"any other failure", test::otherFailure(), LoginWindowController::failureText},
    };
    window.showWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        attempt(QStringLiteral("ann@example.org"), QStringLiteral("secret"));
        calls.back().completion(StoreResult<void>::failure(c.error));
        // The completion was called on the window's own thread, and its result is deferred even
        // so.
        EXPECT_TRUE(formDisabled()) << "applied before the event loop ran";

        test::deliverCompletions();

        EXPECT_EQ(message().text(), c.shown);
        EXPECT_EQ(test::textColour(message()), ClassicTheme::errorTextColor().resolved());
        EXPECT_TRUE(formEnabled());
        EXPECT_FALSE(progress().isAnimating());
        EXPECT_EQ(identifier().text(), QStringLiteral("ann@example.org"));
        EXPECT_EQ(password().text(), QStringLiteral("secret"));
    }
}

// Success unlocks the form as a failure does, but leaves the message empty. The window is not
// shown here, so only the form's state is tested.
TEST_F(LoginWindowTest, SuccessLeavesTheFormToTheCoordinator)
{
    attempt(QStringLiteral("ann@example.org"), QStringLiteral("secret"));
    calls.back().completion(StoreResult<void>::success());
    test::deliverCompletions();
    EXPECT_TRUE(formEnabled());
    EXPECT_EQ(message().text(), QString());
}

TEST_F(LoginWindowTest, ReturnInEitherFieldSignsIn)
{
    window.showWindow();
    for (const char* field : {"identifierField", "passwordField"}) {
        SCOPED_TRACE(field);
        // Makes the counts below belong to this field alone; without it the second pass would
        // start from 1.
        calls.clear();
        test::pressReturn(control(window, field));
        ASSERT_EQ(calls.size(), 1u);
        // Return does nothing more while the attempt runs.
        test::pressReturn(control(window, field));
        EXPECT_EQ(calls.size(), 1u);
        // Ends the attempt so that the second field is enabled when its turn comes.
        calls.back().completion(StoreResult<void>::failure(test::otherFailure()));
        test::deliverCompletions();
    }
}

// The fields are disabled while an attempt runs. The keyboard must not pass on to a button
// meanwhile: once the attempt has failed, typing goes on in the field the user was in, or
// in the password field when they clicked Login with the e-mail filled, and Space presses
// nothing.
TEST_F(LoginWindowTest, AfterAnAttemptTheKeyboardIsBackInTheFieldItWasIn)
{
    const struct {
        const char* name;
        const char* startFrom; // the control the user starts the attempt from
        QString email;
        const char* typingGoesTo;
    } cases[] = {
        {"Return in the e-mail field", "identifierField", QStringLiteral("ann@example.org"), "identifierField"},
        {"Return in the password field", "passwordField", QStringLiteral("ann@example.org"), "passwordField"},
        {"a click on Login with the e-mail filled", "signInButton", QStringLiteral("ann@example.org"),
         "passwordField"},
        {"a click on Login without an e-mail", "signInButton", QString(), "identifierField"},
    };
    // Counts presses of createAccountButton, so a Space that lands there because the focus moved
    // on shows up as a count above 0.
    int created = 0;
    window.onCreateAccount = [&] { ++created; };
    window.showWindow();
    // QApplication::focusWidget() names a widget only while a window of the program is active, so
    // the test waits for the activation before relying on it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        identifier().setText(c.email);
        password().setText(QStringLiteral("secret"));
        QWidget& start = control(window, c.startFrom);
        // Fields start the attempt with Return, the button with a real mouse click, which may move
        // the focus as a user's click would.
        if (auto* field = qobject_cast<QLineEdit*>(&start)) {
            // A QLineEdit that gains focus by Tab selects its whole text. The typing check below
            // therefore also catches a selection that is still there after the attempt and would
            // be overwritten.
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QTest::mouseClick(&start, Qt::LeftButton);
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);

        calls.back().completion(StoreResult<void>::failure(test::otherFailure()));
        test::deliverCompletions();

        auto& expected = control<QLineEdit>(window, c.typingGoesTo);
        EXPECT_EQ(QApplication::focusWidget(), &expected);
        const QString before = expected.text();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x "));
        EXPECT_EQ(expected.text(), before + QStringLiteral("x "));
        EXPECT_EQ(created, 0);
    }
}

// Shown again while on screen (Window ▸ Contact List, a second start), the window stays
// where the user moved it and typing goes on in the field it was in; shown anew after a
// close, it is centred and ready for the e-mail.
TEST_F(LoginWindowTest, ShowingTheWindowAgainKeepsItsPlaceAndItsKeyboard)
{
    window.showWindow();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    const QPoint centred = window.pos();
    window.move(centred + QPoint(70, -40));
    // Read back rather than computed, because the window system may not put the window exactly
    // where move() asked.
    const QPoint moved = window.pos();
    identifier().setText(QStringLiteral("ann@example.org"));
    password().setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(&password(), QStringLiteral("sec"));

    window.showWindow();
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), moved);
    EXPECT_EQ(QApplication::focusWidget(), &password());
    // The password is typed in two halves around the second showWindow(). Had that call selected
    // the field's text, "ret" would have replaced "sec" instead of completing it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ret"));
    EXPECT_EQ(password().text(), QStringLiteral("secret"));
    EXPECT_EQ(identifier().text(), QStringLiteral("ann@example.org"));

    window.close();
    window.showWindow();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    EXPECT_EQ(window.pos(), centred);
    EXPECT_EQ(QApplication::focusWidget(), &identifier());
}

TEST_F(LoginWindowTest, ClosingEmptiesThePasswordAndTheMessageAndKeepsTheEmail)
{
    window.showWindow();
    attempt(QStringLiteral("ann@example.org"), QStringLiteral("secret"));
    // Closing resets the form at once, without waiting for the completion of the running attempt.
    window.close();

    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(password().text(), QString());
    EXPECT_EQ(identifier().text(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(message().text(), QString());
    EXPECT_TRUE(formEnabled());
    EXPECT_FALSE(progress().isAnimating());

    // The attempt still running reports into the window as it is now.
    calls.back().completion(StoreResult<void>::failure(test::otherFailure()));
    test::deliverCompletions();
    EXPECT_EQ(message().text(), LoginWindowController::failureText);
    EXPECT_TRUE(formEnabled());
}

TEST_F(LoginWindowTest, AnOlderAttemptFinishingLateLeavesTheNewerOneAlone)
{
    window.showWindow();
    attempt(QStringLiteral("ann@example.org"), QStringLiteral("first"));
    // The close unlocks the form while the first attempt is still unanswered, which is what lets a
    // second one start.
    window.close();
    window.showWindow();
    attempt(QStringLiteral("ann@example.org"), QStringLiteral("second"));
    ASSERT_EQ(calls.size(), 2u);

    // A newer attempt has begun, so this result may neither unlock the form nor show its message.
    // Closing alone does not make an attempt outdated, as the test before this one shows.
    calls[0].completion(StoreResult<void>::failure(test::serviceRefusal(QStringLiteral("stale"))));
    test::deliverCompletions();
    EXPECT_TRUE(formDisabled());
    EXPECT_TRUE(progress().isAnimating());
    EXPECT_EQ(message().text(), QString());

    calls[1].completion(StoreResult<void>::failure(test::serviceRefusal(QStringLiteral("current"))));
    test::deliverCompletions();
    EXPECT_TRUE(formEnabled());
    EXPECT_EQ(message().text(), QStringLiteral("current"));
}

TEST_F(LoginWindowTest, WithoutASignInClosureTheFormStaysDisabledUntilClosed)
{
    // Drops the closure set in SetUp. No completion exists to end the attempt, so closing is what
    // unlocks the form here.
    window.onSignIn = nullptr;
    window.showWindow();
    login().click();
    EXPECT_TRUE(formDisabled());
    EXPECT_TRUE(progress().isAnimating());
    window.close();
    EXPECT_TRUE(formEnabled());
}

TEST_F(LoginWindowTest, ACompletionFromAnotherThreadIsAppliedOnTheMainThread)
{
    attempt(QStringLiteral("ann@example.org"), QStringLiteral("secret"));
    // The worker gets its own copy of the completion and so does not touch calls from its thread.
    std::thread worker([completion = calls.back().completion] {
        completion(StoreResult<void>::failure(test::otherFailure()));
    });
    // After the join the completion has certainly been called. The form is still disabled, so the
    // result is waiting for the main thread and was not applied by the worker.
    worker.join();
    EXPECT_TRUE(formDisabled());
    test::deliverCompletions();
    EXPECT_EQ(message().text(), LoginWindowController::failureText);
}

TEST(LoginWindowLifetimeTest, ACompletionAfterTheWindowIsGoneDoesNothing)
{
    // Declared outside the inner block so that the completion outlives the window that made it.
    StoreCompletion<void> pending;
    {
        LoginWindowController window;
        window.onSignIn = [&](QString, QString, StoreCompletion<void> completion) { pending = std::move(completion); };
        control<QAbstractButton>(window, "signInButton").click();
    }
    ASSERT_TRUE(pending);
    // No expectation follows: the test passes by getting through the call and the delivery without
    // reaching into the destroyed window.
    pending(StoreResult<void>::failure(test::otherFailure()));
    test::deliverCompletions();
}

TEST(LoginWindowSubtitleTest, TheSubtitleShowsInTheSecondaryColourUntilTheFirstAttemptOrClose)
{
    // The text holds "<any>", which rich text would take for a tag and not display, hence the
    // check for Qt::PlainText below.
    const auto subtitle = QStringLiteral("Mock mode: <any> password works.");
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "close" : "attempt");
        // Built anew in each pass, because the subtitle is gone after the first attempt or close.
        LoginWindowController window(subtitle);
        // Drops the completion, so the attempt never reports back and the subtitle has to vanish
        // when the attempt starts, not when it ends.
        window.onSignIn = [](QString, QString, StoreCompletion<void>) {};
        auto& message = control<QLabel>(window, "messageLabel");
        EXPECT_EQ(message.text(), subtitle);
        EXPECT_EQ(message.textFormat(), Qt::PlainText);
        EXPECT_EQ(test::textColour(message), ClassicTheme::entryFormDisabledTextColor().resolved());

        // The window has never been shown, and closing it must clear the subtitle all the same.
        if (closeFirst)
            window.close();
        else
            control<QAbstractButton>(window, "signInButton").click();
        EXPECT_EQ(message.text(), QString());
    }
    // With no subtitle the label has the error colour from the start, before any failure.
    LoginWindowController plain;
    EXPECT_EQ(test::textColour(control<QLabel>(plain, "messageLabel")), ClassicTheme::errorTextColor().resolved());
}

TEST(LoginWindowAppearanceTest, TextColoursFollowTheAppearance)
{
    LoginWindowController window(QStringLiteral("note"));
    auto& message = control<QLabel>(window, "messageLabel");
    auto& label = control<QLabel>(window, "identifierLabel");
    // The window exists before the override changes, so its labels have to recolour themselves.
    // Going through both appearances ensures at least one real change, whichever was in force at
    // the start.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        setAppearanceOverride(appearance);
        EXPECT_EQ(test::textColour(message), ClassicTheme::entryFormDisabledTextColor().resolved(appearance));
        EXPECT_EQ(test::textColour(label), ClassicTheme::entryFormTextColor().resolved(appearance));
    }
    // The override is not tied to this window, so it is removed for the tests that follow. The
    // loop uses EXPECT, which carries on after a failure, so this line is still reached.
    setAppearanceOverride(std::nullopt);
}

TEST(LoginWindowHandOverTest, TheSmallButtonsCallTheirClosures)
{
    LoginWindowController window;
    control<QAbstractButton>(window, "createAccountButton").click(); // nothing set: nothing happens
    // The counts expected below differ, 1 and 2, so closures swapped between the two buttons would
    // be noticed.
    int created = 0;
    int forgotten = 0;
    window.onCreateAccount = [&] { ++created; };
    window.onForgotPassword = [&] { ++forgotten; };
    control<QAbstractButton>(window, "createAccountButton").click();
    control<QAbstractButton>(window, "forgotPasswordButton").click();
    control<QAbstractButton>(window, "forgotPasswordButton").click();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(forgotten, 2);
}

} // namespace
} // namespace zav
