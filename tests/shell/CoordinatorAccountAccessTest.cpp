#include "app/windows/signin/AccountAccessWindowController.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "infrastructure/auth/AuthRecords.h"
#include "tests/shell/CoordinatorFixture.h"
#include "tests/shell/WindowTestSupport.h"
#include "tests/support/MessengerServiceDouble.h"
#include "zav/protocol/v1/envelope.pb.h"

#include "app/windows/preferences/PreferencesWindowController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>

namespace zav {
namespace {

using test::activate;
using test::control;
using test::ScriptedResponse;

constexpr quint64 doraUIN = 100004;
const QString doraEmail = QStringLiteral("dora@example.test");
const QString doraPassword = QStringLiteral("dora-password");
const QString doraToken = QStringLiteral("dora-session-token");
const QString aliceEmail = QStringLiteral("alice@example.test");

const QByteArray registrationStartPath = test::MessengerServiceDouble::registrationStartPath;
const QByteArray registrationVerifyPath = test::MessengerServiceDouble::registrationVerifyPath;
const QByteArray registerPath = test::MessengerServiceDouble::registerPath;
const QByteArray resetStartPath = "/v3/auth/password-reset/start";
const QByteArray resetCompletePath = "/v3/auth/password-reset/complete";

QLineEdit& field(QWidget& window, const char* name)
{
    return control<QLineEdit>(window, name);
}

void click(QWidget& window, const char* name)
{
    control<QAbstractButton>(window, name).click();
}

QString status(QWidget& window)
{
    return control<QLabel>(window, "status").text();
}

// The coordinator in real-service mode on the service double: the sign-in window's buttons
// open the account access windows, and what the user types there goes through the store to
// the account service.
class CoordinatorAccountAccessTest : public AppCoordinatorTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "a new account's session token needs the Secret Service of a D-Bus session";
        QProcessEnvironment environment;
        environment.insert("ZAV2_LOOPBACK_BOOTSTRAP", service.baseURL().toString());
        coordinator = make({"murvale", "--real-service"}, environment);
        ASSERT_NE(coordinator->login(), nullptr);
    }

    void TearDown() override
    {
        // A signed-in store's session ends from the event loop once the store is gone: let
        // it run while the double still answers, so nothing is left suspended at exit.
        coordinator.reset();
        for (int pass = 0; pass < 2; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QJsonObject lastBody(const QByteArray& path) { return service.http().requestsFor(path).last().jsonBody(); }

    test::MessengerServiceDouble service;
    std::unique_ptr<AppCoordinator> coordinator;
};

TEST_F(CoordinatorAccountAccessTest, CreatingAnAccountFromTheSignInWindowEndsSignedInToIt)
{
    service.addAccount(doraEmail, doraPassword, doraUIN, QStringLiteral("Dora"), doraToken);
    service.answerRegistrationAs(doraEmail);

    click(*coordinator->login(), "createAccountButton");
    AccountAccessWindowController* window = coordinator->registration();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    field(*window, "email").setText(doraEmail);
    field(*window, "password").setText(doraPassword);
    click(*window, "primary");
    ASSERT_TRUE(test::processEventsUntil([&] { return window->stage() == 1; }));
    EXPECT_EQ(lastBody(registrationStartPath).value("email").toString(), doraEmail);

    field(*window, "code").setText(QStringLiteral("12345678"));
    click(*window, "primary");
    ASSERT_TRUE(test::processEventsUntil([&] { return window->stage() == 2; }));
    EXPECT_EQ(lastBody(registrationVerifyPath).value("verification_token").toString(), QStringLiteral("verify-token"));
    EXPECT_EQ(field(*window, "uin").text(), QString::number(doraUIN));

    click(*window, "primary");
    // The new account is signed in and connected; the rendering drops the sign-in and
    // registration windows and shows its contact list.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return coordinator->state().activeUIN == doraUIN && coordinator->renderedOwner() == doraUIN;
    }));
    EXPECT_EQ(lastBody(registerPath).value("registration_token").toString(), QStringLiteral("registration-token"));
    EXPECT_EQ(coordinator->registration(), nullptr);
    EXPECT_EQ(coordinator->login(), nullptr);
    EXPECT_TRUE(coordinator->contacts().window()->isVisible());
    EXPECT_TRUE(test::processEventsUntil(
        [&] { return !service.session().envelopes(protocol::v1::Envelope::kClientHello).isEmpty(); }));
}

