/*
 * Moves the process's home folders by changing its environment: the constructor saves the old
 * values, then creates and sets the new folders, and the destructor puts the old values back.
 */
#include "tests/support/TemporaryHome.h"

#include <QDir>
#include <QList>
#include <QPair>
#include <QStandardPaths>

#include <cstdlib>

namespace zav::test {

namespace {
// A variable set in the constructor but not listed here would stay changed after the destructor.
const char* const homeVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                     "XDG_STATE_HOME"};
}

TemporaryHome::TemporaryHome()
{
    const QString root = m_directory.path();
    const QList<QPair<const char*, QString>> folders = {
        {"HOME", root},
        {"XDG_DATA_HOME", root + "/.local/share"},
        {"XDG_CONFIG_HOME", root + "/.config"},
        {"XDG_CACHE_HOME", root + "/.cache"},
        {"XDG_STATE_HOME", root + "/.local/state"},
    };
    for (const char* name : homeVariables)
        m_previous.append({name, qgetenv(name)});
    for (const auto& [name, folder] : folders) {
        QDir().mkpath(folder);
        qputenv(name, folder.toLocal8Bit());
    }
}

TemporaryHome::~TemporaryHome()
{
    for (const auto& [name, value] : m_previous) {
        // A null value means the variable was not set, an empty one that it was set to nothing.
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

} // namespace zav::test
