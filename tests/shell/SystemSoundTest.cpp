#include "app/shell/SystemSound.h"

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

} // namespace
} // namespace zav
