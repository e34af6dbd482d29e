/*
 * Compares, hashes, counts and orders text by Unicode rules rather than by raw UTF-16 units.
 * Equality and hashing both go through normalization form C, and must keep sharing it for hashed
 * containers to work.
 */
#include "platform/core/UnicodeText.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

namespace zav::unicode {

bool canonicallyEqual(const QString& a, const QString& b)
{
    // Identical texts skip the cost of normalizing both.
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

std::size_t canonicalHash(const QString& text, std::size_t seed)
{
    return qHash(text.normalized(QString::NormalizationForm_C), seed);
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each boundary after the start closes one character; empty text gives 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString caseFolded(const QString& text)
{
    return text.toCaseFolded();
}

namespace {

// Reads the scalar at index and moves past it; a lone surrogate stands for itself.
char32_t nextScalar(const QString& text, qsizetype& index)
{
    const char16_t unit = text.at(index++).unicode();
    if (QChar::isHighSurrogate(unit) && index < text.size()) {
        const char16_t low = text.at(index).unicode();
        if (QChar::isLowSurrogate(low)) {
            ++index;
            return QChar::surrogateToUcs4(unit, low);
        }
    }
    return unit;
}

} // namespace

// U+1F600 is stored as D83D DE00, so by units it would sort before U+FF5E; read as a whole scalar,
// it sorts after.
int compareByScalars(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t left = nextScalar(a, i);
        const char32_t right = nextScalar(b, j);
        if (left != right)
            return left < right ? -1 : 1;
    }
    // One text is a prefix of the other here, and the longer one sorts later.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace zav::unicode
