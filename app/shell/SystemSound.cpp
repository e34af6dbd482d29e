#include "app/shell/SystemSound.h"

#include "platform/core/ProgramModule.h"

#include <QFile>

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
    static const auto player = reinterpret_cast<PlayFunction>(resolveProgramModule(
        {QStringLiteral(ZAV_SOUND_MODULE_INSTALLED), QStringLiteral(ZAV_SOUND_MODULE_BUILD_TREE)},
        "zavPlaySoundEffect"));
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
