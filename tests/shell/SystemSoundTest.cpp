#include "app/shell/SystemSound.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zav {
namespace {

bool multimediaLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

TEST(SystemSoundTest, TheMultimediaLibrariesLoadOnlyWhenASoundFirstPlays)
{
    const SystemSoundHook previous = setSystemSoundHook({});
    EXPECT_FALSE(multimediaLoaded());
    playSystemSound(QStringLiteral("No Such Sound"));
    EXPECT_FALSE(multimediaLoaded());
    playSystemSound(QStringLiteral("Pop"));
    EXPECT_TRUE(multimediaLoaded());
    setSystemSoundHook(previous);
}

} // namespace
} // namespace zav
