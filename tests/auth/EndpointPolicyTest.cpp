/*
 * Checks which server addresses the endpoint code accepts, how it rewrites them and which error
 * case it raises for the rest. A base address is normalised, then turned into a WebSocket session
 * URL, and EndpointConfiguration does both while also guarding the paths that may be added to the
 * base. Inputs that break several rules at once pin the order in which the rules are applied. The
 * tests pass text through url() and read error cases through failureOf(), and they need no
 * network.
 */
#include "infrastructure/transport/DefaultService.h"
#include "infrastructure/transport/EndpointConfiguration.h"
#include "infrastructure/transport/EndpointPolicy.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace zav {
namespace {

using Case = EndpointPolicyError::Case;

// Strict mode keeps QUrl from repairing bad input, as its default tolerant mode would. A malformed
// text therefore reaches the policy as an invalid URL and not as a corrected one.
QUrl url(const char* text)
{
    return QUrl(QString::fromUtf8(text), QUrl::StrictMode);
}

// The action comes as a callable so that it throws inside the helper, where the error can be
// caught and reduced to its case. A call written directly as an argument would throw before the
// helper started.
std::optional<Case> failureOf(const std::function<void()>& action)
{
    return test::caseThrownBy<EndpointPolicyError>(action, &EndpointPolicyError::kind);
}

struct BaseCase {
    const char* input;
    const char* normalized; // nullptr when it must fail
    // This field selects the branch of the test: a value means the input must be refused with that
    // case, and an empty optional means it must be normalised.
    std::optional<Case> failure;
    // The default lets refused rows leave this out. A null pointer also skips the session URL
    // checks for an accepted row.
    const char* session = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BaseCase. Without it, parameters would be printed as raw bytes.
void PrintTo(const BaseCase& c, std::ostream* out)
{
    *out << c.input;
}

class NormalizedBaseURLTest : public testing::TestWithParam<BaseCase> {};

TEST_P(NormalizedBaseURLTest, NormalisesOrRefuses)
{
    const BaseCase& c = GetParam();
    // All three entry points must report the same case, so a bad base is refused no matter which
    // of them sees it first. The constructor is included because it must not produce a
    // configuration from such a base.
    if (c.failure) {
        EXPECT_EQ(failureOf([&] { EndpointPolicy::normalizedBaseURL(url(c.input)); }), c.failure);
        EXPECT_EQ(failureOf([&] { EndpointPolicy::sessionURL(url(c.input)); }), c.failure);
        EXPECT_EQ(failureOf([&] { EndpointConfiguration(url(c.input), "a", "r"); }), c.failure);
        return;
    }
    const QUrl normalized = EndpointPolicy::normalizedBaseURL(url(c.input));
    // Comparing the encoded text pins the exact spelling, including the port and the lack of a
    // trailing slash.
    EXPECT_EQ(normalized.toString(QUrl::FullyEncoded), QString::fromUtf8(c.normalized));
    EXPECT_TRUE(normalized.path().isEmpty());
    if (c.session) {
        EXPECT_EQ(EndpointPolicy::sessionURL(url(c.input)).toString(QUrl::FullyEncoded), QString::fromUtf8(c.session));
        // Normalising is idempotent, so a normalised base gives the same session URL.
        EXPECT_EQ(EndpointPolicy::sessionURL(normalized).toString(QUrl::FullyEncoded), QString::fromUtf8(c.session));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, NormalizedBaseURLTest,
    testing::Values(
        BaseCase{"HTTPS://Example.COM:8443/", "https://example.com:8443", {}, "wss://example.com:8443/v1/session"},
        BaseCase{"https://example.com", "https://example.com", {}, "wss://example.com/v1/session"},
        BaseCase{"http://localhost:8080", "http://localhost:8080", {}, "ws://localhost:8080/v1/session"},
        BaseCase{"HTTP://LocalHost/", "http://localhost", {}, "ws://localhost/v1/session"},
        BaseCase{"http://127.0.0.1:1", "http://127.0.0.1:1", {}, "ws://127.0.0.1:1/v1/session"},
        BaseCase{"http://[::1]:9000", "http://[::1]:9000", {}, "ws://[::1]:9000/v1/session"},
        BaseCase{"http://api.dev.localhost", "http://api.dev.localhost", {}, "ws://api.dev.localhost/v1/session"},
        BaseCase{"https://10.1.2.3:443", "https://10.1.2.3:443", {}, "wss://10.1.2.3:443/v1/session"}));

INSTANTIATE_TEST_SUITE_P(
    Refused, NormalizedBaseURLTest,
    testing::Values(
        // Components that cannot be split, or no scheme or host.
        BaseCase{"https://host:99999", nullptr, Case::malformedURL},
        BaseCase{"https://", nullptr, Case::malformedURL},
        BaseCase{"https:///", nullptr, Case::malformedURL},
        BaseCase{"https:example.com", nullptr, Case::malformedURL},
        BaseCase{"//example.com", nullptr, Case::malformedURL},
        BaseCase{"example.com", nullptr, Case::malformedURL},
        BaseCase{"", nullptr, Case::malformedURL},
        // Credentials, then query or fragment, then path, then scheme: the first rule decides.
        BaseCase{"https://user@example.com", nullptr, Case::credentialsNotAllowed},
        BaseCase{"https://:secret@example.com", nullptr, Case::credentialsNotAllowed},
        BaseCase{"https://@example.com", nullptr, Case::credentialsNotAllowed},
        BaseCase{"https://user@example.com/?q=1", nullptr, Case::credentialsNotAllowed},
        BaseCase{"http://user@example.com/api", nullptr, Case::credentialsNotAllowed},
        BaseCase{"https://example.com?", nullptr, Case::queryOrFragmentNotAllowed},
        BaseCase{"https://example.com#top", nullptr, Case::queryOrFragmentNotAllowed},
        BaseCase{"https://example.com/api?q=1", nullptr, Case::queryOrFragmentNotAllowed},
        BaseCase{"ftp://example.com/?q", nullptr, Case::queryOrFragmentNotAllowed},
        BaseCase{"https://example.com/api", nullptr, Case::invalidBasePath},
        BaseCase{"https://example.com//", nullptr, Case::invalidBasePath},
        BaseCase{"http://example.com/api", nullptr, Case::invalidBasePath},
        // Plain http only towards a loopback host.
        BaseCase{"http://example.com", nullptr, Case::insecureNonLoopback},
        BaseCase{"http://127.0.0.2", nullptr, Case::insecureNonLoopback},
        BaseCase{"http://0.0.0.0", nullptr, Case::insecureNonLoopback},
        BaseCase{"http://[::]", nullptr, Case::insecureNonLoopback},
        BaseCase{"http://localhost.example.com", nullptr, Case::insecureNonLoopback},
        BaseCase{"http://localhostile", nullptr, Case::insecureNonLoopback},
        BaseCase{"http://notlocalhost", nullptr, Case::insecureNonLoopback},
        BaseCase{"wss://example.com", nullptr, Case::unsupportedScheme},
        BaseCase{"ws://localhost", nullptr, Case::unsupportedScheme},
        BaseCase{"ftp://example.com", nullptr, Case::unsupportedScheme}));

TEST(EndpointPolicyTest, LoopbackHostsAreExactlyTheNamedOnes)
{
    // Case is ignored, and a name below localhost counts at any depth as long as a dot comes
    // before the suffix.
    for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "::1", "a.localhost", "x.y.LOCALHOST"})
        EXPECT_TRUE(EndpointPolicy::isLoopbackHost(QString::fromUtf8(host))) << host;
    for (const char* host : {"127.0.0.2", "127.1.1.1", "0.0.0.0", "::", "[::1]", "localhost.", "localhostx",
                             "localhost.com", ".localhostx", "mylocalhost", ""})
        EXPECT_FALSE(EndpointPolicy::isLoopbackHost(QString::fromUtf8(host))) << host;
}

TEST(EndpointPolicyTest, ValidateSessionURLReturnsTheURLUnchanged)
{
    // QUrl changes the case of scheme and host while parsing, so the result is compared with the
    // parsed URL's own text and not with the literal.
    const QUrl mixedCase = url("WSS://Example.COM:9443/v1/session");
    EXPECT_EQ(EndpointPolicy::validateSessionURL(mixedCase).toString(), mixedCase.toString());
    EXPECT_EQ(EndpointPolicy::validateSessionURL(url("ws://[::1]:80/v1/session")), url("ws://[::1]:80/v1/session"));
    EXPECT_EQ(EndpointPolicy::validateSessionURL(url("ws://chat.localhost/v1/session")),
              url("ws://chat.localhost/v1/session"));
}

TEST(EndpointPolicyTest, ValidateSessionURLRefusals)
{
    const struct {
        const char* input;
        Case failure;
    } cases[] = {
        {"wss://example.com/v1/session/", Case::malformedURL},
        {"wss://example.com", Case::malformedURL},
        {"wss://example.com/v1/Session", Case::malformedURL},
        {"wss:///v1/session", Case::malformedURL},
        {"/v1/session", Case::malformedURL},
        {"wss://host:70000/v1/session", Case::malformedURL},
        // The path is tested before credentials.
        {"wss://user@example.com/v2", Case::malformedURL},
        {"wss://user@example.com/v1/session", Case::credentialsNotAllowed},
        {"wss://:pw@example.com/v1/session?x", Case::credentialsNotAllowed},
        {"wss://example.com/v1/session?token=1", Case::queryOrFragmentNotAllowed},
        {"wss://example.com/v1/session#f", Case::queryOrFragmentNotAllowed},
        {"ws://example.com/v1/session", Case::insecureNonLoopback},
        {"ws://127.0.0.2/v1/session", Case::insecureNonLoopback},
        {"https://example.com/v1/session", Case::unsupportedScheme},
        {"http://localhost/v1/session", Case::unsupportedScheme},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { EndpointPolicy::validateSessionURL(url(c.input)); }), c.failure) << c.input;
}

