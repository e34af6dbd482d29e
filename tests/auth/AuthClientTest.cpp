/*
 * Runs an AuthClient against a loopback HTTP service and checks both directions: what each
 * operation sends and how the answer is judged. A test scripts a response for a path, awaits the
 * call through outcomeOf(), and then inspects the value or error and the requests the service
 * recorded. Errors come in three kinds that the tests keep apart: AuthAPIError for a refusal by
 * the service, AuthClientError for a request or answer the client itself rejects, and
 * NetworkExchangeError for an exchange that failed. The order of the checks matters too, with size
 * before the cache header and the header before the status.
 */
#include "infrastructure/auth/AuthClient.h"
#include "tests/support/Await.h"
#include "tests/support/LoopbackServiceDouble.h"
#include "tests/support/RefusingPort.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace zav {
namespace {

using test::outcomeOf;
using test::LoopbackServiceDouble;
using test::RecordedRequest;
using test::ScriptedResponse;
using ClientCase = AuthClientError::Case;

// Distinctive texts, so that a search of an error message for them cannot match by accident. Use
// these two in new tests wherever a secret is passed, or expectNoSecretIn() has nothing to find.
const QString password = QStringLiteral("correct horse battery staple");
const QString token = QStringLiteral("tok-3b1f2c9e-secret");

// A complete, valid session answer. Tests change a single key of it, so a rejection can be put
// down to that key. The UIN is text in this protocol, not a number.
QJsonObject sessionDocument(const QString& uin = QStringLiteral("100000"))
{
    return {{"request_id", "req-1"},
            {"uin", uin},
            {"display_name", "Ada"},
            {"session_token", token},
            {"expires_at", "2030-01-01T00:00:00Z"}};
}

// Every error this client throws, checked once for secrets in its diagnostic text.
template <typename T>
void expectNoSecretIn(const test::Outcome<T>& outcome)
{
    // A successful call has no diagnostic text to search.
    if (!outcome.error)
        return;
    // An exception_ptr cannot be read directly; throwing it again gives access to what().
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_FALSE(text.contains(password)) << error.what();
        EXPECT_FALSE(text.contains(token)) << error.what();
    }
}

// Gives nullopt for success as well as for an error of another type, so a comparison with nullopt
// says only that the client itself had no objection. Tests that need success also check the value.
template <typename T>
std::optional<ClientCase> clientErrorOf(const test::Outcome<T>& outcome)
{
    expectNoSecretIn(outcome);
    const auto error = outcome.template errorAs<AuthClientError>();
    return error ? std::optional(error->kind()) : std::nullopt;
}

// The counterpart for refusals by the service. It searches the message for secrets first, so that
// check runs even if the error turns out to be of another type.
template <typename T>
std::optional<AuthAPIError> apiErrorOf(const test::Outcome<T>& outcome)
{
    expectNoSecretIn(outcome);
    return outcome.template errorAs<AuthAPIError>();
}

