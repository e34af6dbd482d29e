/*
 * Drives the store's account operations, from creating an account to resetting or changing a
 * password, and checks each outcome at the completion, in the store's state and in what reached
 * the service double. The first test runs on a mock store, where these operations are refused; the
 * others use the fixture, which points a store at the double. A test scripts the double's answer
 * before it starts the operation, then waits on a probe for the completion. The session generation
 * and the observer log show whether an operation touched the store beyond answering its caller.
 */
#include "tests/store/RealServiceStoreTest.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Await.h"
#include "tests/support/StoreTestAccess.h"

#include "infrastructure/accounts/AccountRegistry.h"
#include "infrastructure/auth/AuthErrors.h"

#include <gtest/gtest.h>

#include <functional>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;
using test::ScriptedResponse;

// The account is a number in the store but a decimal string in the JSON bodies, so tests convert
// it with QString::number wherever it goes to or comes from the service.
constexpr quint64 doraUIN = 100004;
const QString doraEmail = QStringLiteral("dora@example.test");
const QString doraPassword = QStringLiteral("dora-password");
const QString doraToken = QStringLiteral("dora-session-token");

// The double publishes the three registration paths. The reset and change paths are spelled out
// here, and a test that expects a request on one of them scripts the answer itself.
const QByteArray registrationStartPath = test::MessengerServiceDouble::registrationStartPath;
const QByteArray registrationVerifyPath = test::MessengerServiceDouble::registrationVerifyPath;
const QByteArray registerPath = test::MessengerServiceDouble::registerPath;
const QByteArray resetStartPath = "/v3/auth/password-reset/start";
const QByteArray resetCompletePath = "/v3/auth/password-reset/complete";
const QByteArray changePasswordPath = "/v2/auth/change-password";

// The UIN is a string parameter so that a test can hand in one that does not parse, such as
// "10000x". Left out, it is "100004", the account the fixture adds to the double under the same
// token.
AuthSession doraSession(const QString& uin = QString::number(doraUIN))
{
    return AuthSession{QStringLiteral("register-1"), uin, QStringLiteral("Dora"), doraToken,
                       QStringLiteral("2099-01-01T00:00:00Z")};
}

// Sets just the fields the tests look at; the rest keep their defaults. The current flag decides
// which entry survives a password change, and the id tells the tests which one that was.
SessionInfo session(const QString& id, bool current)
{
    SessionInfo info;
    info.id = id;
    info.clientName = QStringLiteral("Murvale for macOS");
    info.current = current;
    return info;
}

// The store on the service double, which knows Dora's account once it is created.
class StoreAccountServiceTest : public test::RealServiceStoreTest {
protected:
    // Both accounts are in place before a test creates its store. Dora's entry carries the same
    // UIN and token as doraSession, so the account a registration returns and the one the double
    // knows agree.
    StoreAccountServiceTest()
    {
        service.addAccount(doraEmail, doraPassword, doraUIN, QStringLiteral("Dora"), doraToken);
        service.addAccount(test::bobEmail, test::bobPassword, test::bobUIN, QStringLiteral("Bob"), test::bobToken);
    }

    // For tests that start signed out. The log observes the store, so the store has to exist
    // first. A second call within a test starts over with a fresh store and an empty log, which
    // the loop over unusable accounts relies on.
    void makeStore()
    {
        store = test::realStore(service.baseURL(), services());
        log = std::make_unique<test::ObserverLog>(*store);
    }

    // Reads through a keychain store of its own, so the answer shows what was really written and
    // not what the application store holds in memory. An account without a saved token gives
    // nullopt.
    std::optional<QString> keychainToken(quint64 uin)
    {
        KeychainSessionStore keychain(keychainService);
        return test::await(keychain.token(uin));
    }

    // QList::last needs a non-empty list, so call this only once a request has reached the path,
    // which a succeeded completion shows.
    QJsonObject lastBody(const QByteArray& path) { return service.http().requestsFor(path).last().jsonBody(); }
};

