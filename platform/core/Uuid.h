#pragma once

#include <QString>

namespace zav {

// A new random (version 4) UUID in its lower-case 36-character text form.
QString makeLowercaseUuid();

} // namespace zav