// The headers shared by all operations. Authorization is left to the callers, because some
// operations must send it and others must not.
void expectCommonHeaders(const RecordedRequest& request)
{
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // Exactly the client's own cache directive: the HTTP stack must not add its own.
    EXPECT_EQ(request.headerValues("Cache-Control"), QList<QByteArray>{"no-store"});
    EXPECT_FALSE(request.hasHeader("Pragma"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
}

class AuthClientTest : public testing::Test {
protected:
    // Makes a fresh client for each call, so nothing can carry over between calls unless a test
    // keeps one client on purpose. The first timeout bounds the silence between data, the second
    // the whole exchange.
    AuthClient client(AuthClientTimeouts timeouts = {}) { return AuthClient(service.endpoints(), timeouts); }

    // Scripts the answer before the call and uses it up with that call, so a loop can judge many
    // answers one after another. Login serves as the example for rules that do not depend on the
    // operation.
    test::Outcome<AuthSession> loginAnswered(ScriptedResponse response)
    {
        service.respondOnce("/v2/auth/login", std::move(response));
        return outcomeOf(client().login("ada@example.com", password));
    }

    // Googletest builds a new fixture for each test, so the recorded requests and the connection
    // count start from zero.
    LoopbackServiceDouble service;
};

// --- Operations: what each sends and what it accepts. ---

TEST_F(AuthClientTest, LoginSendsCredentialsWithoutBearerAndReturnsTheSession)
{
    const auto outcome = loginAnswered(ScriptedResponse::json(200, sessionDocument()));
    ASSERT_TRUE(outcome.value) << (outcome.error ? "threw" : "");
    // The expected value goes through the same parser as the answer, so a parser fault would not
    // show here; the check of the numeric UIN below is independent of it.
    EXPECT_EQ(*outcome.value, AuthSession::fromJson(json::ObjectReader(sessionDocument())));
    EXPECT_EQ(outcome.value->numericUIN(), 100000u);

    ASSERT_EQ(service.requests().size(), 1);
    const RecordedRequest& request = service.requests().first();
    EXPECT_EQ(request.path, "/v2/auth/login");
    expectCommonHeaders(request);
    // Login is what yields a token, so there is none to send yet.
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(request.jsonBody(),
              (QJsonObject{{"protocol_version", 2}, {"email", "ada@example.com"}, {"password", password}}));
}

// Walks the three steps in order, where each one uses a token from the step before: "vt" from
// start goes into verify, and "rt" from verify goes into register. Each step accepts its own
// status: 202, 200 and 201.
TEST_F(AuthClientTest, RegistrationFlowOperations)
{
    service.respondOnce("/v3/auth/registration/start",
                        ScriptedResponse::json(202, QJsonObject{{"request_id", "r1"},
                                                                {"verification_token", "vt"},
                                                                {"expires_at", "soon"}}));
    const auto challenge = outcomeOf(client().startRegistration(" Ada@Example.com "));
    ASSERT_TRUE(challenge.value);
    EXPECT_EQ(*challenge.value, (EmailChallenge{"r1", "vt", "soon"}));

    service.respondOnce("/v3/auth/registration/verify",
                        ScriptedResponse::json(200, QJsonObject{{"request_id", "r2"},
                                                                {"suggested_uin", "123456"},
                                                                {"registration_token", "rt"},
                                                                {"expires_at", "later"},
                                                                {"unknown_key", 5}}));
    // The code is text, so the leading zeros of "0042" have to reach the service. The answer above
    // also has a key the client does not know, which must not disturb it.
    const auto ticket = outcomeOf(client().verifyRegistration("vt", "0042"));
    ASSERT_TRUE(ticket.value);
    EXPECT_EQ(*ticket.value, (RegistrationTicket{"r2", "123456", "rt", "later"}));

    service.respondOnce("/v3/auth/register", ScriptedResponse::json(201, sessionDocument("123456")));
    const auto session = outcomeOf(client().register_("ada@example.com", password, "123456", "rt"));
    ASSERT_TRUE(session.value);
    EXPECT_EQ(session.value->numericUIN(), 123456u);

    const auto& requests = service.requests();
    ASSERT_EQ(requests.size(), 3);
    // Arguments travel as given: nothing is trimmed or lower-cased.
    EXPECT_EQ(requests[0].jsonBody(), (QJsonObject{{"protocol_version", 3}, {"email", " Ada@Example.com "}}));
    EXPECT_EQ(requests[1].jsonBody(),
              (QJsonObject{{"protocol_version", 3}, {"verification_token", "vt"}, {"code", "0042"}}));
    EXPECT_EQ(requests[2].jsonBody(), (QJsonObject{{"protocol_version", 3},
                                                   {"email", "ada@example.com"},
                                                   {"password", password},
                                                   {"uin", "123456"},
                                                   {"registration_token", "rt"}}));
    for (const auto& request : requests) {
        expectCommonHeaders(request);
        EXPECT_FALSE(request.hasHeader("Authorization")) << request.path.constData();
    }
}

// The token from the first answer is sent back under another key: it arrives as verification_token
// and leaves as reset_token.
TEST_F(AuthClientTest, PasswordResetOperations)
{
    service.respondOnce("/v3/auth/password-reset/start",
                        ScriptedResponse::json(202, QJsonObject{{"request_id", "r1"},
                                                                {"verification_token", "reset-1"},
                                                                {"expires_at", "soon"}}));
    const auto challenge = outcomeOf(client().startPasswordReset("ada@example.com"));
    ASSERT_TRUE(challenge.value);
    EXPECT_EQ(challenge.value->verificationToken, "reset-1");

    service.respondOnce("/v3/auth/password-reset/complete",
                        ScriptedResponse::json(200, QJsonObject{{"revoked_sessions", 3}}));
    const auto result = outcomeOf(client().completePasswordReset("reset-1", "123456", password));
    ASSERT_TRUE(result.value);
    // The answer held only the number of revoked sessions. The status and request ID are optional
    // in this result and stay empty, whereas the change of password below fills them.
    EXPECT_EQ(*result.value, (PasswordChangeResult{std::nullopt, std::nullopt, 3}));

    const auto& requests = service.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].jsonBody(), (QJsonObject{{"protocol_version", 3}, {"email", "ada@example.com"}}));
    EXPECT_EQ(requests[1].jsonBody(), (QJsonObject{{"protocol_version", 3},
                                                   {"reset_token", "reset-1"},
                                                   {"code", "123456"},
                                                   {"new_password", password}}));
    for (const auto& request : requests)
        EXPECT_FALSE(request.hasHeader("Authorization"));
}

TEST_F(AuthClientTest, ChangePasswordSendsTheTokenOnlyAsBearer)
{
    service.respondOnce("/v2/auth/change-password",
                        ScriptedResponse::json(200, QJsonObject{{"status", "password_changed"},
                                                                {"request_id", "r9"},
                                                                {"revoked_sessions", 2}}));
    const auto result = outcomeOf(client().changePassword(token, "old pw", password));
    ASSERT_TRUE(result.value);
    EXPECT_EQ(*result.value, (PasswordChangeResult{QString("password_changed"), QString("r9"), 2}));

    ASSERT_EQ(service.requests().size(), 1);
    const RecordedRequest& request = service.requests().first();
    expectCommonHeaders(request);
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(request.jsonBody(),
              (QJsonObject{{"protocol_version", 2}, {"current_password", "old pw"}, {"new_password", password}}));
    // The header is the one place for the token. A copy in the body would pass the header check
    // above, so the raw bytes are searched as well.
    EXPECT_FALSE(request.body.contains(token.toUtf8()));
}

// The caller passes just the token and the password; the word of confirmation is added by the
// client and is part of the protocol.
TEST_F(AuthClientTest, DeleteAccountAlwaysConfirmsWithDelete)
{
    service.respondOnce("/v2/account/delete",
                        ScriptedResponse::json(200, QJsonObject{{"status", "account_deleted"},
                                                                {"request_id", "r3"},
                                                                {"revoked_sessions", 4}}));
    const auto result = outcomeOf(client().deleteAccount(token, password));
    ASSERT_TRUE(result.value);
    EXPECT_EQ(*result.value, (AccountDeletionResult{"account_deleted", "r3", 4}));

    const RecordedRequest& request = service.requests().first();
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(request.jsonBody(),
              (QJsonObject{{"protocol_version", 2}, {"current_password", password}, {"confirmation", "DELETE"}}));
}

