/*
 * Tests a directory result against a typed query. A query that parses as a number is settled by
 * UIN; other queries need enough real characters and are then tried on three name fields in turn.
 * Name matching folds both sides and splits them into user-perceived characters, so wildcards and
 * letters are compared as whole characters.
 */
#include "domain/DirectoryMatcher.h"

#include "platform/core/DecimalText.h"
#include "platform/core/UnicodeText.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>
#include <vector>

namespace zav::DirectoryMatcher {

namespace {

constexpr QStringView anyRun = u"*";
constexpr QStringView anyOne = u"?";

QList<QString> characters(const QString& text)
{
    QList<QString> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

QString folded(const QString& text)
{
    // Composing comes last because folding can leave text unnormalised; equivalent spellings then
    // compare equal unit by unit.
    return unicode::caseFolded(text).normalized(QString::NormalizationForm_C);
}

qsizetype nonWildcardCharacters(const QString& query)
{
    qsizetype count = 0;
    for (const QString& character : characters(query)) {
        if (character != anyRun && character != anyOne)
            ++count;
    }
    return count;
}

} // namespace

bool wildcardMatch(const QString& text, const QString& pattern)
{
    const QString foldedText = folded(text);
    const QString foldedPattern = folded(pattern);
    // Wildcards are whole characters, as the matching below reads them: a "*" that carries
    // a combining mark is a character of its own, not a wildcard.
    const QList<QString> patternCharacters = characters(foldedPattern);
    const bool hasWildcard = std::any_of(patternCharacters.cbegin(), patternCharacters.cend(),
                                         [](const QString& p) { return p == anyRun || p == anyOne; });
    if (!hasWildcard)
        return foldedText.contains(foldedPattern);

    const QList<QString> textCharacters = characters(foldedText);
    // One column more than there are characters, for the empty prefix.
    const std::size_t width = std::size_t(textCharacters.size()) + 1;
    // row[j]: the pattern read so far matches the first j characters of the text.
    std::vector<char> row(width, 0);
    std::vector<char> next(width, 0);
    // Before any pattern is read, only the empty prefix matches.
    row[0] = 1;
    for (const QString& p : patternCharacters) {
        // Either the run takes nothing more (row[j]) or it takes one more character (next[j - 1]).
        // With text "anna" and pattern "a*a" the rows after each step are 01000, 01111 and 00001,
        // so the whole text matches.
        if (p == anyRun) {
            next[0] = row[0];
            for (std::size_t j = 1; j < width; ++j)
                next[j] = row[j] || next[j - 1];
        } else if (p == anyOne) {
            next[0] = 0;
            for (std::size_t j = 1; j < width; ++j)
                next[j] = row[j - 1];
        } else {
            next[0] = 0;
            for (std::size_t j = 1; j < width; ++j)
                next[j] = row[j - 1] && textCharacters.at(qsizetype(j - 1)) == p;
        }
        // The swapped-out row keeps old values, so each branch above has to write every column,
        // next[0] included.
        row.swap(next);
    }
    return row[width - 1] != 0;
}

bool matches(const DirectoryResult& result, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    // The names are not tried after this, so a nickname made of digits is not found by typing it.
    if (const auto uin = parseUnsignedDecimal(trimmed))
        return result.uin == *uin;
    // "a*" counts one character and is refused; "a?b" counts two and goes on.
    if (nonWildcardCharacters(trimmed) < 2)
        return false;
    return wildcardMatch(result.nickname, trimmed) || wildcardMatch(result.firstName, trimmed) ||
           wildcardMatch(result.lastName, trimmed);
}

} // namespace zav::DirectoryMatcher
