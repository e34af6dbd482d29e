/*
 * Drives the account window through its widgets in both modes, registration and password reset,
 * and checks layout, texts, requests, beeps and focus. Recorder stands in for the service: the
 * window's callbacks store their arguments and completion there, and nothing is answered until a
 * test calls that completion and then deliverCompletions. The fixture's open wires and shows a
 * window and points w at it, and the lookup helpers all go through w. The reach helpers click
 * through the real steps, up to stage 2 for registration and stage 1 for reset.
 */
#include "app/windows/signin/AccountAccessWindowController.h"
#include "platform/ui/ProgressSpinner.h"
#include "tests/shell/WindowTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QApplication>
#include <QTest>

#include <string_view>

namespace zav {
namespace {

using Mode = AccountAccessWindowController::Mode;
using test::control;

// Every closure records its call; the test completes it when it likes.
struct Recorder {
    // Holds code requests of both modes, as registration and reset share one closure.
    struct Start {
        QString email;
        StoreCompletion<EmailChallenge> completion;
    };
    struct Verify {
        QString token, code;
        StoreCompletion<RegistrationTicket> completion;
    };
    // The completion carries no value: a finished registration only succeeds or fails.
    struct Finish {
        QString email, password, uin, token;
        StoreCompletion<void> completion;
    };
    struct Reset {
        QString token, code, password;
        StoreCompletion<PasswordChangeResult> completion;
    };
    std::vector<Start> starts;
    std::vector<Verify> verifies;
    std::vector<Finish> finishes;
    std::vector<Reset> resets;

    // Lets a test assert that exactly one request went out, or none, whichever kind it was.
    std::size_t total() const { return starts.size() + verifies.size() + finishes.size() + resets.size(); }

    // The closures capture this, so the recorder must stay in place for as long as the window may
    // call them. Assigning recorder = {} empties the lists but keeps the address, so wired
    // closures stay valid.
    void wire(AccountAccessWindowController& window)
    {
        window.onStartRegistration = [this](QString email, StoreCompletion<EmailChallenge> c) {
            starts.push_back({email, std::move(c)});
        };
        // A copy of the closure above, so a code request in reset mode also lands in starts.
        window.onStartPasswordReset = window.onStartRegistration;
        window.onVerifyRegistration = [this](QString token, QString code, StoreCompletion<RegistrationTicket> c) {
            verifies.push_back({token, code, std::move(c)});
        };
        window.onFinishRegistration = [this](QString email, QString password, QString uin, QString token,
                                             StoreCompletion<void> c) {
            finishes.push_back({email, password, uin, token, std::move(c)});
        };
        window.onCompletePasswordReset = [this](QString token, QString code, QString password,
                                                StoreCompletion<PasswordChangeResult> c) {
            resets.push_back({token, code, password, std::move(c)});
        };
    }
};

// The token is the only part that varies; tests use it to tell which challenge the window kept.
EmailChallenge challenge(const QString& token)
{
    return {QStringLiteral("request"), token, QStringLiteral("2030-01-01T00:00:00Z")};
}

// The 123456 is the UIN on offer, which the window puts into its uin field on reaching stage 2.
RegistrationTicket ticket()
{
    return {QStringLiteral("request"), QStringLiteral("123456"), QStringLiteral("registration-token"),
            QStringLiteral("2030-01-01T00:00:00Z")};
}

class AccountAccessTest : public testing::Test {
protected:
    // The caller owns the window and must keep the result: w is a plain pointer and dangles once
    // the returned window is destroyed. The closures are wired before the window shows, so no
    // click can find them unset.
    std::unique_ptr<AccountAccessWindowController> open(Mode mode)
    {
        auto window = std::make_unique<AccountAccessWindowController>(mode);
        recorder.wire(*window);
        window->showWindow();
        w = window.get();
        return window;
    }

    QLineEdit& field(const char* name) { return control<QLineEdit>(*w, name); }
    QLabel& label(const char* name) { return control<QLabel>(*w, name); }
    QAbstractButton& button(const char* name) { return control<QAbstractButton>(*w, name); }
    QString status() { return label("status").text(); }

