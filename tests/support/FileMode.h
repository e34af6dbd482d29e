#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace zav::test {

// The permission bits of the file at path (0 when it can't be read).
inline unsigned modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

} // namespace zav::test
