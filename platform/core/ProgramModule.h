#pragma once

#include <QFunctionPointer>
#include <QStringList>

namespace zav {

// Loads the first of `paths` that exists and holds `entry`, and returns that entry; nothing
// when none does. A relative path is taken from the program's own folder, so a module
// installed beside the program is found wherever the program was installed. The module
// stays loaded for the rest of the process.
QFunctionPointer resolveProgramModule(const QStringList& paths, const char* entry);

} // namespace zav