    // Registration up to the given stage, with the e-mail and password typed at stage 0.
    void reachRegistrationStage(int stage)
    {
        // The steps add up: stage 2 runs both blocks below, and stage 0 only fills in the two
        // fields. The password has ten characters, the fewest the window accepts at stage 2.
        field("email").setText(QStringLiteral("ann@example.org"));
        field("password").setText(QStringLiteral("0123456789"));
        if (stage >= 1) {
            button("primary").click();
            recorder.starts.back().completion(StoreResult<EmailChallenge>::success(challenge(QStringLiteral("v1"))));
            // Calling the completion is not enough; the window moves to the next stage once the
            // result is delivered here.
            test::deliverCompletions();
        }
        if (stage >= 2) {
            // Eight characters, the one length the window accepts for a code.
            field("code").setText(QStringLiteral("12345678"));
            button("primary").click();
            recorder.verifies.back().completion(StoreResult<RegistrationTicket>::success(ticket()));
            test::deliverCompletions();
        }
        // A failing ASSERT leaves only this helper. The calling test goes on, and its later checks
        // may then fail as a consequence.
        ASSERT_EQ(w->stage(), stage);
    }

    // Leaves the code and both password fields empty, so a test that submits the reset fills in
    // what it needs.
    void reachResetStage1()
    {
        field("email").setText(QStringLiteral("ann@example.org"));
        button("primary").click();
        recorder.starts.back().completion(StoreResult<EmailChallenge>::success(challenge(QStringLiteral("r1"))));
        test::deliverCompletions();
        ASSERT_EQ(w->stage(), 1);
    }

    bool busy()
    {
        // True only if the spinner runs and all eight controls are disabled. A false result
        // therefore says that at least one of these does not hold, not that every control is
        // enabled.
        bool allDisabled = control<ProgressSpinner>(*w, "progress").isAnimating();
        for (const char* name : {"email", "code", "uin", "password", "confirm", "primary", "finishButton",
                                 "closeButton"})
            allDisabled = allDisabled && !control(*w, name).isEnabled();
        return allDisabled;
    }

    Recorder recorder;
    test::BeepCounter beeps;
    // Not owned; set by open and valid while the window that open returned is alive.
    AccountAccessWindowController* w = nullptr;
};

TEST_F(AccountAccessTest, RegistrationFramesAndTextsAtEachStage)
{
    const auto window = open(Mode::registration);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("New Murvale Account"));
    // The window's own focusWidget names the child that would get the keys, so this holds even
    // when the window is not active.
    EXPECT_EQ(w->focusWidget(), &field("email"));