TEST_F(AuthClientTest, ReportAbuseAcceptsOkAndCreated)
{
    const QJsonObject answer{{"request_id", "r4"}, {"report_id", "rep-1"}, {"status", "received"}, {"created", true}};
    // Both statuses come with the same body and have to give the same result.
    for (int status : {200, 201}) {
        service.respondOnce("/v2/safety/reports", ScriptedResponse::json(status, answer));
        const auto result = outcomeOf(client().reportAbuse(token, "c0ffee00-0000-4000-8000-000000000001", 150000000,
                                                       std::nullopt, AbuseReportReason::sexualContent, "spam links"));
        ASSERT_TRUE(result.value) << status;
        EXPECT_EQ(*result.value, (AbuseReportResult{"r4", "rep-1", "received", true}));
    }
    const RecordedRequest& request = service.requests().first();
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
    // The arguments change form on the way: the number 150000000 becomes text, the enumerator
    // becomes "sexual_content", and a missing message ID is sent as an empty string rather than
    // left out.
    EXPECT_EQ(request.jsonBody(), (QJsonObject{{"protocol_version", 2},
                                               {"client_report_id", "c0ffee00-0000-4000-8000-000000000001"},
                                               {"reported_uin", "150000000"},
                                               {"message_id", ""},
                                               {"reason", "sexual_content"},
                                               {"comment", "spam links"}}));

    // The same call with a message ID, to show that the empty string above stands for a missing ID
    // and is not a fixed value.
    service.respondOnce("/v2/safety/reports", ScriptedResponse::json(200, answer));
    ASSERT_TRUE(outcomeOf(client().reportAbuse(token, "id", 100000, QString("msg-7"), AbuseReportReason::other, ""))
                    .value);
    EXPECT_EQ(service.requests().last().jsonBody().value("message_id"), "msg-7");
    EXPECT_EQ(service.requests().last().jsonBody().value("reported_uin"), "100000");
}

TEST_F(AuthClientTest, AnEmptyBearerTokenStillSendsTheHeader)
{
    service.respondOnce("/v2/auth/change-password", ScriptedResponse::json(200, QJsonObject{{"revoked_sessions", 0}}));
    ASSERT_TRUE(outcomeOf(client().changePassword("", "a", "b")).value);
    const RecordedRequest& request = service.requests().first();
    ASSERT_TRUE(request.hasHeader("Authorization"));
    // With an empty token the value is "Bearer" and a blank. Trimming keeps the test independent
    // of whether that blank at the end survives the transfer.
    EXPECT_EQ(request.header("Authorization").trimmed(), "Bearer");
}

TEST_F(AuthClientTest, OnlyTheOperationsStatusesAreAccepted)
{
    // Any other status, 2xx included, is a service error carrying that status.
    struct Case {
        const char* path;
        int status;
        // The operations return different types. Reducing each outcome to a bool lets them share
        // one table.
        std::function<test::Outcome<bool>(AuthClient&)> call;
    };
    // Keeps the error as it is and turns any value into true, because the test asks only how the
    // call failed.
    const auto ok = [](auto task) -> test::Outcome<bool> {
        auto outcome = outcomeOf(std::move(task));
        return {outcome.value ? std::optional(true) : std::nullopt, outcome.error};
    };
    // The statuses are successful ones that the operation does not use: register expects 201 and
    // gets 200, login expects 200 and gets 201.
    const Case cases[] = {
        {"/v3/auth/register", 200, [&](AuthClient& c) { return ok(c.register_("e", password, "100000", "t")); }},
        {"/v3/auth/registration/start", 200, [&](AuthClient& c) { return ok(c.startRegistration("e")); }},
        {"/v3/auth/password-reset/start", 200, [&](AuthClient& c) { return ok(c.startPasswordReset("e")); }},
        {"/v2/auth/login", 201, [&](AuthClient& c) { return ok(c.login("e", password)); }},
        {"/v2/safety/reports", 202,
         [&](AuthClient& c) {
             return ok(c.reportAbuse(token, "id", 100000, std::nullopt, AbuseReportReason::spam, ""));
         }},
        {"/v2/account/delete", 204, [&](AuthClient& c) { return ok(c.deleteAccount(token, password)); }},
        {"/v3/auth/registration/verify", 201, [&](AuthClient& c) { return ok(c.verifyRegistration("v", "1")); }},
        {"/v3/auth/password-reset/complete", 202,
         [&](AuthClient& c) { return ok(c.completePasswordReset("r", "1", password)); }},
        {"/v2/auth/change-password", 201, [&](AuthClient& c) { return ok(c.changePassword(token, "a", "b")); }},
    };
    for (const Case& c : cases) {
        // For login and register the body is a perfectly valid session, so only the status can be
        // the reason for the refusal.
        service.respondOnce(c.path, ScriptedResponse::json(c.status, sessionDocument()));
        // Needs a name, since the functions in the table take a non-const reference, which cannot
        // bind to the temporary that client() returns.
        AuthClient authClient = client();
        const auto outcome = c.call(authClient);
        const auto error = apiErrorOf(outcome);
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->statusCode(), c.status) << c.path;
    }
}

// --- Judging the answer. ---

