#pragma once

#include <QString>

class QWidget;

namespace zav {

// The path as the user knows it: the home folder written "~".
QString pathForPeople(const QString& path);

// Asks whether the desktop should start the program at login (or stop doing so, when it
// already does), changes the autostart entry on "yes", and says what came of it: the entry
// written or removed, or why the file system refused. programPath is what the entry starts.
void changeStartAtLogin(QWidget* parent, const QString& programPath);

} // namespace zav
