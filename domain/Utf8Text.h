#pragma once

#include <QString>

namespace zav::text {

// The same text as QString::fromUtf8 gives, quicker for ASCII, which most ids, names and
// messages are. An empty input gives an empty, not a null, string.
QString fromUtf8(const char* utf8, qsizetype size);

} // namespace zav::text
