#pragma once

#include "domain/DirectoryResult.h"

#include <QString>

// The quick-search rule for directory results: a number searches by UIN; anything else
// searches the names, ignoring letter case, with "*" (any run) and "?" (one character)
// as wildcards.
namespace zav::DirectoryMatcher {

// A blank query matches everything. A query of fewer than two characters besides
// wildcards matches nothing. The public e-mail is never searched.
bool matches(const DirectoryResult& result, const QString& query);

// Without wildcards: the text contains the pattern anywhere. With a wildcard: the pattern
// matches the whole text, character by character (user-perceived characters). Both are
// case-folded without locale rules; canonically equivalent characters are equal.
bool wildcardMatch(const QString& text, const QString& pattern);

} // namespace zav::DirectoryMatcher
