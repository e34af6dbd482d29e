#pragma once

#include <QByteArray>
#include <QString>

namespace zav {

// The longest voice message, in milliseconds (ten minutes).
inline constexpr quint32 maximumVoiceMilliseconds = 600000;

// A duration as minutes, a colon and two-digit seconds: 65000 ms is "1:05".
QString voiceDurationText(quint32 milliseconds);

// Seconds as whole milliseconds, rounded half away from zero and kept within 0…600000;
// a duration that is not a finite number is 0.
quint32 voiceMilliseconds(double seconds);

// The path "<prefix><lower-case UUID><suffix>" in the user's private temporary folder.
// Nothing is created.
QString privateTemporaryPath(const QString& prefix, const QString& suffix);

// Creates the private temporary folder (0700) or makes the one there private again, and
// sweeps the files an earlier run left behind. Throws FileSystemError.
void preparePrivateTemporaryFolder();

// Removes every file in the private temporary folder: what a run that ended without
// cleaning up left behind. Only for the start of the program's single instance.
// Throws FileSystemError when the folder cannot be made private.
void removeLeftoverTemporaryFiles();

// Writes `bytes` to a new owner-only (0600) file at `path`, which must not exist yet.
// Throws FileSystemError; nothing is left behind on failure.
void writeNewPrivateFile(const QString& path, const QByteArray& bytes);

// Removes a file; a failure is of no concern to the caller.
void removeFileQuietly(const QString& path);

// A name from someone else made safe to offer in a save panel: its last path component,
// without control characters and without leading dots or spaces; `fallback` when nothing
// is left.
QString cleanedFileName(const QString& name, const QString& fallback);

} // namespace zav
