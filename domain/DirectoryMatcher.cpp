#include "domain/DirectoryMatcher.h"

#include "platform/core/UnicodeText.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <limits>
#include <optional>
#include <vector>

namespace zav::DirectoryMatcher {

namespace {

constexpr QStringView anyRun = u"*";
constexpr QStringView anyOne = u"?";

// An optional "+" or "-", then ASCII digits only, fitting 64 unsigned bits; "-" only
// for zero.
std::optional<quint64> unsignedNumber(const QString& text)
{
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text.at(index) == u'+' || text.at(index) == u'-')) {
        negative = text.at(index) == u'-';
        ++index;
    }
    if (index == text.size())
        return std::nullopt;
    quint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t c = text.at(index).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c - u'0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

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
    if (!foldedPattern.contains(u'*') && !foldedPattern.contains(u'?'))
        return foldedText.contains(foldedPattern);

    const QList<QString> textCharacters = characters(foldedText);
    const std::size_t width = std::size_t(textCharacters.size()) + 1;
    // row[j]: the pattern read so far matches the first j characters of the text.
    std::vector<char> row(width, 0);
    std::vector<char> next(width, 0);
    row[0] = 1;
    for (const QString& p : characters(foldedPattern)) {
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
        row.swap(next);
    }
    return row[width - 1] != 0;
}

bool matches(const DirectoryResult& result, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    if (const auto uin = unsignedNumber(trimmed))
        return result.uin == *uin;
    if (nonWildcardCharacters(trimmed) < 2)
        return false;
    return wildcardMatch(result.nickname, trimmed) || wildcardMatch(result.firstName, trimmed) ||
           wildcardMatch(result.lastName, trimmed);
}

} // namespace zav::DirectoryMatcher
