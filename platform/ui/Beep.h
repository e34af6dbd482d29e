#pragma once

#include <functional>

namespace zav {

// The system beep. The hook is what a beep does: the application's own beep by default,
// a counter in tests.
void beep();

using BeepHook = std::function<void()>;
// Installs a hook (an empty one restores the default) and returns the one it replaced.
BeepHook setBeepHook(BeepHook hook);

} // namespace zav
