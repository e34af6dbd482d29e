/*
 * Checks how the program chooses between the mock and the real service, which address it uses, and
 * which version text it gives. The tests start no store and no server: they build a BundleInfo and
 * a process environment, hand them to the functions under test and compare what comes back.
 * selectServiceMode yields an optional address and endpointConfigurationFor takes one, so the
 * endpoint tests begin with the kind of value the selection tests end with.
 */
#include "app/store/ServiceMode.h"
#include "infrastructure/transport/DefaultService.h"
#include "platform/core/BundleInfo.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace zav {
namespace {

using test::environmentWith;

const QString program = QStringLiteral("/usr/bin/murvale");
const QString realVariable = QStringLiteral("ZAV2_ENABLE_REAL_SERVICE");
const QString bootstrapVariable = QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP");

BundleInfo bundleWith(QJsonObject values)
{
    return BundleInfo(std::move(values));
}

// "--mock" wins wherever it stands, even against the flag, the variable and the bundle default
// together. Without it one of those three is enough, and with none the real service is not
// allowed. Flags are compared whole and by case: "--Mock" does not count, so the "--real-service"
// beside it still gives true.
TEST(ServiceMode, FirstMatchingRuleDecidesTheService)
{
    const BundleInfo none;
    const BundleInfo realDefault = bundleWith({{BundleInfo::realServiceDefaultKey, true}});
    const BundleInfo realDefaultAsText = bundleWith({{BundleInfo::realServiceDefaultKey, "true"}});
    const BundleInfo realDefaultFalse = bundleWith({{BundleInfo::realServiceDefaultKey, false}});
    const QProcessEnvironment enabled = environmentWith({{realVariable, "1"}});
    const struct {
        const char* name;
        QStringList arguments;
        QProcessEnvironment environment;
        const BundleInfo* bundle;
        bool real;
    } cases[] = {
        {"nothing set", {program}, {}, &none, false},
        {"--mock beats everything", {program, "--mock", "--real-service"}, enabled, &realDefault, false},
        {"--mock after --real-service", {program, "--real-service", "--mock"}, {}, &none, false},
        {"bundle default true", {program}, {}, &realDefault, true},
        {"bundle default as text is not set", {program}, {}, &realDefaultAsText, false},
        {"bundle default false", {program}, {}, &realDefaultFalse, false},
        {"--real-service", {program, "--real-service"}, {}, &none, true},
        {"environment exactly 1", {program}, enabled, &none, true},
        {"environment true", {program}, environmentWith({{realVariable, "true"}}), &none, false},
        {"environment yes", {program}, environmentWith({{realVariable, "yes"}}), &none, false},
        {"environment 01", {program}, environmentWith({{realVariable, "01"}}), &none, false},
        {"environment space 1", {program}, environmentWith({{realVariable, " 1"}}), &none, false},
        {"environment empty", {program}, environmentWith({{realVariable, ""}}), &none, false},
        {"flag in other case", {program, "--Mock", "--real-service"}, {}, &none, true},
        {"flag with a value", {program, "--mock=1", "--real-service"}, {}, &none, true},
        {"real flag with a value", {program, "--real-service=1"}, {}, &none, false},
        {"program path itself is examined", {"--real-service"}, {}, &none, true},
    };
    for (const auto& each : cases)
        EXPECT_EQ(selectServiceMode(each.arguments, each.environment, *each.bundle).allowsRealService, each.real)
            << each.name;
}

TEST(ServiceMode, LoopbackOverrideComesFromTheEnvironmentBeforeTheBundle)
{
    const BundleInfo bundleURL = bundleWith({{BundleInfo::loopbackBootstrapKey, "http://127.0.0.1:9000"}});
    // 9000 is a JSON number, not text, so it counts as no address and the "neither" row expects
    // nullopt.
    const BundleInfo bundleNumber = bundleWith({{BundleInfo::loopbackBootstrapKey, 9000}});
    const struct {
        const char* name;
        QProcessEnvironment environment;
        const BundleInfo* bundle;
        // The optional keeps two outcomes apart: nullopt when no address is given, and a value
        // when the variable is set, even to nothing, which hides the bundle's address.
        std::optional<QString> expected;
    } cases[] = {
        {"neither", {}, &bundleNumber, std::nullopt},
        {"bundle text", {}, &bundleURL, QStringLiteral("http://127.0.0.1:9000")},
        {"environment wins", environmentWith({{bootstrapVariable, "http://localhost:1"}}), &bundleURL,
         QStringLiteral("http://localhost:1")},
        {"empty environment value is present", environmentWith({{bootstrapVariable, ""}}), &bundleURL, QString()},
    };
    for (const auto& each : cases)
        EXPECT_EQ(selectServiceMode({program}, each.environment, *each.bundle).localBootstrapURL, each.expected)
            << each.name;
}

TEST(ServiceMode, EndpointsWithoutOverrideAreTheDefaultService)
{
    const EndpointConfiguration endpoints = endpointConfigurationFor(std::nullopt);
    EXPECT_EQ(endpoints.bootstrapBaseURL(), EndpointConfiguration::defaultBootstrapBaseURL());
    EXPECT_EQ(endpoints.authorityServerID(), DefaultService::authorityServerID());
    EXPECT_EQ(endpoints.routeID(), QStringLiteral("primary"));
}

TEST(ServiceMode, OverrideMustNameALoopbackHost)
{
    const struct {
        QString override;
        bool accepted;
    } cases[] = {
        {"http://127.0.0.1:4567", true},
        {"http://localhost:80", true},
        // The URL parser gives an IPv6 host without brackets; the loopback still counts.
        {"http://[::1]:4567", true},
        {"https://127.0.0.1", true},
        {"", false},
        {"not a url at all ::", false},
        {"http://192.168.1.1:4567", false},
        {"http://127.0.0.2:4567", false},
        {"http://example.test", false},
        {"http://[::2]:4567", false},
    };
    for (const auto& each : cases) {
        // The call is made for what it throws, so its result is dropped. When nothing was thrown
        // the outcome is empty, and the ASSERT below keeps an empty one from being dereferenced.
        const auto failure =
            test::thrownBy<EndpointPolicyError>([&] { (void)endpointConfigurationFor(each.override); });
        if (each.accepted) {
            EXPECT_FALSE(failure) << each.override.toStdString();
        } else {
            ASSERT_TRUE(failure) << each.override.toStdString();
            EXPECT_EQ(*failure, EndpointPolicyError::insecureNonLoopback()) << each.override.toStdString();
        }
    }
    // An accepted override replaces the bootstrap address alone; the authority server ID and the
    // route stay those of the default service.
    const EndpointConfiguration endpoints = endpointConfigurationFor(QStringLiteral("http://127.0.0.1:4567"));
    EXPECT_EQ(endpoints.bootstrapBaseURL(), QUrl(QStringLiteral("http://127.0.0.1:4567")));
    EXPECT_EQ(endpoints.authorityServerID(), DefaultService::authorityServerID());
    EXPECT_EQ(endpoints.routeID(), QStringLiteral("primary"));
}

TEST(ServiceMode, AddressRulesStillApplyToALoopbackOverride)
{
    // The host passes the loopback check, so the refusal must come from another rule and carry a
    // different error.
    const auto failure =
        test::thrownBy<EndpointPolicyError>([] { (void)endpointConfigurationFor("http://127.0.0.1/x?y"); });
    ASSERT_TRUE(failure);
    EXPECT_NE(*failure, EndpointPolicyError::insecureNonLoopback());
}

TEST(ApplicationVersion, BundleTextAsItStandsElseTheBuiltInVersion)
{
    // Text is taken without trimming, so " 3.1 " keeps its spaces. A value of another type does
    // not count: the number 3.1 leads to the built-in 0.2.20, not to "3.1".
    const struct {
        const char* name;
        BundleInfo bundle;
        QString expected;
    } cases[] = {
        {"text", bundleWith({{BundleInfo::shortVersionKey, "3.1.4"}}), "3.1.4"},
        {"surrounding spaces kept", bundleWith({{BundleInfo::shortVersionKey, " 3.1 "}}), " 3.1 "},
        {"empty text", bundleWith({{BundleInfo::shortVersionKey, ""}}), ""},
        {"a number", bundleWith({{BundleInfo::shortVersionKey, 3.1}}), "0.2.20"},
        {"absent", BundleInfo(), "0.2.20"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(applicationVersionString(each.bundle), each.expected) << each.name;
    EXPECT_EQ(applicationVersionString(), QStringLiteral("0.2.20"));
}

} // namespace
} // namespace zav
