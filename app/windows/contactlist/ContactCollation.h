#pragma once

#include <QCollator>
#include <QString>

namespace zav {

// The user's collation, ignoring case: labels that differ only in case, or in ways the
// locale treats as equal, compare equal. One instance serves the main thread.
const QCollator& labelCollator();

} // namespace zav
