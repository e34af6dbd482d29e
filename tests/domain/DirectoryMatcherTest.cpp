#include "domain/DirectoryMatcher.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

DirectoryResult result(quint64 uin, const QString& nickname, const QString& firstName, const QString& lastName,
                       const QString& email = {})
{
    return DirectoryResult{uin, nickname, firstName, lastName, email, std::nullopt, false};
}

TEST(DirectoryMatcherTest, MatchesQueriesAgainstResults)
{
    const DirectoryResult ottilie = result(100004, QStringLiteral("otti"), QStringLiteral("Ottilie"),
                                           QStringLiteral("Voss"), QStringLiteral("ottilie@example.org"));
    const DirectoryResult numbered = result(100005, QStringLiteral("fan of 100004"), QStringLiteral("Zlata"),
                                            QStringLiteral("\u0412\u0435\u0440\u0430"));
    const struct {
        const char* query;
        bool ottilieMatches;
        bool numberedMatches;
    } cases[] = {
        {"", true, true},
        {" \t\n", true, true},
        {"100004", true, false},            // a number searches the UIN only
        {" +100004 ", true, false},
        {"-0", false, false},               // the number 0
        {"-100004", false, false},          // a signed number is text; no name holds it
        {"100 004", false, false},          // not a number; no name holds it
        {"1e5", false, false},
        {"18446744073709551615", false, false},
        {"18446744073709551616", false, false}, // one above 64 bits: searched as text
        {"of 1000", false, true},
        {"o", false, false},                // one character is too few
        {"o*", false, false},
        {"**?", false, false},
        {"TT", true, false},                // contained, in any letter case
        {"ilie", true, false},
        {"example", false, false},          // the e-mail is never searched
        {"V?ss", true, false},
        {"V?s", false, false},
        {"*OSS", true, false},
        {"oss*", false, false},             // a wildcard anchors at both ends
        {"*oss*", true, false},
        {"\u0432\u0415*", false, true},     // Cyrillic case folding
    };
    for (const auto& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        EXPECT_EQ(DirectoryMatcher::matches(ottilie, query), c.ottilieMatches) << c.query;
        EXPECT_EQ(DirectoryMatcher::matches(numbered, query), c.numberedMatches) << c.query;
    }
}

TEST(DirectoryMatcherTest, FullRangeNumbersAndZero)
{
    EXPECT_TRUE(DirectoryMatcher::matches(result(18446744073709551615ull, {}, {}, {}), QStringLiteral("18446744073709551615")));
    EXPECT_TRUE(DirectoryMatcher::matches(result(0, {}, {}, {}), QStringLiteral("-0")));
    EXPECT_TRUE(DirectoryMatcher::matches(result(0, {}, {}, {}), QStringLiteral("+000")));
    // Digits of another script are not a number.
    EXPECT_FALSE(DirectoryMatcher::matches(result(4, {}, {}, {}), QStringLiteral("\u0664")));
}

TEST(DirectoryMatcherTest, WildcardPatterns)
{
    const struct {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"Voss", "vo", true},
        {"Voss", "", true},
        {"Voss", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"Voss", "????", true},
        {"Voss", "?????", false},
        {"Voss", "V*s*s", true},
        {"Voss", "*x*", false},
        {"abcabc", "*bc", true},
        {"abcabd", "a*c", false},
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", true}, // final sigma folds like sigma
        {"Ren\u00e9e", "rene\u0301e", true},          // canonical equivalence without wildcards
        {"Rene\u0301e", "ren?e", true},              // one user-perceived character
        {"\U0001F600x", "?x", true},                  // a character outside the BMP is one character
        {"a*b", "a*b", true},
        // A wildcard carrying a combining mark is a plain character: the pattern is searched
        // for anywhere in the name, not anchored.
        {"xa*\u0301bx", "a*\u0301b", true},
        {"xa?\u0301bx", "A?\u0301B", true},
        {"axxb", "a*\u0301b", false},
        {"axb", "a?\u0301b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryMatcher::wildcardMatch(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches)
            << c.text << " ~ " << c.pattern;
    }
}

} // namespace
} // namespace zav