TEST_F(CoordinatorAccountAccessTest, AResetPasswordShowsTheServicesAnswersAndLeavesTheUserSignedOut)
{
    service.http().respond(resetStartPath,
                           ScriptedResponse::json(202, EmailChallenge{QStringLiteral("reset-1"),
                                                                      QStringLiteral("reset-token"),
                                                                      QStringLiteral("2099-01-01T00:10:00Z")}
                                                           .toJson()));
    service.http().respondOnce(resetCompletePath, ScriptedResponse::errorFlat(400, QStringLiteral("invalid_code"),
                                                                              QStringLiteral("Wrong code.")));
    service.http().respond(resetCompletePath,
                           ScriptedResponse::json(200, PasswordChangeResult{QStringLiteral("password_reset"),
                                                                            QStringLiteral("reset-2"), 3}
                                                           .toJson()));

    click(*coordinator->login(), "forgotPasswordButton");
    AccountAccessWindowController* window = coordinator->passwordReset();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    field(*window, "email").setText(aliceEmail);
    click(*window, "primary");
    ASSERT_TRUE(test::processEventsUntil([&] { return window->stage() == 1; }));
    EXPECT_EQ(lastBody(resetStartPath).value("email").toString(), aliceEmail);

    const auto completeWith = [&](const QString& code) {
        field(*window, "code").setText(code);
        field(*window, "password").setText(QStringLiteral("new password 1"));
        field(*window, "confirm").setText(QStringLiteral("new password 1"));
        click(*window, "finishButton");
    };
    // The service's refusal is shown as it said it; the user may try again.
    completeWith(QStringLiteral("00000000"));
    ASSERT_TRUE(test::processEventsUntil([&] { return status(*window) == QStringLiteral("Wrong code."); }));
    EXPECT_EQ(window->stage(), 1);

    completeWith(QStringLiteral("87654321"));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return status(*window) == QStringLiteral("Password changed. Return to Sign In."); }));
    const QJsonObject body = lastBody(resetCompletePath);
    EXPECT_EQ(body.value("reset_token").toString(), QStringLiteral("reset-token"));
    EXPECT_EQ(body.value("code").toString(), QStringLiteral("87654321"));
    EXPECT_EQ(body.value("new_password").toString(), QStringLiteral("new password 1"));

    // Nobody is signed in by a reset: the sign-in window stays for the new password.
    EXPECT_FALSE(coordinator->state().activeUIN.has_value());
    ASSERT_NE(coordinator->login(), nullptr);
    EXPECT_TRUE(coordinator->login()->isVisible());
}

// Where typing goes: the window that has the keyboard is active and its field has it.
void expectTypingGoesTo(QLineEdit& expected)
{
    EXPECT_EQ(QApplication::activeWindow(), expected.window());
    ASSERT_EQ(QApplication::focusWidget(), &expected);
    const QString typed = expected.text() + QStringLiteral("x");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_EQ(expected.text(), typed);
}

