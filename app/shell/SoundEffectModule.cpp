// The only part of the program that needs the multimedia libraries, loaded the first time
// a sound plays so that starting the program does not pay for them.
#include <QCoreApplication>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

extern "C" Q_DECL_EXPORT void zavPlaySoundEffect(const char* resourcePath)
{
    // One effect per sound, loaded on first use and kept for the run.
    static QHash<QString, QSoundEffect*> effects;
    const QString path = QString::fromUtf8(resourcePath);
    QSoundEffect*& effect = effects[path];
    if (!effect) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl(QStringLiteral("qrc") + path));
    }
    // A sound that is playing plays on: started again, it would only be cut short.
    if (!effect->isPlaying())
        effect->play();
}