    const char* headings[] = {"Create a New Murvale Account", "Verify Your Login E-mail", "Choose Your UIN"};
    const char* primaryTitles[] = {"Send verification code", "Verify e-mail", "Create account"};
    // One window goes through all three stages, so each round also checks that the layout follows
    // a change of stage.
    for (int stage = 0; stage <= 2; ++stage) {
        SCOPED_TRACE(stage);
        reachRegistrationStage(stage);
        // From stage 1 on the window is 48 taller, the height of one more label and field. The
        // lowest shown field then keeps its distance from the bottom edge: 242 - 123 = 119 for the
        // password at stage 0, and 290 - 171 = 119 for the code or UIN later.
        const int h = stage == 0 ? 242 : 290;
        // Counted from the bottom edge, so the buttons and the status line keep their place there
        // while the window grows upwards from them.
        const int y = 85;
        EXPECT_EQ(w->size(), QSize(390, h));

        const struct {
            const char* name;
            QRect frame;
            bool shown;
        } cases[] = {
            {"entryStrip", test::topLeftFrame(0, 0, 50, h, h), true},
            {"heading", test::topLeftFrame(64, h - 29, 312, 17, h), true},
            {"emailLabel", test::topLeftFrame(64, h - 51, 312, 17, h), true},
            {"email", test::topLeftFrame(64, h - 75, 312, 24, h), true},
            {"passwordLabel", test::topLeftFrame(64, h - 99, 312, 17, h), true},
            {"password", test::topLeftFrame(64, h - 123, 312, 24, h), true},
            {"codeLabel", test::topLeftFrame(64, h - 147, 312, 17, h), stage == 1},
            {"code", test::topLeftFrame(64, h - 171, 312, 24, h), stage == 1},
            {"uinLabel", test::topLeftFrame(64, h - 147, 312, 17, h), stage == 2},
            {"uin", test::topLeftFrame(64, h - 171, 312, 24, h), stage == 2},
            {"primary", test::topLeftFrame(64, y, 203, 27, h), true},
            {"closeButton", test::topLeftFrame(274, y, 102, 27, h), true},
            {"status", test::topLeftFrame(64, y - 47, 312, 40, h), true},
            {"progress", test::topLeftFrame(210, 18, 16, 16, h), false},
            {"confirm", control(*w, "confirm").geometry(), false},
            {"confirmLabel", control(*w, "confirmLabel").geometry(), false},
            {"finishButton", control(*w, "finishButton").geometry(), false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(control(*w, c.name).isVisible(), c.shown);
            // The frame of a hidden control is not compared, which is why the three rows for
            // reset-only controls can pass the control's own geometry as a filler. The code and
            // UIN rows share one place and take turns in it.
            if (c.shown) {
                EXPECT_EQ(control(*w, c.name).geometry(), c.frame);
            }
        }
        EXPECT_EQ(label("heading").text(), QLatin1String(headings[stage]));
        EXPECT_EQ(button("primary").text(), QLatin1String(primaryTitles[stage]));
        EXPECT_EQ(label("passwordLabel").text(), QStringLiteral("Password:"));
    }
    EXPECT_EQ(label("codeLabel").text(), QStringLiteral("E-mail verification code:"));
    EXPECT_EQ(label("uinLabel").text(), QStringLiteral("UIN:"));
    EXPECT_EQ(field("code").accessibleName(), QStringLiteral("Eight-digit verification code"));
    EXPECT_EQ(field("uin").accessibleName(), QStringLiteral("UIN"));
    EXPECT_EQ(field("password").echoMode(), QLineEdit::Password);
}

TEST_F(AccountAccessTest, TheEntryStripCoversTheWholeHeightAtEveryStage)
{
    const auto window = open(Mode::registration);
    for (int stage = 0; stage <= 2; ++stage) {
        SCOPED_TRACE(stage);
        reachRegistrationStage(stage);
        const QImage image = w->grab().toImage();
        // The points below are widget coordinates. With a device pixel ratio other than 1 the
        // image would have another size and they would hit other places.
        ASSERT_EQ(image.size(), w->size());
        const int bottom = image.height() - 2;
        // The strip is 50 wide and covers x from 0 to 49, so 49 is its last column and 51 lies
        // outside. The lower points would miss the colour if the strip kept its stage 0 height of
        // 242 in a window of 290.
        for (const QPoint inside : {QPoint(2, 2), QPoint(2, bottom), QPoint(49, bottom)})
            EXPECT_EQ(image.pixelColor(inside), ClassicTheme::entryStripColor()) << inside.x() << "," << inside.y();
        EXPECT_NE(image.pixelColor(51, bottom), ClassicTheme::entryStripColor());
    }
}

TEST_F(AccountAccessTest, PasswordResetFramesAndTexts)
{
    const auto window = open(Mode::passwordReset);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Reset Password"));
    // Both stages share one size and one table of frames; what changes between them is which
    // controls are enabled.
    for (int stage = 0; stage <= 1; ++stage) {
        SCOPED_TRACE(stage);
        if (stage == 1)
            reachResetStage1();
        EXPECT_EQ(w->size(), QSize(420, 330));
        const struct {
            const char* name;
            QRect frame;
        } cases[] = {
            {"entryStrip", test::topLeftFrame(0, 0, 50, 330, 330)},
            {"emailLabel", test::topLeftFrame(64, 301, 342, 17, 330)},
            {"email", test::topLeftFrame(64, 277, 342, 24, 330)},
            {"primary", test::topLeftFrame(64, 243, 342, 27, 330)},
            {"codeLabel", test::topLeftFrame(64, 219, 342, 17, 330)},
            {"code", test::topLeftFrame(64, 195, 342, 24, 330)},
            {"passwordLabel", test::topLeftFrame(64, 171, 342, 17, 330)},
            {"password", test::topLeftFrame(64, 147, 342, 24, 330)},
            {"confirmLabel", test::topLeftFrame(64, 123, 342, 17, 330)},
            {"confirm", test::topLeftFrame(64, 99, 342, 24, 330)},
            {"finishButton", test::topLeftFrame(64, 65, 167, 27, 330)},
            {"closeButton", test::topLeftFrame(239, 65, 167, 27, 330)},
            {"status", test::topLeftFrame(64, 18, 342, 40, 330)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(control(*w, c.name).isVisible());
            EXPECT_EQ(control(*w, c.name).geometry(), c.frame);
        }
        for (const char* hidden : {"heading", "uinLabel", "uin"})
            EXPECT_FALSE(control(*w, hidden).isVisible()) << hidden;
        // Before a code has been requested these are visible but disabled, so the form shows its
        // later steps without letting the user start them.
        for (const char* name : {"code", "password", "confirm", "finishButton"})
            EXPECT_EQ(control(*w, name).isEnabled(), stage == 1) << name;
        EXPECT_EQ(button("primary").text(), QStringLiteral("Send reset code"));
    }
    EXPECT_EQ(label("codeLabel").text(), QStringLiteral("E-mail reset code:"));
    EXPECT_EQ(label("passwordLabel").text(), QStringLiteral("New password:"));
    EXPECT_EQ(label("confirmLabel").text(), QStringLiteral("Confirm new password:"));
    EXPECT_EQ(button("finishButton").text(), QStringLiteral("Reset password"));
    EXPECT_EQ(field("confirm").accessibleName(), QStringLiteral("Confirm new password"));
    EXPECT_EQ(field("confirm").echoMode(), QLineEdit::Password);
}

TEST_F(AccountAccessTest, ResetInstructionAtStage0AndKeptAtStage1)
{
    const auto window = open(Mode::passwordReset);
    EXPECT_EQ(status(), QStringLiteral("Request a code for your private login e-mail."));
    field("email").setText(QStringLiteral("ann@example.org"));
    button("primary").click();
    EXPECT_EQ(status(), QString()) << "the main button empties the status first";
    recorder.starts.back().completion(StoreResult<EmailChallenge>::success(challenge(QStringLiteral("r1"))));
    test::deliverCompletions();
    // Reaching stage 1 neither brings the instruction back nor sets a text of its own.
    EXPECT_EQ(status(), QString());
}

TEST_F(AccountAccessTest, RegistrationGoesThroughItsStagesWithWhatWasTyped)
{
    const auto window = open(Mode::registration);
    // The white space around the e-mail and the password shows, in the checks below, which request
    // gets trimmed text and which gets the text as typed.
    field("email").setText(QStringLiteral("  ann@example.org \n"));
    field("password").setText(QStringLiteral(" 0123456789 "));
    button("primary").click();
    ASSERT_EQ(recorder.starts.size(), 1u);
    EXPECT_EQ(recorder.starts[0].email, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(busy());

    recorder.starts[0].completion(StoreResult<EmailChallenge>::success(challenge(QStringLiteral("v1"))));
    test::deliverCompletions();
    EXPECT_EQ(w->stage(), 1);
    EXPECT_FALSE(busy());
    EXPECT_EQ(w->focusWidget(), &field("code"));

    // Ten characters with the spaces, eight without. It is accepted because the length is taken
    // after trimming, and letters pass because the window does not insist on digits.
    field("code").setText(QStringLiteral(" ABCDEFGH "));
    test::pressReturn(field("code"));
    ASSERT_EQ(recorder.verifies.size(), 1u);
    EXPECT_EQ(recorder.verifies[0].token, QStringLiteral("v1"));
    EXPECT_EQ(recorder.verifies[0].code, QStringLiteral("ABCDEFGH"));
    recorder.verifies[0].completion(StoreResult<RegistrationTicket>::success(ticket()));
    test::deliverCompletions();
    EXPECT_EQ(w->stage(), 2);
    // The ticket's UIN is filled in as a suggestion; the next lines replace it, and the
    // replacement is what gets sent.
    EXPECT_EQ(field("uin").text(), QStringLiteral("123456"));
    EXPECT_EQ(w->focusWidget(), &field("password"));

    field("uin").setText(QStringLiteral(" 1234567 "));
    button("primary").click();
    ASSERT_EQ(recorder.finishes.size(), 1u);
    // A reference into the vector, valid only while no further finish is recorded.
    const auto& finish = recorder.finishes[0];
    // The first request got the trimmed e-mail, but the finish callback gets e-mail, password and
    // UIN exactly as typed. Trimming them, where wanted, is up to whoever handles the callback.
    EXPECT_EQ(finish.email, QStringLiteral("  ann@example.org \n"));
    EXPECT_EQ(finish.password, QStringLiteral(" 0123456789 "));
    EXPECT_EQ(finish.uin, QStringLiteral(" 1234567 "));
    EXPECT_EQ(finish.token, QStringLiteral("registration-token"));

    finish.completion(StoreResult<void>::success());
    test::deliverCompletions();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->stage(), 0);
    // Success closes the window and puts the form back to stage 0, so it also returns to the lower
    // height.
    EXPECT_EQ(w->size(), QSize(390, 242));
    for (const char* name : {"email", "code", "uin", "password", "confirm"})
        EXPECT_EQ(field(name).text(), QString()) << name;
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(AccountAccessTest, RefusesBadInputWithItsTextAndABeepAndSendsNothing)
{
    // Two rows turn on Unicode. Five times "e" plus U+0301 is ten code units but five characters
    // to the user, so it is refused as too short. "café au lait" with a composed and with a
    // decomposed é differs in code units, yet the two count as equal and are accepted. The rows
    // for differing case and for "short" each break one rule only: the first is long enough, the
    // second matches its confirmation.
    const struct {
        const char* name;
        Mode mode;
        int stage;
        const char* fieldName;
        QString text;
        // Typed only in reset mode; the registration rows leave it empty.
        QString confirmation;
        const char* buttonName;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"empty e-mail", Mode::registration, 0, "email", QString(), {}, "primary", "Enter the login e-mail."},
        {"e-mail of spaces", Mode::passwordReset, 0, "email", QStringLiteral(" \t\n "), {}, "primary",
         "Enter the login e-mail."},
        {"seven-character code", Mode::registration, 1, "code", QStringLiteral("1234567"), {}, "primary",
         "Enter the eight-digit code."},
        {"nine-character code", Mode::registration, 1, "code", QStringLiteral("123456789"), {}, "primary",
         "Enter the eight-digit code."},
        {"eight letters between spaces", Mode::registration, 1, "code", QStringLiteral("  abcdefgh "), {},
         "primary", nullptr},
        {"nine-character password", Mode::registration, 2, "password", QStringLiteral("123456789"), {}, "primary",
         "Password must contain at least ten characters."},
        {"ten-character password", Mode::registration, 2, "password", QStringLiteral("1234567890"), {}, "primary",
         nullptr},
        {"ten characters counted as the user sees them", Mode::registration, 2, "password",
         QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301"), {}, "primary",
         "Password must contain at least ten characters."},
        {"short new password", Mode::passwordReset, 1, "password", QStringLiteral("short"), QStringLiteral("short"),
         "finishButton", "Password must contain at least ten characters."},
        {"confirmation differing in case", Mode::passwordReset, 1, "password", QStringLiteral("Correct horse"),
         QStringLiteral("correct horse"), "finishButton", "Passwords do not match."},
        {"canonically equivalent confirmation", Mode::passwordReset, 1, "password",
         QString::fromUtf8("caf\u00e9 au lait"), QString::fromUtf8("cafe\u0301 au lait"), "finishButton", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        const auto window = open(c.mode);
        if (c.mode == Mode::registration)
            reachRegistrationStage(c.stage);
        else if (c.stage == 1)
            reachResetStage1();
        // Reaching the stage has already recorded requests of its own, so the checks below compare
        // against the count from here.
        const std::size_t before = recorder.total();
        const int beepsBefore = beeps.count();

        // Replaces whatever the reach helper typed into this field, while the other fields keep
        // their accepted values.
        field(c.fieldName).setText(c.text);
        if (c.mode == Mode::passwordReset)
            field("confirm").setText(c.confirmation);
        button(c.buttonName).click();

        if (c.refusal) {
            EXPECT_EQ(status(), QLatin1String(c.refusal));
            EXPECT_EQ(test::textColour(label("status")), ClassicTheme::errorTextColor().resolved());
            EXPECT_EQ(beeps.count(), beepsBefore + 1);
            EXPECT_EQ(recorder.total(), before);
            EXPECT_FALSE(busy());
        } else {
            EXPECT_EQ(beeps.count(), beepsBefore);
            EXPECT_EQ(recorder.total(), before + 1);
            EXPECT_TRUE(busy());
        }
    }
}

TEST_F(AccountAccessTest, AFailedRequestShowsWhyBeepsAndKeepsTheStage)
{
    // A refusal by the service shows the service's own message; any other error shows one fixed
    // text.
    const struct {
        const char* name;
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        {"the service's message", test::serviceRefusal(QStringLiteral("This e-mail is already registered.")),
         QStringLiteral("This e-mail is already registered.")},
        {"any other failure", test::otherFailure(), AccountAccessWindowController::failureText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = open(Mode::registration);
        reachRegistrationStage(1);
        field("code").setText(QStringLiteral("12345678"));
        button("primary").click();
        // The recorder is not emptied between the rows, so back() picks the request this window
        // has just made.
        recorder.verifies.back().completion(StoreResult<RegistrationTicket>::failure(c.error));
        // Read after the completion is called but before it is delivered: the one beep expected
        // comes when deliverCompletions hands the failure to the window.
        const int beepsBefore = beeps.count();
        test::deliverCompletions();

        EXPECT_EQ(status(), c.shown);
        EXPECT_EQ(test::textColour(label("status")), ClassicTheme::errorTextColor().resolved());
        EXPECT_EQ(beeps.count(), beepsBefore + 1);
        EXPECT_EQ(w->stage(), 1);
        EXPECT_FALSE(busy());
        // The typed code is kept, so the user can try again without entering it anew.
        EXPECT_EQ(field("code").text(), QStringLiteral("12345678"));
    }
}

// The fields are disabled while a request runs. Once it has failed, typing goes on in the
// field the user pressed Return in, or after a click on a button in the field the failure
// is most likely about; no button takes the keyboard meanwhile.
TEST_F(AccountAccessTest, AfterAFailedRequestTheKeyboardIsBackInTheFieldItWasIn)
{
    const struct {
        const char* name;
        Mode mode;
        int stage;
        const char* startFrom; // a field to press Return in, or a button to click
        const char* typingGoesTo;
    } cases[] = {
        {"Return in the e-mail field for a code", Mode::registration, 0, "email", "email"},
        {"Return in the password field for a code", Mode::registration, 0, "password", "password"},
        {"a click for a code", Mode::registration, 0, "primary", "email"},
        {"a click to verify the code", Mode::registration, 1, "primary", "code"},
        {"a click to create the account", Mode::registration, 2, "primary", "uin"},
        {"a click for a reset code", Mode::passwordReset, 0, "primary", "email"},
        {"Return in the confirmation to reset", Mode::passwordReset, 1, "confirm", "confirm"},
        {"a click to reset", Mode::passwordReset, 1, "finishButton", "code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = open(c.mode);
        // QApplication::focusWidget and real key events depend on the active window, so the test
        // waits until this one is active.
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(test::processEventsUntil([&] { return w->isActiveWindow(); }));
        // Each row needs input that passes the window's own checks; otherwise no request would go
        // out and there would be nothing to fail.
        if (c.mode == Mode::registration) {
            reachRegistrationStage(c.stage);
            field("code").setText(QStringLiteral("12345678"));
        } else if (c.stage == 1) {
            reachResetStage1();
            field("code").setText(QStringLiteral("12345678"));
            field("password").setText(QStringLiteral("0123456789"));
            field("confirm").setText(QStringLiteral("0123456789"));
        } else {
            field("email").setText(QStringLiteral("ann@example.org"));
        }
        const std::size_t before = recorder.total();
        QWidget& start = control(*w, c.startFrom);
        if (auto* startField = qobject_cast<QLineEdit*>(&start)) {
            startField->setFocus(Qt::TabFocusReason);
            QTest::keyClick(startField, Qt::Key_Return);
        } else {
            // A real mouse click, unlike click(), gives the button the focus if its focus policy
            // allows that, and this is what the test rules out.
            QTest::mouseClick(&start, Qt::LeftButton);
        }
        ASSERT_EQ(recorder.total(), before + 1);
        ASSERT_TRUE(busy());
        // The cast gives null both when nothing has the focus and when something other than a
        // button has it; either is fine while the request runs.
        EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr);

        const std::exception_ptr failure = test::serviceRefusal(QStringLiteral("No."));
        // Fails the request that this row made. A reset row started from anything but the primary
        // button is at stage 1 and so waits in resets; code requests of both modes fall through to
        // starts. Wrapping the name in string_view makes the comparison look at the text rather
        // than at pointers.
        if (c.mode == Mode::registration && c.stage == 1)
            recorder.verifies.back().completion(StoreResult<RegistrationTicket>::failure(failure));
        else if (c.mode == Mode::registration && c.stage == 2)
            recorder.finishes.back().completion(StoreResult<void>::failure(failure));
        else if (c.mode == Mode::passwordReset && c.startFrom != std::string_view("primary"))
            recorder.resets.back().completion(StoreResult<PasswordChangeResult>::failure(failure));
        else
            recorder.starts.back().completion(StoreResult<EmailChallenge>::failure(failure));
        test::deliverCompletions();
        ASSERT_EQ(status(), QStringLiteral("No."));

        QLineEdit& expected = field(c.typingGoesTo);
        EXPECT_EQ(QApplication::focusWidget(), &expected);
        // The x has to land after the existing text. If the focus came back with the text
        // selected, as a line edit does on Tab, the x would replace it and this check would fail.
        const QString typed = expected.text() + QStringLiteral("x");
        // Sent to whatever holds the focus, not to the expected field, so the text changes only if
        // the keyboard really is there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        EXPECT_EQ(expected.text(), typed);
    }
}

TEST_F(AccountAccessTest, AFailedCodeRequestOpensTheResetFieldsButNotTheResetButton)
{
    const auto window = open(Mode::passwordReset);
    field("email").setText(QStringLiteral("ann@example.org"));
    button("primary").click();
    recorder.starts.back().completion(StoreResult<EmailChallenge>::failure(test::otherFailure()));
    test::deliverCompletions();
    // No challenge has arrived, so the stage stays 0. The code and password fields, disabled
    // before the first request, are open now, while the reset button still waits for stage 1.
    EXPECT_EQ(w->stage(), 0);
    for (const char* name : {"email", "code", "password", "confirm", "primary", "closeButton"})
        EXPECT_TRUE(control(*w, name).isEnabled()) << name;
    EXPECT_FALSE(button("finishButton").isEnabled());
}

TEST_F(AccountAccessTest, ASuccessfulResetTellsTheUserAndForgetsThePasswords)
{
    const auto window = open(Mode::passwordReset);
    reachResetStage1();
    // The code reaches the callback without its spaces.
    field("code").setText(QStringLiteral(" 87654321 "));
    field("password").setText(QStringLiteral("new password 1"));
    field("confirm").setText(QStringLiteral("new password 1"));
    // Return in the confirmation does the same as a click on the finish button.
    test::pressReturn(field("confirm"));
    ASSERT_EQ(recorder.resets.size(), 1u);
    EXPECT_EQ(recorder.resets[0].token, QStringLiteral("r1"));
    EXPECT_EQ(recorder.resets[0].code, QStringLiteral("87654321"));
    EXPECT_EQ(recorder.resets[0].password, QStringLiteral("new password 1"));

    recorder.resets[0].completion(StoreResult<PasswordChangeResult>::success({}));
    test::deliverCompletions();
    EXPECT_EQ(status(), QStringLiteral("Password changed. Return to Sign In."));
    EXPECT_EQ(test::textColour(label("status")), ClassicTheme::successTextColor().resolved());
    EXPECT_EQ(field("password").text(), QString());
    EXPECT_EQ(field("confirm").text(), QString());
    // After a successful reset no further code can be requested from this form.
    EXPECT_FALSE(button("primary").isEnabled());

    // The finish button still reacts, but the cleared password has no characters and is refused by
    // the length check, so the second reset is never sent.
    button("finishButton").click();
    EXPECT_EQ(status(), QStringLiteral("Password must contain at least ten characters."));
    EXPECT_EQ(recorder.resets.size(), 1u);
}

TEST_F(AccountAccessTest, ASecondCodeRequestReplacesTheToken)
{
    const auto window = open(Mode::passwordReset);
    reachResetStage1();
    // The primary button stays usable at stage 1 and asks for another code rather than submitting
    // the form.
    button("primary").click();
    recorder.starts.back().completion(StoreResult<EmailChallenge>::success(challenge(QStringLiteral("r2"))));
    test::deliverCompletions();
    field("password").setText(QStringLiteral("0123456789"));
    field("confirm").setText(QStringLiteral("0123456789"));
    // No code was typed, and the request still goes out: in reset mode this button checks the
    // passwords and passes the code on as it is.
    button("finishButton").click();
    ASSERT_EQ(recorder.resets.size(), 1u);
    EXPECT_EQ(recorder.resets[0].token, QStringLiteral("r2"));
}

TEST_F(AccountAccessTest, ClosingResetsTheFormAndDropsTheRequestsOfThatShowing)
{
    for (const Mode mode : {Mode::registration, Mode::passwordReset}) {
        SCOPED_TRACE(mode == Mode::registration ? "registration" : "reset");
        // Emptied for each mode so that starts[0] and starts[1] below mean the first and the
        // second showing.
        recorder = {};
        const auto window = open(mode);
        field("email").setText(QStringLiteral("ann@example.org"));
        field("password").setText(QStringLiteral("0123456789"));
        button("primary").click();
        ASSERT_TRUE(busy());

        button("closeButton").setEnabled(true); // the title bar's close stays available while busy
        w->close();
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(busy());
        EXPECT_EQ(w->stage(), 0);
        for (const char* name : {"email", "code", "uin", "password", "confirm"})
            EXPECT_EQ(field(name).text(), QString()) << name;

        // The code request of the earlier showing answers late; the fresh form ignores it.
        w->showWindow();
        // Stage 0 afterwards proves that the answer was dropped; had it been accepted, the window
        // would have moved to stage 1 with the stale token.
        recorder.starts[0].completion(StoreResult<EmailChallenge>::success(challenge(QStringLiteral("stale"))));
        test::deliverCompletions();
        EXPECT_EQ(w->stage(), 0);
        // Closing also restores the opening status, which is the instruction in reset mode and
        // nothing in registration.
        EXPECT_EQ(status(), mode == Mode::passwordReset ? QStringLiteral("Request a code for your private login e-mail.")
                                                        : QString());

        // A request of this showing still gets through, with its own token.
        field("email").setText(QStringLiteral("ann@example.org"));
        button("primary").click();
        recorder.starts[1].completion(StoreResult<EmailChallenge>::success(challenge(QStringLiteral("fresh"))));
        test::deliverCompletions();
        EXPECT_EQ(w->stage(), 1);
        // The token becomes visible only in the next request, so registration goes one step
        // further to check that it is the fresh one.
        if (mode == Mode::registration) {
            field("code").setText(QStringLiteral("12345678"));
            button("primary").click();
            ASSERT_EQ(recorder.verifies.size(), 1u);
            EXPECT_EQ(recorder.verifies[0].token, QStringLiteral("fresh"));
        }
    }
}

TEST_F(AccountAccessTest, TabWalksTheFormTopToBottom)
{
    const struct {
        Mode mode;
        QStringList order;
    } cases[] = {
        {Mode::registration, {"email", "password", "code", "uin", "primary", "closeButton"}},
        {Mode::passwordReset, {"email", "primary", "code", "password", "confirm", "finishButton", "closeButton"}},
    };
    for (const auto& c : cases) {
        const auto window = open(c.mode);
        QStringList walked;
        QWidget* next = &field("email");
        // The focus chain is a ring, so the walk ends when it is back at the e-mail field. It
        // passes hidden and disabled widgets too, which is why code and uin turn up at stage 0;
        // widgets outside the expected list, such as labels, are skipped.
        do {
            if (c.order.contains(next->objectName()) && !walked.contains(next->objectName()))
                walked.append(next->objectName());
            next = next->nextInFocusChain();
        } while (next != &field("email"));
        EXPECT_EQ(walked, c.order);
    }
}

TEST_F(AccountAccessTest, ReturnActsOnTheMainButtonInRegistration)
{
    const auto window = open(Mode::registration);
    // The password is left empty on purpose: asking for a code does not check it, only creating
    // the account does.
    field("email").setText(QStringLiteral("ann@example.org"));
    test::pressReturn(field("email"));
    EXPECT_EQ(recorder.starts.size(), 1u);
    test::pressReturn(field("email")); // busy: nothing
    EXPECT_EQ(recorder.starts.size(), 1u);
}

TEST(AccountAccessLifetimeTest, ACompletionAfterTheWindowIsGoneDoesNothing)
{
    // Declared outside the block so that it outlives the window, like a service answer that is
    // still on its way.
    StoreCompletion<EmailChallenge> pending;
    {
        AccountAccessWindowController window(Mode::registration);
        window.onStartRegistration = [&](QString, StoreCompletion<EmailChallenge> c) { pending = std::move(c); };
        control<QLineEdit>(window, "email").setText(QStringLiteral("a@b"));
        control<QAbstractButton>(window, "primary").click();
    }
    // Makes sure the click really started a request, since otherwise the call below would test
    // nothing.
    ASSERT_TRUE(pending);
    pending(StoreResult<EmailChallenge>::success(challenge(QStringLiteral("late"))));
    // Results are delivered later than the call that reports them, so the loop has to run here for
    // a use of the destroyed window to show up within this test.
    test::deliverCompletions();
}

} // namespace
} // namespace zav
