#pragma once

#include <QString>

namespace zav {

// Starting the program when the user logs in, the freedesktop way: the program's desktop
// entry in the per-user autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart), which every desktop session reads at login.
QString autostartFolder();
QString autostartEntryPath();

// Whether the desktop starts the program at login: its entry is in the autostart folder.
bool startsAtLogin();

// Writes the entry, which starts the given program, making the folder when there is none
// (the entry and the folders made for it writable by the user alone); removes it again.
// Both throw FileSystemError when the file system refuses.
void startAtLogin(const QString& programPath);
void stopStartingAtLogin();

// The entry's text for a program: the path quoted as the desktop entry format asks.
QByteArray autostartEntry(const QString& programPath);

} // namespace zav
