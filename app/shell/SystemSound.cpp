#include "app/shell/SystemSound.h"

#include "platform/core/ProgramModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QThread>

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

// A sound that is playing is not started again. Asked for again within the same turn of the
// event loop (a burst of messages handled together), it is surely still playing: it plays
// once, and the requests after the first cost nothing.
QSet<QString>& soundsStartedThisTurn()
{
    static QSet<QString> started;
    return started;
}

// Whether the sound was started earlier in this turn; remembers that it is started now.
bool startedEarlierThisTurn(const QString& name)
{
    QSet<QString>& started = soundsStartedThisTurn();
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return false;
    if (started.contains(name))
        return true;
    if (started.isEmpty())
        QMetaObject::invokeMethod(application, [] { soundsStartedThisTurn().clear(); }, Qt::QueuedConnection);
    started.insert(name);
    return false;
}

} // namespace

void playSystemSound(const QString& name)
{
    if (startedEarlierThisTurn(name))
        return;
    if (hook())
        hook()(name);
    else
        playBundledSound(name);
}

SystemSoundHook setSystemSoundHook(SystemSoundHook newHook)
{
    SystemSoundHook previous = std::move(hook());
    hook() = std::move(newHook);
    soundsStartedThisTurn().clear();
    return previous;
}

} // namespace zav
