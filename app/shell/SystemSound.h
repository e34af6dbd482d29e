#pragma once

#include <QString>

#include <functional>

namespace zav {

// Plays one of the program's own event sounds by name ("Pop", "Glass"). A name the
// program has no sound for plays nothing. A sound that is playing is not started again: asked
// for again within the same turn of the event loop, it plays once.
void playSystemSound(const QString& name);

using SystemSoundHook = std::function<void(const QString& name)>;
// Installs what playing a sound does (an empty hook restores the real sounds) and returns
// the hook it replaced; tests record the names instead of sounding them.
SystemSoundHook setSystemSoundHook(SystemSoundHook hook);

} // namespace zav