TEST_F(AuthClientTest, ServiceErrorDocuments)
{
    // Stands in whenever the error document cannot be used, together with a code made from the
    // status, such as "http_409".
    const QString fallback = QStringLiteral("Authentication request failed.");
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        AuthAPIError expected;
    };
    // An "error" key that is present and not null decides alone, even if it is broken and the top
    // level would do. A document is taken whole or not at all: one wrong entry in
    // supported_versions, as in [2,"3"], also discards a readable code and message. Missing or
    // null versions give an empty list.
    const Case cases[] = {
        {"nested", 409, R"({"error":{"code":"x","message":"y"}})", AuthAPIError(409, "x", "y", {}, {})},
        {"flat", 409, R"({"code":"x","message":"y"})", AuthAPIError(409, "x", "y", {}, {})},
        {"nested without message", 409, R"({"error":{"code":"x"}})",
         AuthAPIError(409, "http_409", fallback, {}, {})},
        {"broken nested beats usable top level", 409, R"({"error":{"code":"x"},"code":"a","message":"b"})",
         AuthAPIError(409, "http_409", fallback, {}, {})},
        {"error not an object", 400, R"({"error":"nope","code":"a","message":"b"})",
         AuthAPIError(400, "http_400", fallback, {}, {})},
        {"null error falls back to top level", 400, R"({"error":null,"code":"a","message":"b"})",
         AuthAPIError(400, "a", "b", {}, {})},
        {"versions", 426, R"({"error":{"code":"upgrade","message":"Update","supported_versions":[2,3]}})",
         AuthAPIError(426, "upgrade", "Update", {}, {2, 3})},
        {"flat versions", 426, R"({"code":"upgrade","message":"Update","supported_versions":[3]})",
         AuthAPIError(426, "upgrade", "Update", {}, {3})},
        {"null versions", 426, R"({"code":"u","message":"m","supported_versions":null})",
         AuthAPIError(426, "u", "m", {}, {})},
        {"versions not all integers", 426, R"({"code":"u","message":"m","supported_versions":[2,"3"]})",
         AuthAPIError(426, "http_426", fallback, {}, {})},
        {"fractional version", 426, R"({"code":"u","message":"m","supported_versions":[2.5]})",
         AuthAPIError(426, "http_426", fallback, {}, {})},
        {"versions not an array", 426, R"({"code":"u","message":"m","supported_versions":2})",
         AuthAPIError(426, "http_426", fallback, {}, {})},
        // Statuses Qt itself treats specially still carry their document.
        {"unauthorized", 401, R"({"error":{"code":"bad_credentials","message":"Wrong password."}})",
         AuthAPIError(401, "bad_credentials", "Wrong password.", {}, {})},
        {"proxy auth status", 407, R"({"code":"p","message":"q"})", AuthAPIError(407, "p", "q", {}, {})},
        {"rate limited", 429, R"({"code":"slow_down","message":"Later."})",
         AuthAPIError(429, "slow_down", "Later.", {}, {})},
        {"message not text", 401, R"({"code":"u","message":7})", AuthAPIError(401, "http_401", fallback, {}, {})},
        {"not JSON", 500, "<html>oops</html>", AuthAPIError(500, "http_500", fallback, {}, {})},
        {"empty", 503, "", AuthAPIError(503, "http_503", fallback, {}, {})},
        {"array", 403, "[]", AuthAPIError(403, "http_403", fallback, {}, {})},
        {"extra keys ignored", 404, R"({"code":"gone","message":"No.","trace":[1]})",
         AuthAPIError(404, "gone", "No.", {}, {})},
    };
    for (const Case& c : cases) {
        // The bodies are given as raw bytes, which is what allows the cases that are not JSON,
        // including an empty one.
        const auto outcome = loginAnswered(ScriptedResponse::json(c.status, c.body));
        const auto error = apiErrorOf(outcome);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name << ": " << error->code().toStdString() << " / "
                                      << error->message().toStdString();
    }
}

TEST_F(AuthClientTest, RetryAfterIsReadAsWholeSeconds)
{
    // The largest 64-bit value, 9223372036854775807, is accepted and the next number is not. An
    // HTTP date is a legal form of this header, but here it counts as no value.
    const struct {
        QByteArray header;
        std::optional<qint64> expected;
    } cases[] = {
        {"120", 120},
        {"+7", 7},
        {"-5", -5},
        {"0", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"1.5", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"12 0", std::nullopt},
        {"abc", std::nullopt},
    };
    // An unreadable header must not spoil the error itself: the code and message still arrive, and
    // only the waiting time is missing.
    for (const auto& c : cases) {
        const auto error =
            apiErrorOf(loginAnswered(ScriptedResponse::errorFlat(503, "busy", "Later.")
                                         .withHeader("Retry-After", c.header)));
        ASSERT_TRUE(error) << c.header.constData();
        EXPECT_EQ(error->retryAfterSeconds(), c.expected) << c.header.constData();
    }
    // A missing header gives the same empty value as an unreadable one, so a caller cannot tell
    // the two apart.
    const auto without = apiErrorOf(loginAnswered(ScriptedResponse::errorFlat(503, "busy", "Later.")));
    ASSERT_TRUE(without);
    EXPECT_EQ(without->retryAfterSeconds(), std::nullopt);
}

// Calls the parser directly, since blanks around a header value are not part of it in HTTP and
// cases such as "120 " might never reach the parser through an exchange.
TEST(RetryAfterTest, ParsesOnlyASignedDecimalInteger)
{
    // Both ends of the 64-bit range are accepted and the numbers just outside are refused instead
    // of being clamped or wrapped. Leading zeros do not change the base: "007" is 7.
    const struct {
        const char* text;
        std::optional<qint64> expected;
    } cases[] = {
        {"120", 120},
        {"+7", 7},
        {"-5", -5},
        {"007", 7},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775809", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"120 ", std::nullopt},
        {" 120", std::nullopt},
        {"+-1", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"０", std::nullopt}, // a full-width digit is not ASCII
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRetryAfter(QByteArray(c.text)), c.expected) << '"' << c.text << '"';
}

TEST_F(AuthClientTest, CacheControlMustSayNoStore)
{
    // Upper and lower case are treated alike and other directives may stand beside no-store, but a
    // missing header or a different directive fails.
    const struct {
        std::optional<QByteArray> value;
        bool passes;
    } cases[] = {
        {std::nullopt, false},    {QByteArray("no-cache"), false}, {QByteArray("nostore"), false},
        {QByteArray("no-store"), true}, {QByteArray("private, NO-STORE"), true}, {QByteArray("No-Store"), true},
        {QByteArray("no-store-x"), true},
    };
    for (const auto& c : cases) {
        // An error answer is held to the same rule. With status 400 and no header the result is
        // missingNoStore, not the service's refusal, so the header is judged before the status.
        for (int status : {200, 400}) {
            ScriptedResponse response =
                ScriptedResponse::json(status, sessionDocument()).withoutHeader("Cache-Control");
            if (c.value)
                response.withHeader("Cache-Control", *c.value);
            const auto outcome = loginAnswered(response);
            const std::string label = c.value ? c.value->toStdString() : "(none)";
            if (c.passes) {
                EXPECT_EQ(clientErrorOf(outcome), std::nullopt) << label << ' ' << status;
                // A passing header lets the judgement go on, and then the status decides: 200
                // gives a session, and 400 gives an AuthAPIError without a value.
                EXPECT_EQ(outcome.value.has_value(), status == 200) << label << ' ' << status;
            } else {
                EXPECT_EQ(clientErrorOf(outcome), ClientCase::missingNoStore) << label << ' ' << status;
            }
        }
    }
}