// Two refusals are told apart. Operations that work without a session, such as registration and
// reset, report that the real service is disabled; those that act for a signed-in account report
// that there is no authenticated session, even though the mock sign-in succeeded.
TEST(StoreAccountServiceModes, WithoutTheRealServiceEveryOperationIsRefusedAtOnce)
{
    const auto store = test::mockStore();
    const test::CompletionProbe<void> signedIn;
    // Mock mode accepts empty credentials. Signing in first gives the store an active account,
    // which the last check expects to find unchanged.
    store->signIn(QString(), QString(), signedIn.completion());
    ASSERT_TRUE(signedIn.wait().succeeded());

    struct Case {
        const char* name;
        std::function<std::exception_ptr(ApplicationStore&)> run; // the error, once answered at once
        ClientModeError expected;
    };
    // Turns an operation into a function that returns its error. The completion writes to locals
    // by reference, which holds only because it must run before the operation returns. The error
    // starts as an exception holding the int 0, so an operation that never answers cannot match an
    // expected ClientModeError. The completion takes its result as auto because the operations
    // deliver different result types.
    const auto atOnce = [](auto start) {
        return [start](ApplicationStore& store) -> std::exception_ptr {
            std::exception_ptr error = std::make_exception_ptr(0);
            bool answered = false;
            start(store, [&](const auto& result) {
                answered = true;
                error = result.error();
            });
            EXPECT_TRUE(answered) << "the completion must run before the operation returns";
            return error;
        };
    };
    // One text serves for every argument. It is no UIN, yet finishing a registration still has to
    // report the disabled service, so the mode is checked before the arguments are complained
    // about.
    const QString text = QStringLiteral("x");
    const Case cases[] = {
        {"registration start",
         atOnce([&](ApplicationStore& s, auto done) { s.startRegistration(text, done); }),
         ClientModeError::realServiceDisabled()},
        {"registration verify",
         atOnce([&](ApplicationStore& s, auto done) { s.verifyRegistration(text, text, done); }),
         ClientModeError::realServiceDisabled()},
        {"registration finish",
         atOnce([&](ApplicationStore& s, auto done) { s.finishRegistration(text, text, text, text, done); }),
         ClientModeError::realServiceDisabled()},
        {"password reset start",
         atOnce([&](ApplicationStore& s, auto done) { s.startPasswordReset(text, done); }),
         ClientModeError::realServiceDisabled()},
        {"password reset completion",
         atOnce([&](ApplicationStore& s, auto done) { s.completePasswordReset(text, text, text, done); }),
         ClientModeError::realServiceDisabled()},
        {"password change",
         atOnce([&](ApplicationStore& s, auto done) { s.changePassword(text, text, done); }),
         ClientModeError::authenticatedSessionUnavailable()},
        {"account deletion", atOnce([&](ApplicationStore& s, auto done) { s.deleteAccount(text, done); }),
         ClientModeError::authenticatedSessionUnavailable()},
        {"abuse report",
         atOnce([&](ApplicationStore& s, auto done) {
             s.submitSafetyReport(test::bobUIN, std::nullopt, AbuseReportReason::spam, text, done);
         }),
         ClientModeError::authenticatedSessionUnavailable()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, because one of them moves it. If it is 5 before the
        // registration finish, it is 6 afterwards, and the next case has to compare with 6.
        const quint64 generation = store->sessionGeneration();
        EXPECT_EQ(exceptionAs<ClientModeError>(c.run(*store)), c.expected);
        // Only finishing a registration takes the session lifecycle over, refused or not, and
        // it moves the generation exactly once.
        const bool finishes = std::string_view(c.name) == "registration finish";
        EXPECT_EQ(store->sessionGeneration(), generation + (finishes ? 1 : 0));
    }
    // Even the refused finish, which moved the generation, has not signed the mock account out.
    EXPECT_EQ(store->state().activeUIN, ApplicationStore::mockAccountUIN);
}

// Walks through the three registration steps in the order the service needs them: the token of the
// first step goes into the second, and the ticket of the second into the last. Each step's request
// body is checked as well as its result, so a value lost on the way shows up where it was lost.
TEST_F(StoreAccountServiceTest, CreatingAnAccountEndsWithTheNewAccountConnectedAndSaved)
{
    makeStore();
    // From here on the double answers the registration steps for Dora, with the fixed tokens
    // "verify-token" and "registration-token" that the checks below look for.
    service.answerRegistrationAs(doraEmail);

    const test::CompletionProbe<EmailChallenge> started;
    store->startRegistration(doraEmail, started.completion());
    ASSERT_TRUE(started.wait().succeeded());
    // The first value() opens the optional in the probe, the second the StoreResult inside it.
    EXPECT_EQ(started.result->value().value().verificationToken, QStringLiteral("verify-token"));
    EXPECT_EQ(lastBody(registrationStartPath).value("email").toString(), doraEmail);

    const test::CompletionProbe<RegistrationTicket> verified;
    store->verifyRegistration(QStringLiteral("verify-token"), QStringLiteral("123456"), verified.completion());
    ASSERT_TRUE(verified.wait().succeeded());
    const RegistrationTicket ticket = verified.result->value().value();
    EXPECT_EQ(lastBody(registrationVerifyPath).value("code").toString(), QStringLiteral("123456"));
    EXPECT_EQ(lastBody(registrationVerifyPath).value("verification_token").toString(), QStringLiteral("verify-token"));
    EXPECT_EQ(log->count(), 0) << "the first two steps leave the state alone";

    // Taken after the two steps that leave the state alone, so the difference of 2 checked below
    // belongs to the finish and the connection that follows it.
    const quint64 generation = store->sessionGeneration();
    const test::CompletionProbe<void> finished;
    store->finishRegistration(doraEmail, doraPassword, ticket.suggestedUIN, ticket.registrationToken,
                              finished.completion());
    ASSERT_TRUE(finished.wait().succeeded());
    const QJsonObject body = lastBody(registerPath);
    EXPECT_EQ(body.value("uin").toString(), QString::number(doraUIN));
    EXPECT_EQ(body.value("registration_token").toString(), QStringLiteral("registration-token"));
    EXPECT_EQ(body.value("password").toString(), doraPassword);

    // A succeeded completion is not taken as proof of a connection, so the state has to reach
    // online as well before the account is checked.
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    EXPECT_EQ(store->state().activeUIN, doraUIN);
    EXPECT_EQ(store->state().displayName, QStringLiteral("Dora"));
    // Once by the finish itself, once more by connecting the new account.
    EXPECT_EQ(store->sessionGeneration(), generation + 2);
    // The account is saved in two places: its token in the keychain, and its UIN as the active one
    // in the registry. The registry is loaded through a new object, so the check reads what was
    // saved.
    EXPECT_EQ(keychainToken(doraUIN), doraToken);
    const AccountRegistryState saved = test::await(AccountRegistry().load());
    EXPECT_EQ(saved.activeUIN, doraUIN);
}

// The later operation wins. The sign-in starts from inside the answer to the register request, so
// the creation is certain to be under way when Alice's sign-in takes over, without any timing in
// the test.
TEST_F(StoreAccountServiceTest, ASignInWhileTheAccountIsBeingCreatedCancelsTheCreation)
{
    makeStore();
    const test::CompletionProbe<void> signedIn;
    // The sign-in starts while the service is still working on the new account.
    service.http().respondWith(registerPath, [&](const test::RecordedRequest&) {
        store->signIn(test::aliceEmail, test::alicePassword, signedIn.completion());
        return ScriptedResponse::json(201, doraSession().toJson());
    });

    const test::CompletionProbe<void> finished;
    store->finishRegistration(doraEmail, doraPassword, QString::number(doraUIN), QStringLiteral("token"),
                              finished.completion());
    // The service did answer 201, but the store drops that answer, and the caller learns of it as
    // a cancellation and not as a service error.
    EXPECT_TRUE(finished.wait().errorAs<async::CancelledError>().has_value());
    ASSERT_TRUE(signedIn.wait().succeeded());
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    EXPECT_EQ(store->state().activeUIN, test::aliceUIN);
    EXPECT_EQ(keychainToken(doraUIN), std::nullopt) << "the new account is neither connected nor saved";
}

// Covers the two ways to end up without a usable account: the service refuses, or it answers 201
// with a session the client cannot use. Either way no account becomes active and the observers
// hear nothing.
TEST_F(StoreAccountServiceTest, AnAccountTheServiceDoesNotCreateUsablyIsNotSignedIn)
{
    struct Case {
        const char* name;
        ScriptedResponse answer;
        // Returns void because the ASSERT macros work only in functions that do. A failed ASSERT
        // leaves just this check, and the loop goes on with the checks that follow.
        std::function<void(const StoreResult<void>&)> expect;
    };
    const Case cases[] = {
        {"refused", ScriptedResponse::errorNested(409, QStringLiteral("uin_taken"), QStringLiteral("Taken.")),
         [](const StoreResult<void>& result) {
             const std::optional<AuthAPIError> error = result.errorAs<AuthAPIError>();
             ASSERT_TRUE(error);
             EXPECT_EQ(error->statusCode(), 409);
             EXPECT_EQ(error->code(), QStringLiteral("uin_taken"));
             EXPECT_EQ(error->message(), QStringLiteral("Taken."));
         }},
        {"a UIN that is no number", ScriptedResponse::json(201, doraSession(QStringLiteral("10000x")).toJson()),
         [](const StoreResult<void>& result) {
             // "10000x" does not parse as a number, so the client itself rejects the session. The
             // error is therefore an AuthClientError and not the AuthAPIError of a service
             // refusal.
             EXPECT_EQ(result.errorAs<AuthClientError>(), AuthClientError::invalidAccount());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeStore();
        service.http().respondOnce(registerPath, c.answer);
        const test::CompletionProbe<void> finished;
        store->finishRegistration(doraEmail, doraPassword, QString::number(doraUIN), QStringLiteral("token"),
                                  finished.completion());
        c.expect(finished.wait());
        EXPECT_FALSE(store->state().activeUIN);
        EXPECT_EQ(log->count(), 0);
    }
}

// No account is signed in here, so the reset has to work without a session. The unchanged
// generation and the empty log at the end cover the successful reset and the refused one alike.
TEST_F(StoreAccountServiceTest, APasswordResetGoesThroughTheServiceAndLeavesTheStoreAlone)
{
    makeStore();
    // A standing answer. The respondOnce further down goes ahead of the standing answer on its
    // path for a single request, which is how the second completion gets refused.
    service.http().respond(resetStartPath,
                           ScriptedResponse::json(202, EmailChallenge{QStringLiteral("reset-1"),
                                                                      QStringLiteral("reset-token"),
                                                                      QStringLiteral("2099-01-01T00:10:00Z")}
                                                           .toJson()));
    service.http().respond(resetCompletePath,
                           ScriptedResponse::json(200, PasswordChangeResult{QStringLiteral("password_reset"),
                                                                            QStringLiteral("reset-2"), 3}
                                                           .toJson()));
    const quint64 generation = store->sessionGeneration();

    const test::CompletionProbe<EmailChallenge> started;
    store->startPasswordReset(test::aliceEmail, started.completion());
    ASSERT_TRUE(started.wait().succeeded());
    EXPECT_EQ(lastBody(resetStartPath).value("email").toString(), test::aliceEmail);

    const test::CompletionProbe<PasswordChangeResult> completed;
    // The challenge's verificationToken goes out as reset_token in the request, a different name
    // from the verification_token used in registration.
    store->completePasswordReset(started.result->value().value().verificationToken, QStringLiteral("654321"),
                                 QStringLiteral("new-password"), completed.completion());
    ASSERT_TRUE(completed.wait().succeeded());
    EXPECT_EQ(completed.result->value().value().revokedSessions, 3);
    const QJsonObject body = lastBody(resetCompletePath);
    EXPECT_EQ(body.value("reset_token").toString(), QStringLiteral("reset-token"));
    EXPECT_EQ(body.value("code").toString(), QStringLiteral("654321"));
    EXPECT_EQ(body.value("new_password").toString(), QStringLiteral("new-password"));

    // A refusal reaches the caller as the service said it.
    service.http().respondOnce(resetCompletePath, ScriptedResponse::errorFlat(400, QStringLiteral("invalid_code"),
                                                                              QStringLiteral("Wrong code.")));
    const test::CompletionProbe<PasswordChangeResult> refused;
    store->completePasswordReset(QStringLiteral("reset-token"), QStringLiteral("000000"),
                                 QStringLiteral("new-password"), refused.completion());
    const std::optional<AuthAPIError> error = refused.wait().errorAs<AuthAPIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("invalid_code"));

    EXPECT_EQ(store->sessionGeneration(), generation);
    EXPECT_EQ(log->count(), 0);
}

// The answer carries only the number of revoked sessions, not the ones that remain. The store has
// to prune its own list by the current flag: of laptop, here and phone only "here" stays, which
// fits the 2 revoked.
TEST_F(StoreAccountServiceTest, ChangingThePasswordKeepsOnlyTheCurrentSession)
{
    signIn();
    // The current session sits in the middle, so a store that simply kept the first or the last
    // entry would fail.
    StoreTestAccess::apply(*store, ApplicationAction::replaceSessions({session(QStringLiteral("laptop"), false),
                                                                       session(QStringLiteral("here"), true),
                                                                       session(QStringLiteral("phone"), false)}));
    service.http().respond(changePasswordPath,
                           ScriptedResponse::json(200, PasswordChangeResult{QStringLiteral("password_changed"),
                                                                            QStringLiteral("change-1"), 2}
                                                           .toJson()));
    // Signing in and replacing the sessions may have notified the observers already. Clearing here
    // makes the count of 1 below belong to the password change alone.
    log->clear();
    std::optional<qsizetype> notificationsAtCompletion;
    const test::CompletionProbe<PasswordChangeResult> probe;
    // Wraps the probe's completion to note the log's count at the moment the caller is told. The
    // final count could not show whether the observers were notified before or after that.
    store->changePassword(QStringLiteral("old-password"), QStringLiteral("new-password"),
                          [&, done = probe.completion()](StoreResult<PasswordChangeResult> result) {
                              notificationsAtCompletion = log->count();
                              done(std::move(result));
                          });
    ASSERT_TRUE(probe.wait().succeeded());
    EXPECT_EQ(probe.result->value().value().revokedSessions, 2);
    ASSERT_EQ(store->state().sessions.size(), 1);
    EXPECT_EQ(store->state().sessions.front().id, QStringLiteral("here"));
    EXPECT_EQ(log->count(), 1);
    EXPECT_EQ(notificationsAtCompletion, 1) << "the observers hear of it before the caller";

    // The session token belongs in the Authorization header alone, so the raw body is searched for
    // it too. The two passwords travel in the body.
    const test::RecordedRequest request = service.http().requestsFor(changePasswordPath).last();
    EXPECT_EQ(request.header("Authorization"), "Bearer " + test::aliceToken.toUtf8());
    EXPECT_FALSE(request.body.contains(test::aliceToken.toUtf8()));
    EXPECT_EQ(request.jsonBody().value("current_password").toString(), QStringLiteral("old-password"));
    EXPECT_EQ(request.jsonBody().value("new_password").toString(), QStringLiteral("new-password"));
}

// The counterpart to the successful change: on a 403 the "phone" session, which a success would
// have removed, must still be there. The whole list is compared, so a change of order or of a
// field would fail as well.
TEST_F(StoreAccountServiceTest, ARefusedPasswordChangeLeavesTheSessionsAsTheyWere)
{
    signIn();
    const QList<SessionInfo> sessions{session(QStringLiteral("here"), true), session(QStringLiteral("phone"), false)};
    StoreTestAccess::apply(*store, ApplicationAction::replaceSessions(sessions));
    service.http().respondOnce(changePasswordPath, ScriptedResponse::errorNested(403, QStringLiteral("wrong_password"),
                                                                                 QStringLiteral("Wrong password.")));
    log->clear();
    const test::CompletionProbe<PasswordChangeResult> probe;
    store->changePassword(QStringLiteral("bad"), QStringLiteral("new-password"), probe.completion());
    const std::optional<AuthAPIError> error = probe.wait().errorAs<AuthAPIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("wrong_password"));
    EXPECT_EQ(store->state().sessions, sessions);
    EXPECT_EQ(log->count(), 0);
}

// The answer belongs to Alice's session but arrives in Bob's. The caller still gets a success,
// since the service did change the password, but the pruning that goes with it must not touch the
// list that is now shown.
TEST_F(StoreAccountServiceTest, APasswordChangeAnsweredAfterAnotherAccountConnectedLeavesItsSessions)
{
    signIn();
    // The service answers Alice's change only once Bob is connected and has his session list.
    service.http().respondWith(changePasswordPath, [&](const test::RecordedRequest&) {
        const test::CompletionProbe<void> switched;
        store->signIn(test::bobEmail, test::bobPassword, switched.completion());
        EXPECT_TRUE(switched.wait().succeeded());
        EXPECT_TRUE(waitForConnection(ConnectionState::Case::online));
        // Bob's list needs an entry that is not current, or wrong pruning would go unseen: it
        // would leave 1 session where 2 are expected.
        StoreTestAccess::apply(*store, ApplicationAction::replaceSessions({session(QStringLiteral("bob-here"), true),
                                                                           session(QStringLiteral("bob-phone"), false)}));
        return ScriptedResponse::json(200, PasswordChangeResult{QStringLiteral("password_changed"),
                                                                QStringLiteral("change-1"), 1}
                                               .toJson());
    });

    const test::CompletionProbe<PasswordChangeResult> probe;
    store->changePassword(test::alicePassword, QStringLiteral("new-password"), probe.completion());
    ASSERT_TRUE(probe.wait().succeeded());
    EXPECT_EQ(store->state().activeUIN, test::bobUIN);
    EXPECT_EQ(store->state().sessions.size(), 2);
}

// Signing out takes away the session the change needs, so the store refuses it by itself and the
// service never sees a request.
TEST_F(StoreAccountServiceTest, APasswordChangeAfterSignOutIsRefused)
{
    signIn();
    store->signOut();
    const test::CompletionProbe<PasswordChangeResult> probe;
    store->changePassword(test::alicePassword, QStringLiteral("new-password"), probe.completion());
    // Asks done() where other tests call wait(), because the refusal has to be there as soon as
    // the call returns.
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(probe.result->value().errorAs<ClientModeError>(), ClientModeError::authenticatedSessionUnavailable());
    EXPECT_TRUE(service.http().requestsFor(changePasswordPath).isEmpty());
}

} // namespace
} // namespace zav
