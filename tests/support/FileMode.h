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

// Sets the process's umask for as long as it lives, then puts the previous one back.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

} // namespace zav::test