TEST_F(AuthClientTest, NoStoreInAnyOfSeveralCacheControlHeadersPasses)
{
    // The two headers differ in spelling and the first lacks the directive, so a client that reads
    // one of them or compares names by case would fail.
    const auto outcome = loginAnswered(ScriptedResponse::json(200, sessionDocument())
                                           .withoutHeader("Cache-Control")
                                           .withHeader("Cache-Control", "private")
                                           .withHeader("cache-control", "no-store"));
    EXPECT_TRUE(outcome.value);
}

TEST_F(AuthClientTest, RedirectsAreJudgedNotFollowed)
{
    // The target would answer with a valid session, so a client that followed the redirect would
    // report success instead of failing quietly.
    service.respond("/v2/auth/elsewhere", ScriptedResponse::json(200, sessionDocument()));
    const QByteArray target = service.baseURL().toString().toUtf8() + "/v2/auth/elsewhere";
    for (int status : {301, 302, 303, 307, 308}) {
        // Without a usable document the redirect becomes an error named after its status, for
        // example "http_301".
        const auto withStore = apiErrorOf(
            loginAnswered(ScriptedResponse::redirect(status, target).withHeader("Cache-Control", "no-store")));
        ASSERT_TRUE(withStore) << status;
        EXPECT_EQ(withStore->statusCode(), status);
        EXPECT_EQ(withStore->code(), "http_" + QString::number(status));

        // The plain redirect has no Cache-Control header, and the rule for that header comes first
        // here too.
        EXPECT_EQ(clientErrorOf(loginAnswered(ScriptedResponse::redirect(status, target))), ClientCase::missingNoStore)
            << status;

        // A redirect that carries an error document is judged with it.
        const auto documented =
            apiErrorOf(loginAnswered(ScriptedResponse::errorNested(status, "moved", "Moved.")
                                         .withHeader("Location", target)));
        ASSERT_TRUE(documented) << status;
        EXPECT_EQ(*documented, AuthAPIError(status, "moved", "Moved.", {}, {}));
    }
    // Checks the service's side: over all five statuses no request arrived at the target.
    EXPECT_TRUE(service.requestsFor("/v2/auth/elsewhere").isEmpty());
}

TEST_F(AuthClientTest, ResponseBodyLimit)
{
    // A valid document padded with JSON whitespace to an exact size.
    const auto padded = [](qsizetype size) {
        // JSON allows blanks after the document, so padding changes the size and nothing else. The
        // size asked for must not be below that of the compact document.
        QByteArray body = QJsonDocument(sessionDocument()).toJson(QJsonDocument::Compact);
        body.append(QByteArray(size - body.size(), ' '));
        return body;
    };
    // The limit is inclusive: 65536 bytes pass, and one more is refused.
    const auto atLimit = loginAnswered(ScriptedResponse::json(200, padded(65536)));
    EXPECT_TRUE(atLimit.value);

    EXPECT_EQ(clientErrorOf(loginAnswered(ScriptedResponse::json(200, padded(65537)))), ClientCase::responseTooLarge);
    // Size is judged before the cache header and the status.
    EXPECT_EQ(clientErrorOf(loginAnswered(ScriptedResponse::json(500, padded(65537)).withoutHeader("Cache-Control"))),
              ClientCase::responseTooLarge);
    // Without a declared length the body is still measured.
    ScriptedResponse unframed = ScriptedResponse::json(200, padded(70000));
    // With no Content-Length the end of the body is marked by closing the connection, so the
    // client cannot refuse by the header and has to count.
    unframed.addContentLength = false;
    unframed.withHeader("Connection", "close");
    EXPECT_EQ(clientErrorOf(loginAnswered(unframed)), ClientCase::responseTooLarge);
}

TEST_F(AuthClientTest, AnEndlessBodyIsCutOffAtTheLimit)
{
    // The body is sent in blocks of 16 KiB, so the limit of 65536 bytes is passed with the fifth
    // block.
    service.respondOnce("/v2/auth/login", ScriptedResponse::endlessBody(200, QByteArray(16 * 1024, ' '), 2));
    // Generous timeouts, so that the limit and not the clock ends the exchange; a timeout would
    // surface as a NetworkExchangeError.
    const auto outcome =
        outcomeOf(client({std::chrono::milliseconds(5000), std::chrono::milliseconds(20000)}).login("a", password));
    EXPECT_EQ(clientErrorOf(outcome), ClientCase::responseTooLarge);
    // The client stopped reading soon after the limit instead of waiting for the end.
    EXPECT_LT(service.streamedBodyBytes(), 4 * 1024 * 1024);
}

TEST_F(AuthClientTest, AcceptedAnswersThatDoNotDecode)
{
    // The status is 200 and the cache header is in place, so the body is the only fault. Types are
    // strict: the UIN 100000 is in range but fails as a number, and null does not pass for text.
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"empty", ""},
        {"html", "<html><body>hi</body></html>"},
        {"array", "[]"},
        {"truncated", R"({"request_id":"r")"},
        {"uin as number", R"({"request_id":"r","uin":100000,"display_name":"A","session_token":"t","expires_at":"e"})"},
        {"missing token", R"({"request_id":"r","uin":"100000","display_name":"A","expires_at":"e"})"},
        {"null display name",
         R"({"request_id":"r","uin":"100000","display_name":null,"session_token":"t","expires_at":"e"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clientErrorOf(loginAnswered(ScriptedResponse::json(200, c.body))), ClientCase::malformedResponse)
            << c.name;
}