// A failed sign-in renders the signed-out state again, once the attempt has ended. The
// sign-in window stays where the user moved it and typing goes on in the field it was in,
// so a password typed again does not land in the e-mail field in clear text.
TEST_F(CoordinatorAccountAccessTest, AfterAFailedSignInTheSignInWindowKeepsItsPlaceAndTheKeyboardItsField)
{
    const struct {
        const char* name;
        const char* startFrom; // a field to press Return in, or the Login button to click
        const char* typingGoesTo;
    } cases[] = {
        {"Return in the password field", "passwordField", "passwordField"},
        {"Return in the e-mail field", "identifierField", "identifierField"},
        {"a click on Login", "signInButton", "passwordField"},
    };
    LoginWindowController& window = *coordinator->login();
    activate(window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.move(window.pos() + QPoint(40, 30));
        const QPoint moved = window.pos();
        field(window, "identifierField").setText(aliceEmail);
        field(window, "passwordField").setText(QStringLiteral("wrong password"));
        const qsizetype attemptsBefore = service.http().requestsFor(test::MessengerServiceDouble::loginPath).size();
        QWidget& start = control(window, c.startFrom);
        if (auto* startField = qobject_cast<QLineEdit*>(&start)) {
            startField->setFocus(Qt::TabFocusReason);
            QTest::keyClick(startField, Qt::Key_Return);
        } else {
            QTest::mouseClick(&start, Qt::LeftButton);
        }
        ASSERT_TRUE(test::processEventsUntil([&] {
            return !control<QLabel>(window, "messageLabel").text().isEmpty() && coordinator->rendersUpToDate();
        }));
        EXPECT_EQ(service.http().requestsFor(test::MessengerServiceDouble::loginPath).size(), attemptsBefore + 1);
        EXPECT_FALSE(coordinator->state().activeUIN.has_value());
        ASSERT_EQ(coordinator->login(), &window);

        EXPECT_EQ(window.pos(), moved);
        expectTypingGoesTo(field(window, c.typingGoesTo));
    }
}

// While a sign-in attempt runs the user turns to New Murvale Account or Reset Password. The
// failed attempt's rendering leaves the sign-in window where it is, behind, and typing goes
// on in the field of the window the user is in; after that window's own failed request the
// keyboard is back in that field too.
TEST_F(CoordinatorAccountAccessTest, AFailedSignInLeavesTheKeyboardInTheAccountWindowTheUserTurnedTo)
{
    service.http().respond(registrationStartPath,
                           ScriptedResponse::errorFlat(409, QStringLiteral("email_taken"),
                                                       QStringLiteral("This e-mail is already registered.")));
    service.http().respond(resetStartPath, ScriptedResponse::errorFlat(400, QStringLiteral("rate_limited"),
                                                                       QStringLiteral("Try again later.")));
    const struct {
        const char* name;
        const char* opener;
        AccountAccessWindowController* (AppCoordinator::*window)() const;
        const char* typingIn;
        QString refusal;
    } cases[] = {
        {"New Murvale Account", "createAccountButton", &AppCoordinator::registration, "password",
         QStringLiteral("This e-mail is already registered.")},
        {"Reset Password", "forgotPasswordButton", &AppCoordinator::passwordReset, "email",
         QStringLiteral("Try again later.")},
    };
    LoginWindowController& login = *coordinator->login();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        activate(login);
        field(login, "identifierField").setText(aliceEmail);
        field(login, "passwordField").setText(QStringLiteral("wrong password"));
        click(login, "signInButton");
        click(login, c.opener);
        AccountAccessWindowController& window = *(coordinator.get()->*c.window)();
        activate(window);
        field(window, "email").setText(aliceEmail);
        field(window, "password").setText(QStringLiteral("0123456789"));
        field(window, c.typingIn).setFocus(Qt::MouseFocusReason);

        ASSERT_TRUE(test::processEventsUntil([&] {
            return !control<QLabel>(login, "messageLabel").text().isEmpty() && coordinator->rendersUpToDate();
        }));
        QApplication::processEvents();
        expectTypingGoesTo(field(window, c.typingIn));

        QTest::keyClick(&field(window, c.typingIn), Qt::Key_Return);
        ASSERT_TRUE(test::processEventsUntil([&] { return status(window) == c.refusal; }));
        expectTypingGoesTo(field(window, c.typingIn));
        window.close();
    }
}

