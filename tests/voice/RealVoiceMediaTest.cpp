/*
 * Runs VoiceRecordingWindowController against the real Qt Multimedia and checks when that module
 * is loaded, what happens without a microphone, and a full recording, preview and sending. The
 * last test starts its own PulseAudio server and points this process at it through PULSE_SERVER.
 * The two tests that depend on audio devices skip themselves where the machine does not offer what
 * they need. Progress is followed by reading the status label while events are processed under a
 * time limit.
 */
#include "app/windows/voice/VoiceMessageWindow.h"
#include "app/windows/voice/VoiceRecordingWindowController.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileMode.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/ScriptedFilePanels.h"

#include <QAudioDevice>
#include <QFile>
#include <QLabel>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>


// The machine's own microphone and speakers through Qt Multimedia, where there are any.
namespace zav {
namespace {

QString statusText(const VoiceRecordingWindowController& controller)
{
    return controller.window()->findChild<QLabel*>(QStringLiteral("status"))->text();
}

// Linux lists the files mapped into this process in /proc/self/maps. Where that cannot be opened
// the answer is false, the same as for not loaded.
bool voiceMediaModuleLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmurvale_voice_media");
}

// The program starts without the multimedia libraries; the first voice window that records
// or plays brings them in.
TEST(RealVoiceMedia, TheMultimediaModuleLoadsOnlyWhenFirstNeeded)
{
    // Holds only while nothing earlier in the process has loaded the module, so this test depends
    // on running before others that record or play.
    ASSERT_FALSE(voiceMediaModuleLoaded());
    test::TemporaryRuntimeFolder runtime;
    VoiceRecordingWindowController controller(123456, nullptr);
    controller.window()->show();
    EXPECT_FALSE(voiceMediaModuleLoaded());
    controller.toggleRecording();
    EXPECT_TRUE(voiceMediaModuleLoaded());
    controller.cancel();
}

TEST(RealVoiceMedia, WithoutAnInputDeviceRecordingSaysSoAndNeitherHangsNorCrashes)
{
    if (!QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "this machine has an input device";
    test::TemporaryRuntimeFolder runtime;
    test::BeepCounter beeps;
    VoiceRecordingWindowController controller(123456, nullptr);
    controller.window()->show();
    controller.toggleRecording();
    EXPECT_EQ(statusText(controller), QStringLiteral("Could not start recording"));
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(controller.isTimerRunning());
    controller.cancel();
    EXPECT_TRUE(runtime.privateFiles().isEmpty());
}

// A sound server of the test's own, with a silent speaker whose output is also the
// microphone, so the whole path from recording to playing back runs without sound hardware.
// (Qt lists no monitor as an input, hence the remapped source; the server's null source
// sometimes delivers no data at all.)
class PrivateSoundServer {
public:
    PrivateSoundServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty())
            return;
        const QString socket = m_folder.filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the child process gets these paths, so the server keeps its runtime files and state
        // inside the temporary folder, apart from a user's own server.
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.filePath(QStringLiteral("state")));
        m_server.setProcessEnvironment(environment);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        // With -n the server reads no default script, so it has just the modules loaded here, and
        // the idle time of -1 keeps it from exiting while no client is connected.
        m_server.start(program, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                 QStringLiteral("-n"), QStringLiteral("--use-pid-file=false"),
                                 QStringLiteral("--disable-shm=true"),
                                 QStringLiteral("--load=module-null-sink sink_name=murvale_speaker"),
                                 QStringLiteral("--load=module-remap-source master=murvale_speaker.monitor source_name=murvale_microphone"),
                                 QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        // A started process is not yet listening, so the wait goes on until its socket file
        // appears, for at most 10 seconds.
        if (!m_server.waitForStarted() || !test::processEventsUntil([&] { return QFile::exists(socket); }, 10000))
            return;
        // Audio code in this process finds the server through this variable, so it has to be set
        // before the devices are first looked up.
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        m_running = true;
    }

    ~PrivateSoundServer()
    {
        // Judged by the process state and not by m_running, since the server may have started
        // without its socket appearing in time. It gets five seconds to end by itself before it is
        // killed.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
        if (m_running)
            qunsetenv("PULSE_SERVER");
    }

    bool isRunning() const { return m_running; }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    bool m_running = false;
};

using test::modeOf;

TEST(RealVoiceMedia, ATwoSecondRecordingIsMeasuredAndPlaysBack)
{
    PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << "no sound server can be started here";
    if (QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "the sound server's microphone is not seen (devices were looked up before it started)";

    test::TemporaryRuntimeFolder runtime;
    QString sentPath;
    quint32 sentMilliseconds = 0;
    auto controller = std::make_unique<VoiceRecordingWindowController>(
        123456, [&](const QString& path, quint32 milliseconds) {
            sentPath = path;
            sentMilliseconds = milliseconds;
        });
    controller->window()->show();

    controller->toggleRecording();
    ASSERT_EQ(statusText(*controller), QStringLiteral("Recording…"));
    const QStringList underTwoSeconds{QStringLiteral("Recording…"), QStringLiteral("Recording… 0:00"),
                                      QStringLiteral("Recording… 0:01")};
    // The wait ends on the first text outside the list, normally 0:02, but an error text would end
    // it too; the next check tells them apart.
    ASSERT_TRUE(test::processEventsUntil([&] { return !underTwoSeconds.contains(statusText(*controller)); }, 60000))
        << statusText(*controller).toStdString();
    ASSERT_TRUE(statusText(*controller).startsWith(QStringLiteral("Recording… 0:0")))
        << statusText(*controller).toStdString();
    controller->toggleRecording();
    // Stopping may finish later, so the status is awaited. Recorded does not begin with Recording,
    // so the finished text ends the wait.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return !statusText(*controller).startsWith(QStringLiteral("Recording")); }, 60000));
    EXPECT_TRUE(statusText(*controller).startsWith(QStringLiteral("Recorded 0:0"))) << statusText(*controller).toStdString();
    EXPECT_GE(controller->durationMilliseconds(), 1500u);
    EXPECT_LE(controller->durationMilliseconds(), 4000u);
    EXPECT_EQ(modeOf(controller->filePath()), 0600u);

    controller->togglePreview();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return statusText(*controller) == QStringLiteral("Preview finished"); }, 60000))
        << statusText(*controller).toStdString();

    controller->send();
    EXPECT_EQ(sentPath, controller->filePath());
    EXPECT_EQ(sentMilliseconds, controller->durationMilliseconds());
    // The callback's receiver is left with the file, so the test removes it itself. The folder
    // must then be empty once the controller is gone.
    QFile::remove(sentPath);
    controller.reset();
    EXPECT_TRUE(runtime.privateFiles().isEmpty()) << runtime.privateFiles().join(u' ').toStdString();
}

} // namespace
} // namespace zav