// One wrong record per operation: the number 1 for a bool, a missing count, a count of 1.5 and a
// missing status. None of them may be converted or replaced by a default.
TEST_F(AuthClientTest, RecordTypesAreBinding)
{
    service.respondOnce("/v2/safety/reports",
                        ScriptedResponse::json(201, QJsonObject{{"request_id", "r"},
                                                                {"report_id", "p"},
                                                                {"status", "s"},
                                                                {"created", 1}}));
    EXPECT_EQ(clientErrorOf(outcomeOf(client().reportAbuse(token, "id", 100000, {}, AbuseReportReason::spam, ""))),
              ClientCase::malformedResponse);

    service.respondOnce("/v3/auth/password-reset/complete",
                        ScriptedResponse::json(200, QJsonObject{{"status", "ok"}}));
    EXPECT_EQ(clientErrorOf(outcomeOf(client().completePasswordReset("t", "c", "p"))), ClientCase::malformedResponse);

    service.respondOnce("/v2/auth/change-password",
                        ScriptedResponse::json(200, QJsonObject{{"revoked_sessions", 1.5}}));
    EXPECT_EQ(clientErrorOf(outcomeOf(client().changePassword(token, "a", "b"))), ClientCase::malformedResponse);

    service.respondOnce("/v2/account/delete",
                        ScriptedResponse::json(200, QJsonObject{{"request_id", "r"}, {"revoked_sessions", 1}}));
    EXPECT_EQ(clientErrorOf(outcomeOf(client().deleteAccount(token, password))), ClientCase::malformedResponse);

    // Null in an optional key counts like a missing one, and the number 2.0 is whole and reads as
    // 2.
    service.respondOnce("/v2/auth/change-password",
                        ScriptedResponse::json(200, QJsonObject{{"status", QJsonValue()},
                                                                {"request_id", QJsonValue()},
                                                                {"revoked_sessions", 2.0}}));
    const auto nulls = outcomeOf(client().changePassword(token, "a", "b"));
    ASSERT_TRUE(nulls.value);
    EXPECT_EQ(*nulls.value, (PasswordChangeResult{std::nullopt, std::nullopt, 2}));
}

TEST_F(AuthClientTest, ReturnedSessionsAreValidated)
{
    // Values from 100000 to 150000000 are valid, both ends included, and a plus sign or leading
    // zeros are accepted. Blanks, a minus sign even before 0, exponents and digits outside ASCII
    // are not. 18446744073709551616 is 2 to the power of 64, one more than a quint64 can hold.
    const struct {
        const char* uin;
        bool valid;
    } uins[] = {
        {"100000", true},     {"150000000", true},  {"+100000", true},      {"0100000", true},
        {"99999", false},     {"150000001", false}, {"12a4", false},        {" 100000", false},
        {"100000 ", false},   {"", false},          {"-100000", false},     {"-0", false},
        {"+", false},         {"1e5", false},       {"18446744073709551616", false},
        {"１０００００", false},
    };
    for (const auto& c : uins) {
        // All these answers have the right types, so they decode; the refusal is therefore
        // invalidAccount and not malformedResponse.
        const auto outcome = loginAnswered(ScriptedResponse::json(200, sessionDocument(QString::fromUtf8(c.uin))));
        if (c.valid)
            EXPECT_TRUE(outcome.value) << c.uin;
        else
            EXPECT_EQ(clientErrorOf(outcome), ClientCase::invalidAccount) << c.uin;
    }

    // The token and the expiry must not be empty, because a session cannot be used without them.
    // The display name and the request ID may be.
    QJsonObject emptyToken = sessionDocument();
    emptyToken["session_token"] = "";
    EXPECT_EQ(clientErrorOf(loginAnswered(ScriptedResponse::json(200, emptyToken))), ClientCase::invalidAccount);
    QJsonObject emptyExpiry = sessionDocument();
    emptyExpiry["expires_at"] = "";
    EXPECT_EQ(clientErrorOf(loginAnswered(ScriptedResponse::json(200, emptyExpiry))), ClientCase::invalidAccount);
    QJsonObject emptyName = sessionDocument();
    emptyName["display_name"] = "";
    emptyName["request_id"] = "";
    EXPECT_TRUE(loginAnswered(ScriptedResponse::json(200, emptyName)).value);

    // register validates the same way.
    service.respondOnce("/v3/auth/register", ScriptedResponse::json(201, sessionDocument("99999")));
    // The service confirms the very UIN that was asked for, and the session is still refused
    // because 99999 is out of range.
    EXPECT_EQ(clientErrorOf(outcomeOf(client().register_("e", password, "99999", "t"))), ClientCase::invalidAccount);
}

// --- Size of the request and failures of the exchange. ---

TEST_F(AuthClientTest, RequestBodyLimitIsCheckedBeforeAnythingIsSent)
{
    // Measures the request with an empty address. Each 'a' then adds exactly one byte, since it
    // needs neither escaping nor more than one byte in UTF-8, so the address fills the body to the
    // limit of 16384.
    const qsizetype overhead =
        QJsonDocument(LoginRequest{2, "", password}.toJson()).toJson(QJsonDocument::Compact).size();
    const QString fits(16384 - overhead, u'a');
    service.respond("/v2/auth/login", ScriptedResponse::json(200, sessionDocument()));

    EXPECT_TRUE(outcomeOf(client().login(fits, password)).value);
    ASSERT_EQ(service.requests().size(), 1);
    // Confirms the calculation on the service's side; otherwise the accepted request might have
    // been smaller than the limit.
    EXPECT_EQ(service.requests().first().body.size(), 16384);

    // Compared with the earlier count rather than with 0, because the accepted request has already
    // opened a connection. An unchanged number shows that the refusal came before any network
    // activity.
    const int connectionsBefore = service.connectionCount();
    EXPECT_EQ(clientErrorOf(outcomeOf(client().login(fits + u'a', password))), ClientCase::requestTooLarge);
    EXPECT_EQ(service.connectionCount(), connectionsBefore);
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(AuthClientTest, AStalledServerTimesOut)
{
    // The service takes the request and sends nothing, so the short first limit of 300 ms has to
    // end the call long before the second one of 20 seconds.
    service.respondOnce("/v2/auth/login", ScriptedResponse::stalled());
    const auto outcome =
        outcomeOf(client({std::chrono::milliseconds(300), std::chrono::milliseconds(20000)}).login("a", password));
    const auto error = outcome.errorAs<NetworkExchangeError>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isTimeout());
    expectNoSecretIn(outcome);
}

