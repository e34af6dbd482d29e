/*
 * Checks the text forms, JSON round trips and equality of the authentication records and errors.
 * Records are built by hand, turned into JSON with toJson, wrapped in json::ObjectReader and read
 * back with fromJson, so a round trip shows that writer and reader agree with one another, while
 * the tables and literal documents pin the actual texts. The tests share no state and may run in
 * any order. Positional initialisers depend on the order in which the record fields are declared.
 */
#include "infrastructure/auth/AuthErrors.h"
#include "infrastructure/auth/AuthRecords.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

namespace zav {
namespace {

TEST(AbuseReportReasonTest, RawValuesTitlesAndOrder)
{
    // The row order is part of the check, because the loop compares it with
    // allAbuseReportReasons() index by index.
    const struct {
        AbuseReportReason reason;
        const char* raw;
        const char* title;
    } table[] = {
        {AbuseReportReason::harassment, "harassment", "Harassment or bullying"},
        {AbuseReportReason::spam, "spam", "Spam or scam"},
        {AbuseReportReason::impersonation, "impersonation", "Impersonation"},
        {AbuseReportReason::sexualContent, "sexual_content", "Sexual content"},
        {AbuseReportReason::violence, "violence", "Violence or threats"},
        {AbuseReportReason::other, "other", "Other"},
    };
    // This must stop the test on a mismatch: the loop runs to the size of the list but indexes the
    // table, so a longer list would read past its end.
    ASSERT_EQ(allAbuseReportReasons().size(), std::size(table));
    for (qsizetype index = 0; index < allAbuseReportReasons().size(); ++index) {
        const auto& row = table[index];
        EXPECT_EQ(allAbuseReportReasons()[index], row.reason);
        EXPECT_EQ(rawValue(row.reason), row.raw);
        EXPECT_EQ(title(row.reason), row.title);
        EXPECT_EQ(abuseReportReasonFromRawValue(row.raw), row.reason);
        EXPECT_EQ(abuseReportReasonFromJson(toJson(row.reason)), row.reason);
    }
    // Matching is exact, with no trimming or case folding. "sexualContent" is the enumerator's
    // spelling, whereas the raw value is "sexual_content", so it gives no reason.
    for (const char* other : {"Spam", "sexualContent", "sexual content", "", " spam"})
        EXPECT_EQ(abuseReportReasonFromRawValue(other), std::nullopt) << other;
    // The JSON reader throws where the raw value lookup returns nullopt, both for an unknown text
    // and for a value that is not a string.
    EXPECT_THROW(abuseReportReasonFromJson(QJsonValue("Other")), JsonDecodingError);
    EXPECT_THROW(abuseReportReasonFromJson(QJsonValue(1)), JsonDecodingError);
}

TEST(AuthSessionTest, NumericUINReadsWholeDecimalText)
{
    // A single leading sign is accepted, but a negative result is not: "-0" reads as 0 while "-1"
    // gives nullopt. The upper limit is 2^64 - 1, and the next number, ending in 616, gives
    // nullopt instead of wrapping to 0.
    const struct {
        const char* text;
        std::optional<quint64> expected;
    } cases[] = {
        {"100000", 100000u},
        {"+100000", 100000u},
        {"000123", 123u},
        {"-0", 0u},
        {"-000", 0u},
        {"18446744073709551615", std::numeric_limits<quint64>::max()},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++1", std::nullopt},
        {"12a4", std::nullopt},
        {" 100000", std::nullopt},
        {"100000 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1_000", std::nullopt},
        {"١٢٣٤٥٦", std::nullopt}, // Arabic-Indic digits are not ASCII
    };
    for (const auto& c : cases) {
        AuthSession session;
        session.uin = QString::fromUtf8(c.text);
        // The quotes in the failure text make leading and trailing spaces visible, as in "
        // 100000".
        EXPECT_EQ(session.numericUIN(), c.expected) << '"' << c.text << '"';
    }
}

TEST(AuthRecordsTest, ResponseRecordsRoundTripThroughTheirKeys)
{
    const AuthSession session{"r", "100000", "Ada", "t", "2030"};
    EXPECT_EQ(AuthSession::fromJson(json::ObjectReader(session.toJson())), session);
    const EmailChallenge challenge{"r", "v", "e"};
    EXPECT_EQ(EmailChallenge::fromJson(json::ObjectReader(challenge.toJson())), challenge);
    const RegistrationTicket ticket{"r", "123456", "t", "e"};
    EXPECT_EQ(RegistrationTicket::fromJson(json::ObjectReader(ticket.toJson())), ticket);
    const AccountDeletionResult deletion{"account_deleted", "r", 3};
    EXPECT_EQ(AccountDeletionResult::fromJson(json::ObjectReader(deletion.toJson())), deletion);
    const AbuseReportResult report{"r", "p", "s", true};
    EXPECT_EQ(AbuseReportResult::fromJson(json::ObjectReader(report.toJson())), report);

    // Optional fields without a value are left out of the object and not written as null, so this
    // record has one key. Reading that object back must restore nullopt.
    const PasswordChangeResult bare{std::nullopt, std::nullopt, 1};
    EXPECT_EQ(bare.toJson(), (QJsonObject{{"revoked_sessions", 1}}));
    EXPECT_EQ(PasswordChangeResult::fromJson(json::ObjectReader(bare.toJson())), bare);
    const PasswordChangeResult full{QString("ok"), QString("r"), 2};
    EXPECT_EQ(PasswordChangeResult::fromJson(json::ObjectReader(full.toJson())), full);
    // An absent status differs from an empty one.
    EXPECT_FALSE(bare == (PasswordChangeResult{QString(""), std::nullopt, 1}));
}

TEST(AuthRecordsTest, TextsCompareAsUnicodeText)
{
    // Both names show as "Zoë": one uses the single code point U+00EB, the other "e" followed by
    // the combining mark U+0308. Their code units differ, so a plain QString comparison would call
    // them unequal.
    const AuthSession precomposed{"r", "100000", QString::fromUtf8("Zo\u00eb"), "t", "e"};
    const AuthSession decomposed{"r", "100000", QString::fromUtf8("Zoe\u0308"), "t", "e"};
    EXPECT_EQ(precomposed, decomposed);
    EXPECT_FALSE(precomposed == (AuthSession{"r", "100001", precomposed.displayName, "t", "e"}));
}

TEST(AuthErrorsTest, ServiceErrorEqualityCoversEveryField)
{
    // Each unequal case below changes one argument of this base, so a field missing from the
    // comparison makes exactly one line fail.
    const AuthAPIError base(409, "x", "y", 5, {2});
    EXPECT_EQ(base, AuthAPIError(409, "x", "y", 5, {2}));
    EXPECT_FALSE(base == AuthAPIError(410, "x", "y", 5, {2}));
    EXPECT_FALSE(base == AuthAPIError(409, "z", "y", 5, {2}));
    EXPECT_FALSE(base == AuthAPIError(409, "x", "z", 5, {2}));
    EXPECT_FALSE(base == AuthAPIError(409, "x", "y", std::nullopt, {2}));
    EXPECT_FALSE(base == AuthAPIError(409, "x", "y", 5, {}));
    EXPECT_EQ(AuthClientError::missingNoStore(), AuthClientError::missingNoStore());
    EXPECT_FALSE(AuthClientError::missingNoStore() == AuthClientError::malformedResponse());
    // Three insertions with one duplicate leave two elements, which needs a qHash that gives equal
    // errors equal hashes.
    const QSet<AuthClientError> seen{AuthClientError::missingNoStore(), AuthClientError::missingNoStore(),
                                     AuthClientError::invalidAccount()};
    EXPECT_EQ(seen.size(), 2);
}

TEST(AuthErrorsTest, ErrorDocumentShapes)
{
    // The code and message may sit inside an "error" object or at the top level, and
    // supported_versions may be absent.
    const auto nested = AuthErrorResponse::decode(R"({"error":{"code":"c","message":"m","supported_versions":[1]}})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, (AuthErrorResponse{"c", "m", QList<qint64>{1}}));
    const auto flat = AuthErrorResponse::decode(R"({"code":"c","message":"m"})");
    ASSERT_TRUE(flat);
    EXPECT_EQ(*flat, (AuthErrorResponse{"c", "m", std::nullopt}));
    // Once an "error" key is present it decides the shape: the empty object fails, even though the
    // top level holds a complete code and message.
    EXPECT_FALSE(AuthErrorResponse::decode(R"({"error":{},"code":"c","message":"m"})"));
    EXPECT_FALSE(AuthErrorResponse::decode(R"({"code":null,"message":"m"})"));
    // This is valid JSON, but not an object.
    EXPECT_FALSE(AuthErrorResponse::decode("null"));
}

} // namespace
} // namespace zav
