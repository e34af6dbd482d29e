#include "app/shell/SystemSound.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

namespace zav {

namespace {

SystemSoundHook& hook()
{
    static SystemSoundHook installed;
    return installed;
}

void playBundledSound(const QString& name)
{
    // One effect per sound, loaded on first use and kept for the run.
    static QHash<QString, QSoundEffect*> effects;
    QSoundEffect*& effect = effects[name];
    if (!effect) {
        const QString path = QStringLiteral(":/murvale/") + name + QStringLiteral(".wav");
        if (!QFile::exists(path)) {
            effects.remove(name);
            return;
        }
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl(QStringLiteral("qrc") + path));
    }
    effect->play();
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