TEST_F(AuthClientTest, TheWholeExchangeIsBoundedEvenWhileDataKeepsComing)
{
    // One byte every 50 ms keeps the idle limit from ever firing.
    service.respondOnce("/v2/auth/login",
                        ScriptedResponse::trickled(200, QJsonDocument(sessionDocument()).toJson(), 50));
    // The limits are swapped in weight: 2000 ms of silence are allowed but only 400 ms in all. At
    // one byte every 50 ms about eight bytes arrive by then, far too few for the document.
    const auto outcome =
        outcomeOf(client({std::chrono::milliseconds(2000), std::chrono::milliseconds(400)}).login("a", password));
    const auto error = outcome.errorAs<NetworkExchangeError>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isTimeout());
}

TEST_F(AuthClientTest, ExchangeFailuresPassThroughAsNetworkErrors)
{
    // Behind the scenes Qt would send the request again on a fresh connection; the
    // client must not, or a password change could run twice and then report failure.
    service.respond("/v2/auth/login", ScriptedResponse::closed());
    const auto closed = outcomeOf(client().login("a", password));
    const auto closedError = closed.errorAs<NetworkExchangeError>();
    ASSERT_TRUE(closedError);
    EXPECT_FALSE(closedError->isTimeout());
    // The script stays in force for further requests, so a second attempt would also be recorded
    // and raise this count.
    EXPECT_EQ(service.requests().size(), 1);
    // Removes the standing script, so that the next exchange gets the response scripted for it.
    service.clearScripts();

    // A body cut short of its declared length is a failed exchange, not an answer.
    ScriptedResponse cut = ScriptedResponse::json(200, QByteArray(R"({"request_id":)"));
    cut.withHeader("Content-Length", "500");
    cut.delivery = ScriptedResponse::Delivery::raw;
    // With raw delivery the text includes the status line and headers. It promises 500 bytes and
    // sends 14.
    cut.body = "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nContent-Length: 500\r\n\r\n{\"request_id\":";
    service.respondOnce("/v2/auth/login", cut);
    EXPECT_TRUE(outcomeOf(client().login("a", password)).errorAs<NetworkExchangeError>());

    // A port that turns connections away. The Qt code has to survive in the error, so that a
    // refused connection can be told from other failures.
    const test::RefusingPort nowhere;
    const auto refused = outcomeOf(AuthClient(EndpointConfiguration(nowhere.baseURL(), "a", "r")).login("a", password));
    const auto refusedError = refused.errorAs<NetworkExchangeError>();
    ASSERT_TRUE(refusedError);
    EXPECT_EQ(refusedError->code(), QNetworkReply::ConnectionRefusedError);
}

TEST_F(AuthClientTest, AnAnswerEndingWithItsConnectionIsJudgedOnlyWhenWhole)
{
    // The connection closes behind each answer, at once or after a pause. Either way Qt may
    // end the exchange without an error of its own even when the body fell short of its
    // declared length, or report only that it could not send the request again; the part
    // that came must never pass for the answer.
    const auto answer = [](int status, const QByteArray& body, qsizetype declaredLength, int closeDelayMs) {
        // The head is written by hand so that the declared length can differ from the body. Each
        // answer also names a Location, which must not be followed whatever the status.
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                                " Status\r\nLocation: /v2/auth/elsewhere\r\nCache-Control: no-store\r\n"
                                "Content-Length: " + QByteArray::number(declaredLength) + "\r\n\r\n";
        return ScriptedResponse::rawBytes(head + body, closeDelayMs);
    };
    const QByteArray session = QJsonDocument(sessionDocument()).toJson(QJsonDocument::Compact);
    const QByteArray document = R"({"code":"moved","message":"Moved."})";
    // With no delay the close may arrive together with the data; with 20 ms the client can have
    // read the body before it notices.
    for (int closeDelayMs : {0, 20}) {
        for (int status : {200, 307, 308, 409, 500}) {
            const std::string label = std::to_string(status) + " closing after " + std::to_string(closeDelayMs) + " ms";
            const QByteArray body = status == 200 ? session : document;
            // The body is complete, valid JSON, and only the declared length says that 100 bytes
            // are missing. Judging by whether the text parses would accept it.
            const auto cut = loginAnswered(answer(status, body, body.size() + 100, closeDelayMs));
            const auto cutError = cut.errorAs<NetworkExchangeError>();
            ASSERT_TRUE(cutError) << label;
            EXPECT_EQ(cutError->code(), QNetworkReply::RemoteHostClosedError) << label;
            expectNoSecretIn(cut);

            // The same bytes with the true length, to show that the close alone does not count as
            // a failure.
            const auto whole = loginAnswered(answer(status, body, body.size(), closeDelayMs));
            if (status == 200)
                EXPECT_TRUE(whole.value) << label;
            else
                EXPECT_EQ(apiErrorOf(whole), AuthAPIError(status, "moved", "Moved.", {}, {})) << label;
        }
    }
    EXPECT_TRUE(service.requestsFor("/v2/auth/elsewhere").isEmpty());
}

// A zlib stream (HTTP "deflate") or, with gzip set, a gzip member.
QByteArray packed(const QByteArray& bytes, bool gzip)
{
    z_stream stream{};
    // In zlib a window size of 15 writes the zlib wrapper, and adding 16 selects the gzip wrapper
    // instead.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound() gives the most the output can need, so a single call with Z_FINISH reaches
    // the end of the stream. The surplus is cut off afterwards.
    QByteArray output(qsizetype(deflateBound(&stream, uLong(bytes.size()))), '\0');
    // The zlib field is not const in its default declaration, but deflate() only reads from the
    // input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    output.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return output;
}

