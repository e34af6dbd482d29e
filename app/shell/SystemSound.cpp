#include "app/shell/SystemSound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

namespace zav {

namespace {

SystemSoundHook& hook()
{
    static SystemSoundHook installed;
    return installed;
}

using PlayFunction = void (*)(const char* resourcePath);

// The sound module beside the installed program, else the one in the build tree; nothing
// when neither loads (the program then plays no sounds).
PlayFunction soundPlayer()
{
    static const PlayFunction player = [] () -> PlayFunction {
        const QString installed = QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QStringLiteral(ZAV_INSTALLED_SOUND_MODULE));
        for (const QString& path : {installed, QStringLiteral(ZAV_BUILD_TREE_SOUND_MODULE)}) {
            if (!QFileInfo::exists(path))
                continue;
            QLibrary module(path);
            if (auto play = reinterpret_cast<PlayFunction>(module.resolve("zavPlaySoundEffect")))
                return play;
        }
        return nullptr;
    }();
    return player;
}

void playBundledSound(const QString& name)
{
    const QString path = QStringLiteral(":/murvale/") + name + QStringLiteral(".wav");
    if (!QFile::exists(path))
        return;
    if (const PlayFunction play = soundPlayer())
        play(path.toUtf8().constData());
}

} // namespace

void playSystemSound(const QString& name)
{
    if (hook())
        hook()(name);
    else
        playBundledSound(name);
}

SystemSoundHook setSystemSoundHook(SystemSoundHook newHook)
{
    SystemSoundHook previous = std::move(hook());
    hook() = std::move(newHook);
    return previous;
}

} // namespace zav