TEST(EndpointConfigurationTest, KeepsIdentifiersAndDerivesBothURLs)
{
    // The identifiers are kept as they are given: non-ASCII text survives and an empty route is
    // accepted. Only the address is normalised.
    const EndpointConfiguration configuration(url("HTTPS://Chat.Example.com:4443/"), "authority-α", "");
    EXPECT_EQ(configuration.bootstrapBaseURL(), url("https://chat.example.com:4443"));
    EXPECT_EQ(configuration.sessionURL(), url("wss://chat.example.com:4443/v1/session"));
    EXPECT_EQ(configuration.authorityServerID(), QString::fromUtf8("authority-α"));
    EXPECT_TRUE(configuration.routeID().isEmpty());
}

TEST(EndpointConfigurationTest, EqualityComparesEveryField)
{
    // The base is compared after normalisation, so the upper-case spelling with a slash on the
    // next line is equal to this one. An explicit ":443" stays in the normalised base and makes it
    // unequal, although both addresses lead to the same port.
    const EndpointConfiguration a(url("https://example.com"), "auth", "primary");
    EXPECT_EQ(a, EndpointConfiguration(url("HTTPS://EXAMPLE.com/"), "auth", "primary"));
    EXPECT_NE(a, EndpointConfiguration(url("https://example.com"), "auth", "secondary"));
    EXPECT_NE(a, EndpointConfiguration(url("https://example.com"), "other", "primary"));
    EXPECT_NE(a, EndpointConfiguration(url("https://example.com:443"), "auth", "primary"));
    // Canonically equivalent identifiers are equal: "é" precomposed and decomposed.
    EXPECT_EQ(EndpointConfiguration(url("https://example.com"), QString::fromUtf8("caf\u00e9"), "r"),
              EndpointConfiguration(url("https://example.com"), QString::fromUtf8("cafe\u0301"), "r"));
}

