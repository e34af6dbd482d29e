/*
 * Pins down text rules that plain QString operations do not give: equality and hashing across
 * canonical forms, counts of user-perceived characters, case folding without a locale, and
 * ordering by code point.
 */
#include "platform/core/UnicodeText.h"

#include <gtest/gtest.h>

namespace zav::unicode {
namespace {

// One word in two spellings: four UTF-16 units with a single accented letter, or five with a plain
// e and a combining accent.
const QString composed = QString::fromUtf8("caf\u00e9");
const QString decomposed = QString::fromUtf8("cafe\u0301");

TEST(UnicodeTextTest, CanonicallyEquivalentTextsAreEqualWithEqualHashes)
{
    EXPECT_NE(composed, decomposed);
    EXPECT_TRUE(canonicallyEqual(composed, decomposed));
    // Equal texts must hash alike, or a hash table would miss one spelling when given the other.
    EXPECT_EQ(canonicalHash(composed), canonicalHash(decomposed));
    EXPECT_FALSE(canonicallyEqual(composed, QStringLiteral("cafe")));
}

TEST(UnicodeTextTest, CountsUserPerceivedCharacters)
{
    const struct {
        QString text;
        qsizetype count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {decomposed, 4},
        {QString::fromUtf8("\U0001F600\U0001F600"), 2},                           // surrogate pairs
        {QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1},  // joined emoji
        {QString::fromUtf8("\U0001F1E9\U0001F1EA"), 1},                           // flag
    };
    // The joined family has three emoji and two joiners, eight UTF-16 units, yet counts as 1.
    for (const auto& c : cases)
        EXPECT_EQ(characterCount(c.text), c.count) << c.text.toStdString();
}

TEST(UnicodeTextTest, FoldsCaseWithoutLocale)
{
    EXPECT_EQ(caseFolded(QStringLiteral("StraSSe")), caseFolded(QStringLiteral("strasse")));
    EXPECT_EQ(caseFolded(QStringLiteral("INFO")), QStringLiteral("info"));
}

TEST(UnicodeTextTest, OrdersByScalarNotByCodeUnit)
{
    // U+FF5E is above the surrogate range in UTF-16 but below U+1F600 as a scalar.
    const QString fullwidthTilde = QString::fromUtf8("\uFF5E");
    const QString emoji = QString::fromUtf8("\U0001F600");
    // The emoji starts with the unit 0xD83D, which is below 0xFF5E.
    EXPECT_GT(QString::compare(fullwidthTilde, emoji), 0);
    EXPECT_LT(compareByScalars(fullwidthTilde, emoji), 0);
    EXPECT_EQ(compareByScalars(QStringLiteral("ab"), QStringLiteral("ab")), 0);
    EXPECT_LT(compareByScalars(QStringLiteral("a"), QStringLiteral("ab")), 0);
    EXPECT_GT(compareByScalars(QStringLiteral("b"), QStringLiteral("ab")), 0);
}

} // namespace
} // namespace zav::unicode
