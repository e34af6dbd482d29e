#pragma once

#include <QString>

#include <sys/stat.h>

// Folders and files that hold the user's data: created owner-only, and refused when they
// could be read or replaced by someone else. Failures throw FileSystemError.
namespace zav::owner_only {

inline constexpr mode_t folderMode = 0700;
inline constexpr mode_t fileMode = 0600;

// Creates the folder and every missing folder above it with 0700, whatever the umask.
// Folders that exist are left as they are. Throws FileSystemError::createFolder.
void createFolders(const QString& folder);

// Closes an existing folder of the program's own data tree to others (0700), for trees
// made by earlier versions. Only a real folder of this user is changed; a symbolic link or
// anyone else's folder is left alone, and a failure is ignored.
void tightenFolder(const QString& folder);

// Throws FileSystemError::notPrivate unless the path itself, not followed when it is a
// symbolic link, is a folder of this user that gives others no access.
void requirePrivateFolder(const QString& folder);

// The same check for a status read with lstat or fstat: a regular file (or a folder) of
// this user with no access for others.
void requirePrivate(const struct stat& status, const QString& path, bool folder);

} // namespace zav::owner_only