TEST_F(AuthClientTest, ACompressedBodyIsJudgedOnlyOnceUnpackedWhole)
{
    // Status and cache header are fine in all these answers, so the result depends on the encoding
    // and the packed bytes alone.
    const auto answer = [](QByteArray body, const QByteArray& encoding) {
        return ScriptedResponse::json(200, std::move(body)).withHeader("Content-Encoding", encoding);
    };
    const QByteArray session = QJsonDocument(sessionDocument()).toJson(QJsonDocument::Compact);

    // Both encodings the client asks for go through the same cases, as they differ in their
    // wrapper and in what follows the data.
    for (const bool gzip : {false, true}) {
        const QByteArray encoding = gzip ? "gzip" : "deflate";
        const QByteArray whole = packed(session, gzip);
        const auto outcome = loginAnswered(answer(whole, encoding));
        EXPECT_TRUE(outcome.value) << encoding.constData();
        ASSERT_FALSE(service.requests().isEmpty());
        EXPECT_EQ(service.requests().last().header("Accept-Encoding"), "gzip, deflate");

        // Each of these is a failed exchange, not a malformed answer, even where most of the text
        // could be unpacked. The last byte belongs to the closing check values, so a stream
        // without it has all its data and still fails. The XOR with a value other than 0
        // guarantees a changed byte.
        const struct {
            const char* name;
            QByteArray body;
        } broken[] = {
            {"not a compressed stream", "this is not compressed data at all"},
            {"stream cut short", whole.left(whole.size() / 2)},
            {"stream without its last byte", whole.left(whole.size() - 1)},
            {"stream with a damaged checksum", whole.left(whole.size() - 1) + char(whole.back() ^ 0x55)},
            {"stray bytes after the stream", whole + "{}"},
        };
        for (const auto& c : broken) {
            const auto failed = loginAnswered(answer(c.body, encoding));
            const auto error = failed.errorAs<NetworkExchangeError>();
            EXPECT_TRUE(error) << encoding.constData() << ": " << c.name;
            expectNoSecretIn(failed);
        }

        // The limit applies to the unpacked size. A run of blanks packs into very little, so 65537
        // bytes travel as a small body that the check on the transferred size alone would let
        // through.
        for (const qsizetype unpackedSize : {qsizetype(65537), qsizetype(64) * 1024 * 1024}) {
            const QByteArray padded = session + QByteArray(unpackedSize - session.size(), ' ');
            EXPECT_EQ(clientErrorOf(loginAnswered(answer(packed(padded, gzip), encoding))),
                      ClientCase::responseTooLarge)
                << encoding.constData() << " " << unpackedSize;
        }
        // Exactly at the limit after unpacking, which passes just as it does without compression.
        const QByteArray atLimit = session + QByteArray(65536 - session.size(), ' ');
        EXPECT_TRUE(loginAnswered(answer(packed(atLimit, gzip), encoding)).value) << encoding.constData();
    }
    // The bytes are a valid deflate stream, so the refusal rests on the name of the encoding
    // alone.
    EXPECT_TRUE(loginAnswered(answer(packed(session, false), "br")).errorAs<NetworkExchangeError>())
        << "an encoding the client did not ask for";
    // "identity" means that the body is not packed, and the client has to take it as it is.
    EXPECT_TRUE(loginAnswered(answer(session, "identity")).value);
}

TEST_F(AuthClientTest, GarbageInsteadOfHttpIsAFailedExchange)
{
    service.respond("/v2/auth/login", ScriptedResponse::rawBytes("SSH-2.0-not-http\r\n\r\n"));
    const auto outcome = outcomeOf(client().login("a", password));
    EXPECT_TRUE(outcome.errorAs<NetworkExchangeError>());
    // A failure to understand the answer is no reason to send the password a second time.
    EXPECT_EQ(service.requests().size(), 1);
}

// --- Nothing survives a call. ---

TEST_F(AuthClientTest, NoCookieIsKeptOrSent)
{
    service.respond("/v2/auth/login",
                    ScriptedResponse::json(200, sessionDocument()).withHeader("Set-Cookie", "sid=abc; Path=/"));
    // One client for both calls, unlike in the other tests: a cookie kept by the client could only
    // show up in its second request.
    AuthClient authClient = client();
    ASSERT_TRUE(outcomeOf(authClient.login("a", password)).value);
    ASSERT_TRUE(outcomeOf(authClient.login("a", password)).value);
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_FALSE(service.requests()[1].hasHeader("Cookie"));
}

TEST_F(AuthClientTest, ACallOutlivesItsClient)
{
    service.respondOnce("/v2/auth/login", ScriptedResponse::json(200, sessionDocument()));
    // The client is destroyed when the lambda returns, before the task is awaited, so the running
    // call must hold everything it needs itself.
    QCoro::Task<AuthSession> task = [&] {
        AuthClient shortLived = client();
        return shortLived.login("a", password);
    }();
    EXPECT_TRUE(outcomeOf(std::move(task)).value);
}

TEST_F(AuthClientTest, ATokenThatWouldForgeHeadersIsNeverSent)
{
    service.respond("/v2/auth/change-password", ScriptedResponse::json(200, QJsonObject{{"revoked_sessions", 0}}));
    // Covers a carriage return with line feed, each of the two alone, and a null character. The
    // last is put together from parts, because a plain string literal would end at the null.
    const QString forgedTokens[] = {"abc\r\nX-Injected: 1", "abc\nX-Injected: 1", "abc\rX",
                                    QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("X")};
    for (const QString& forged : forgedTokens) {
        const auto outcome = outcomeOf(client().changePassword(forged, "a", "b"));
        EXPECT_EQ(clientErrorOf(outcome), ClientCase::invalidAccount);
    }
    // No connection at all was opened, so the token was refused before the exchange began and not
    // by the HTTP stack along the way.
    EXPECT_EQ(service.connectionCount(), 0);
}

} // namespace
} // namespace zav
