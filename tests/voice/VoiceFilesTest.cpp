/*
 * Checks how voice durations become bounded whole milliseconds and display text, and how private
 * temporary files refuse to be overwritten and are cleared when left over.
 */
#include "app/windows/voice/VoiceFiles.h"
#include "platform/core/PrivateTemporaryFolder.h"
#include "tests/support/ScriptedFilePanels.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace zav {
namespace {

TEST(VoiceFiles, DurationsAreWholeMillisecondsWithinTenMinutes)
{
    // Rounding goes to the nearest millisecond, so 0.0005 gives 1 while 599.9994 gives 599999. The
    // text drops the part second, hence 9:59 there. 601 is held to 600000, and negative, NaN and
    // infinite input all give 0.
    const struct {
        double seconds;
        quint32 milliseconds;
        const char* text;
    } cases[] = {
        {0.0004, 0, "0:00"},
        {0.0005, 1, "0:00"},
        {0.999, 999, "0:00"},
        {65, 65000, "1:05"},
        {599.9994, 599999, "9:59"},
        {601, 600000, "10:00"},
        {-3, 0, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "0:00"},
        {std::numeric_limits<double>::infinity(), 0, "0:00"},
    };
    for (const auto& duration : cases) {
        SCOPED_TRACE(duration.seconds);
        EXPECT_EQ(voiceMilliseconds(duration.seconds), duration.milliseconds);
        EXPECT_EQ(voiceDurationText(duration.milliseconds), QString::fromLatin1(duration.text));
    }
}

TEST(VoiceFiles, StartingUpRemovesWhatAnEarlierRunLeftBehind)
{
    test::TemporaryRuntimeFolder runtime;
    preparePrivateTemporaryFolder();
    const QString path = privateTemporaryPath(QStringLiteral("zav2-voice-"), QStringLiteral(".m4a"));
    writeNewPrivateFile(path, "left over");
    EXPECT_THROW(writeNewPrivateFile(path, "again"), std::exception) << "an existing file is never reused";
    ASSERT_EQ(runtime.privateFiles().size(), 1);

    // The count of one above shows that there was something to remove.
    removeLeftoverTemporaryFiles();
    EXPECT_TRUE(runtime.privateFiles().isEmpty());
}

} // namespace
} // namespace zav
