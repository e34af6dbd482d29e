#pragma once

#include <QString>

namespace zav {

// The desktop's counterpart of the login items: the per-user autostart folder of the
// freedesktop autostart convention ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
QString autostartFolder();

// Opens the autostart folder in the desktop's file manager, making it first when it does not
// exist yet. Does nothing when the folder cannot be made.
void openAutostartFolder();

} // namespace zav
