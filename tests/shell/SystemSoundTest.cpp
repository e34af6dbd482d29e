#include "app/shell/SystemSound.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace zav {
namespace {

bool soundModuleLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmurvale_sound");
}

TEST(SystemSoundTest, TheSoundModuleLoadsOnlyWhenASoundFirstPlays)
{
    const SystemSoundHook previous = setSystemSoundHook({});
    EXPECT_FALSE(soundModuleLoaded());
    playSystemSound(QStringLiteral("No Such Sound"));
    EXPECT_FALSE(soundModuleLoaded());
    playSystemSound(QStringLiteral("Pop"));
    EXPECT_TRUE(soundModuleLoaded());
    setSystemSoundHook(previous);
}

// A burst of messages handled in one turn of the event loop asks for the message sound once a
// message: the sound is playing already after the first, and plays once.
TEST(SystemSoundTest, ASoundAskedForAgainInTheSameTurnPlaysOnce)
{
    QStringList played;
    SystemSoundHook previous = setSystemSoundHook([&](const QString& name) { played.append(name); });
    for (int i = 0; i < 3; ++i)
        playSystemSound(QStringLiteral("Glass"));
    playSystemSound(QStringLiteral("Pop"));
    EXPECT_EQ(played, QStringList({QStringLiteral("Glass"), QStringLiteral("Pop")}));

    QCoreApplication::processEvents(); // the next turn
    playSystemSound(QStringLiteral("Glass"));
    EXPECT_EQ(played, QStringList({QStringLiteral("Glass"), QStringLiteral("Pop"), QStringLiteral("Glass")}));
    setSystemSoundHook(std::move(previous));
}

} // namespace
} // namespace zav