// A sign-in window that is not on screen (closed while the attempt ran) is shown anew by the
// rendering that follows the failure: centred, and ready for the e-mail.
TEST_F(CoordinatorAccountAccessTest, ASignInWindowClosedDuringTheAttemptComesBackCentredAndReadyForTheEmail)
{
    LoginWindowController& window = *coordinator->login();
    activate(window);
    window.move(window.pos() + QPoint(40, 30));
    field(window, "identifierField").setText(aliceEmail);
    field(window, "passwordField").setText(QStringLiteral("wrong password"));
    click(window, "signInButton");
    window.close();

    ASSERT_TRUE(test::processEventsUntil([&] {
        return !control<QLabel>(window, "messageLabel").text().isEmpty() && coordinator->rendersUpToDate();
    }));
    ASSERT_EQ(coordinator->login(), &window);
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 1);
    expectTypingGoesTo(field(window, "identifierField"));
}

// The Account page has its row in the preferences, so a signed-in user can reach the
// account's deletion: the dialogs lead to the deleted account and the sign-in window.
TEST_F(CoordinatorAccountAccessTest, TheAccountPageOfThePreferencesLeadsToTheAccountsDeletion)
{
    const QByteArray deletePath = "/v2/account/delete";
    service.addAccount(doraEmail, doraPassword, doraUIN, QStringLiteral("Dora"), doraToken);
    service.http().respond(deletePath, ScriptedResponse::json(200, AccountDeletionResult{
                                                                       ApplicationStore::accountDeletedStatus,
                                                                       QStringLiteral("delete-1"), 2}
                                                                       .toJson()));
    field(*coordinator->login(), "identifierField").setText(doraEmail);
    field(*coordinator->login(), "passwordField").setText(doraPassword);
    click(*coordinator->login(), "signInButton");
    ASSERT_TRUE(test::processEventsUntil([&] { return coordinator->renderedOwner() == doraUIN; }));

    // The contact list's Menu button opens the preferences.
    const std::unique_ptr<QMenu> menu = coordinator->contacts().makeMainMenu();
    for (QAction* item : menu->actions()) {
        if (item->text() == QStringLiteral("Preferences…"))
            item->trigger();
    }
    PreferencesWindowController& window = coordinator->preferencesWindow();
    ASSERT_TRUE(window.isVisible());
    auto& categories = control<QListWidget>(window, "categoryList");
    const QList<QListWidgetItem*> accountRow = categories.findItems(QStringLiteral("Account"), Qt::MatchExactly);
    ASSERT_EQ(accountRow.size(), 1);
    QTest::mouseClick(categories.viewport(), Qt::LeftButton, {}, categories.visualItemRect(accountRow[0]).center());
    ASSERT_EQ(window.selectedPage(), PreferencesPage::account);

    test::ScriptedAlertPresenter alerts;
    alerts.answer(alertFirstButtonReturn); // "Continue"
    alerts.answerWith([](const AlertRequest& request) {
        request.accessoryView->findChild<QLineEdit*>("deletionPassword")->setText(doraPassword);
        request.accessoryView->findChild<QLineEdit*>("deletionConfirmation")->setText(QStringLiteral("DELETE"));
        return alertFirstButtonReturn; // "Delete Account"
    });
    alerts.answer(alertFirstButtonReturn); // "OK"
    click(window, "deleteAccountButton");
    // The sign-out that follows the deletion, and the sign-in window it shows, may come on a
    // later turn than the last alert: wait for them rather than for the alert.
    const auto signedOutToTheSignInWindow = [&] {
        return alerts.recorded().size() == 3 && !coordinator->state().activeUIN.has_value() &&
               coordinator->login() != nullptr && coordinator->login()->isVisible();
    };
    EXPECT_TRUE(test::processEventsUntil(signedOutToTheSignInWindow));

    QStringList titles;
    for (const auto& shown : alerts.recorded())
        titles.append(shown.request.messageText);
    EXPECT_EQ(titles, (QStringList{"Permanently Delete Account?", "Confirm Permanent Deletion", "Account Deleted"}));
    EXPECT_EQ(lastBody(deletePath).value("current_password").toString(), doraPassword);
    EXPECT_FALSE(coordinator->state().activeUIN.has_value());
    ASSERT_NE(coordinator->login(), nullptr);
    EXPECT_TRUE(coordinator->login()->isVisible());
}

} // namespace
} // namespace zav
