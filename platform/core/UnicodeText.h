#pragma once

#include <QString>

#include <cstddef>

namespace zav::unicode {

// Canonical equivalence: texts that differ only in how their characters are composed
// ("é" as one code point or as "e" plus a combining accent) are equal.
bool canonicallyEqual(const QString& a, const QString& b);

// A hash consistent with canonicallyEqual.
std::size_t canonicalHash(const QString& text, std::size_t seed = 0);

// The number of user-perceived characters (extended grapheme clusters).
qsizetype characterCount(const QString& text);

// Unicode simple case folding (one code point to one), the same in every locale.
QString caseFolded(const QString& text);

// Orders by Unicode scalar value, code point by code point; UTF-16 code unit order
// differs for characters outside the Basic Multilingual Plane.
int compareByScalars(const QString& a, const QString& b);

} // namespace zav::unicode