TEST(EndpointConfigurationTest, EndpointURLsOnTheBase)
{
    // The normalised base has no trailing slash and these paths start with one, so joining them
    // gives a single slash and keeps the port.
    const EndpointConfiguration configuration(url("http://127.0.0.1:8123"), "a", "r");
    for (const char* path : {"/v2/auth/login", "/v3/auth/register", "/v3/auth/password-reset/complete",
                             "/v2/account/delete", "/v2/safety/reports"}) {
        const QUrl endpoint = configuration.endpointURL(QString::fromUtf8(path));
        EXPECT_EQ(endpoint.toString(QUrl::FullyEncoded), "http://127.0.0.1:8123" + QString::fromUtf8(path));
    }
}

TEST(EndpointConfigurationTest, EndpointURLRefusesPathsOffTheAllowList)
{
    const EndpointConfiguration configuration(url("https://example.com"), "a", "r");
    // The refusals cover a prefix with nothing after it, such as "/v2/auth", extra text after a
    // path that must match whole, such as "/v2/account/delete/", and wrong case. Empty segments,
    // queries, fragments and backslashes are refused even below an accepted prefix; the C++
    // literal "..\\admin" holds one backslash. The session path is not an HTTP endpoint here.
    for (const char* path : {"/v2/auth", "/v3/auth", "/v2/account/delete/", "/v2/safety/reports/1", "/V2/auth/login",
                             "/v1/session", "/v2/account/", "", "/", "v2/auth/login", "/v2/auth//login",
                             "/v2/auth/login?x=1", "/v2/auth/login#f", "/v2/auth/..\\admin", "/v3/auth/a//b"})
        EXPECT_EQ(failureOf([&] { configuration.endpointURL(QString::fromUtf8(path)); }), Case::invalidEndpointPath)
            << path;
}

TEST(EndpointConfigurationTest, DefaultServiceIsAnHttpsBaseWithoutPath)
{
    const QUrl& base = EndpointConfiguration::defaultBootstrapBaseURL();
    EXPECT_EQ(base.scheme(), "https");
    EXPECT_FALSE(base.host().isEmpty());
    EXPECT_TRUE(base.path().isEmpty());
    // Comparing addresses shows that both calls return the same object, not merely equal ones.
    EXPECT_EQ(&base, &EndpointConfiguration::defaultBootstrapBaseURL());
    const EndpointConfiguration configuration(base, DefaultService::authorityServerID(), DefaultService::routeID());
    // The built-in base must already be in normalised form, since passing it through the
    // constructor leaves it unchanged.
    EXPECT_EQ(configuration.bootstrapBaseURL(), base);
    EXPECT_EQ(configuration.sessionURL().scheme(), "wss");
}

TEST(EndpointPolicyErrorTest, ComparesByCase)
{
    EXPECT_EQ(EndpointPolicyError::malformedURL(), EndpointPolicyError::malformedURL());
    EXPECT_FALSE(EndpointPolicyError::malformedURL() == EndpointPolicyError::invalidBasePath());
    // caseName returns a C string, so the text has to be compared; EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(caseName(Case::insecureNonLoopback), "insecureNonLoopback");
}

} // namespace
} // namespace zav
