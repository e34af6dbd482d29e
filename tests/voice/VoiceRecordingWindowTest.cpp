/*
 * Drives the voice recording window through scripted media, so stopping, measuring, opening a
 * preview and the microphone answer advance when a test says so. The fixture builds a controller
 * whose send handler notes the path, the length and whether the file existed at that moment. A
 * take goes from toggleRecording through finishStopping to answerOpen, and a test that leaves out
 * a step stays in the state before it. Expectations then cover texts, buttons, timer, beeps and
 * the files left in the runtime folder.
 */
#include "app/windows/voice/VoiceMessageWindow.h"
#include "app/windows/voice/VoiceRecordingWindowController.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/ScriptedFilePanels.h"
#include "tests/support/ScriptedVoiceMedia.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zav {
namespace {

using test::ScriptedVoiceMedia;

constexpr quint64 peer = 123456;

void settle()
{
    // Objects handed to deleteLater wait for an event loop, which these tests do not run. Sending
    // the posted deletions for all receivers destroys them at once, so a QPointer can be checked
    // straight afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class VoiceRecordingWindowTest : public testing::Test {
protected:
    // Also called by hand to start over. The new controller is built before the old one is
    // released, and c is moved to it afterwards.
    void SetUp() override
    {
        controller = std::make_unique<VoiceRecordingWindowController>(
            peer, [this](const QString& path, quint32 milliseconds) {
                sent.append({path, milliseconds});
                // Checked inside the handler, since a look after send returns could not tell
                // whether the file was there at the handover.
                fileExistedWhenSent = QFile::exists(path);
            });
        c = controller.get();
        // toggleRecording does nothing while the window is hidden, so it has to be shown first.
        c->window()->show();
    }

    QLabel* status() const { return c->window()->findChild<QLabel*>(QStringLiteral("status")); }
    QSlider* seek() const { return c->window()->findChild<QSlider*>(QStringLiteral("seek")); }
    QPushButton* button(const char* name) const
    {
        return c->window()->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Records a take whose file the media measure at `seconds` (nothing: unreadable).
    void recordTake(std::optional<double> seconds)
    {
        // The first call starts the recorder and the second asks it to stop. The file is measured
        // once the recorder reports that it has finished, so the two answers have to come in this
        // order.
        c->toggleRecording();
        c->toggleRecording();
        media.finishStopping();
        media.answerOpen(seconds);
    }

    void startPreview(double seconds)
    {
        // Opens a player for the take, which starts playing when the open is answered. Later
        // presses reuse that player, so they need no answerOpen.
        c->togglePreview();
        media.answerOpen(seconds);
    }

    // What changes from state to state. Record and Cancel stay enabled in all the looks checked
    // here, so expectLook tests them without a field.
    struct Look {
        QString status;
        QString record;
        bool previewEnabled;
        QString preview;
        bool sendEnabled;
        bool seekEnabled;
    };

    void expectLook(const Look& look) const
    {
        EXPECT_EQ(status()->text(), look.status);
        EXPECT_EQ(button("recordButton")->text(), look.record);
        EXPECT_TRUE(button("recordButton")->isEnabled());
        EXPECT_EQ(button("previewButton")->isEnabled(), look.previewEnabled);
        EXPECT_EQ(button("previewButton")->text(), look.preview);
        EXPECT_EQ(button("sendButton")->isEnabled(), look.sendEnabled);
        EXPECT_EQ(seek()->isEnabled(), look.seekEnabled);
        EXPECT_TRUE(button("cancelButton")->isEnabled());
    }

    // Members are destroyed in reverse order, so the controller goes while the scripted media and
    // the runtime folder still exist; keep those two declared before it.
    test::TemporaryRuntimeFolder runtime;
    ScriptedVoiceMedia media;
    test::BeepCounter beeps;
    QList<QPair<QString, quint32>> sent;
    bool fileExistedWhenSent = false;
    std::unique_ptr<VoiceRecordingWindowController> controller;
    VoiceRecordingWindowController* c = nullptr; // also while a presented window owns it
};

TEST_F(VoiceRecordingWindowTest, WindowHasItsFramesTextsAndNoFileYet)
{
    VoiceMessageWindow* window = controller->window();
    // The status label spans 16 to 374 in a window 390 wide, leaving 16 on both sides. Buttons
    // start 91 apart, which is 84 of width and 7 of gap: 16, 107, 198, 289.
    EXPECT_EQ(window->size(), QSize(390, 150));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Voice Message — UIN 123456"));
    EXPECT_EQ(status()->geometry(), QRect(16, 18, 358, 20));
    EXPECT_EQ(status()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(status()->accessibleName(), QStringLiteral("Recording status"));
    EXPECT_EQ(seek()->geometry(), QRect(16, 48, 358, 24));
    EXPECT_EQ(seek()->accessibleName(), QStringLiteral("Voice preview position"));
    const struct {
        const char* name;
        QString title;
        QString accessibleName;
        int x;
    } buttons[] = {
        {"recordButton", QStringLiteral("Record"), QStringLiteral("Record voice message"), 16},
        {"previewButton", QStringLiteral("Preview"), QStringLiteral("Preview or pause"), 107},
        {"sendButton", QStringLiteral("Send"), QStringLiteral("Send voice message"), 198},
        {"cancelButton", QStringLiteral("Cancel"), QStringLiteral("Cancel voice message"), 289},
    };
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(button(expected.name)->text(), expected.title);
        EXPECT_EQ(button(expected.name)->accessibleName(), expected.accessibleName);
        EXPECT_EQ(button(expected.name)->geometry(), QRect(expected.x, 92, 84, 30));
    }
    expectLook({QStringLiteral("Ready to record"), QStringLiteral("Record"), false, QStringLiteral("Preview"), false,
                false});
    EXPECT_TRUE(controller->filePath().endsWith(QStringLiteral(".m4a")));
    EXPECT_TRUE(QFileInfo(controller->filePath()).fileName().startsWith(QStringLiteral("zav2-voice-")));
    // The path is settled when the controller is built, but nothing is on disk yet, so a window
    // closed unused has no file to remove.
    EXPECT_FALSE(QFile::exists(controller->filePath()));
}

TEST_F(VoiceRecordingWindowTest, PassesThroughEveryStateOfATake)
{
    controller->toggleRecording();
    expectLook({QStringLiteral("Recording…"), QStringLiteral("Stop"), false, QStringLiteral("Preview"), false, false});
    EXPECT_EQ(media.lastRecorder()->path, controller->filePath());
    EXPECT_TRUE(controller->isTimerRunning());

    // Progress is asked for directly instead of waiting for the timer. 65.0004 seconds round to
    // 65000 milliseconds and read 1:05.
    media.lastRecorder()->currentTime = 65.0004;
    controller->updateProgress();
    EXPECT_EQ(status()->text(), QStringLiteral("Recording… 1:05"));

    controller->toggleRecording();
    EXPECT_TRUE(media.lastRecorder()->stopRequested);
    EXPECT_FALSE(controller->isTimerRunning());
    media.finishStopping();
    // The length of a take comes from measuring the file, not from the recorder's clock: the clock
    // stood at 65.0004, but the window reports 7.2 seconds, or 7200 milliseconds.
    media.answerOpen(7.2);
    expectLook({QStringLiteral("Recorded 0:07"), QStringLiteral("Record"), true, QStringLiteral("Preview"), true, true});
    EXPECT_EQ(controller->durationMilliseconds(), 7200u);
    EXPECT_EQ(seek()->value(), 0);

    startPreview(7.2);
    expectLook({QStringLiteral("Playing preview…"), QStringLiteral("Record"), true, QStringLiteral("Pause"), true, true});
    EXPECT_TRUE(media.lastPlayer()->playing);
    media.lastPlayer()->currentTime = 3.6;
    controller->updateProgress();
    EXPECT_EQ(seek()->value(), seek()->maximum() / 2);

    controller->togglePreview();
    expectLook({QStringLiteral("Preview paused"), QStringLiteral("Record"), true, QStringLiteral("Preview"), true, true});
    EXPECT_FALSE(media.lastPlayer()->playing);

    controller->togglePreview();
    EXPECT_EQ(status()->text(), QStringLiteral("Playing preview…"));
    media.finishPlaying();
    expectLook({QStringLiteral("Preview finished"), QStringLiteral("Record"), true, QStringLiteral("Preview"), true, true});
    EXPECT_EQ(seek()->value(), seek()->maximum());
    EXPECT_FALSE(controller->isTimerRunning());

    // The player stays: the next press plays the take again from the start.
    controller->togglePreview();
    EXPECT_EQ(media.pendingOpens(), 0);
    // Three plays on one player: the first preview, the resume after the pause and this replay.
    EXPECT_EQ(media.lastPlayer()->plays, 3);
    EXPECT_EQ(media.lastPlayer()->currentTime, 0);
}

TEST_F(VoiceRecordingWindowTest, MovingTheSliderSeeksThePreview)
{
    recordTake(10);
    startPreview(10);
    // A quarter of the slider over 10 seconds is 2.5. The division is in whole numbers, so the
    // exact comparison relies on a maximum that four divides.
    seek()->setValue(seek()->maximum() / 4);
    EXPECT_DOUBLE_EQ(media.lastPlayer()->currentTime, 2.5);
}

TEST_F(VoiceRecordingWindowTest, StopsByItselfAtTenMinutesAndNeverMeasuresMore)
{
    controller->toggleRecording();
    media.lastRecorder()->currentTime = 599.9994;
    controller->updateProgress();
    EXPECT_EQ(status()->text(), QStringLiteral("Recording… 9:59"));
    EXPECT_FALSE(media.lastRecorder()->stopRequested);

    // The update that finds the limit reached holds the text at 10:00 and also asks the recorder
    // to stop, without a press of the button.
    media.lastRecorder()->currentTime = 600.2;
    controller->updateProgress();
    EXPECT_EQ(status()->text(), QStringLiteral("Recording… 10:00"));
    EXPECT_TRUE(media.lastRecorder()->stopRequested);

    media.finishStopping();
    // The file measures past the limit, 600.7 seconds, yet 600000 milliseconds are sent: the
    // length is clamped after measuring too.
    media.answerOpen(600.7);
    EXPECT_EQ(status()->text(), QStringLiteral("Recorded 10:00"));
    controller->send();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).second, 600000u);
}

TEST_F(VoiceRecordingWindowTest, ATakeThatMeasuresNothingCannotBeSent)
{
    // None of these gives a length above 0: the first has no answer, NaN counts as 0, and 0.0004
    // seconds round down to 0.
    const struct {
        const char* name;
        std::optional<double> seconds;
    } cases[] = {
        {"unreadable file", std::nullopt},
        {"no finite length", std::numeric_limits<double>::quiet_NaN()},
        {"under half a millisecond", 0.0004},
    };
    for (const auto& take : cases) {
        SCOPED_TRACE(take.name);
        recordTake(take.seconds);
        expectLook({QStringLiteral("Nothing was recorded"), QStringLiteral("Record"), false, QStringLiteral("Preview"),
                    false, false});
        // Called past the disabled button, so the controller itself has to refuse an empty take.
        controller->send();
        EXPECT_TRUE(sent.isEmpty());
    }
}

TEST_F(VoiceRecordingWindowTest, ARecorderThatDoesNotStartDropsThePreviousTake)
{
    // The first two cases fail inside toggleRecording. The third lets the recording start and then
    // reports a failure, which has to end in the same look, beep and cleanup.
    const struct {
        const char* name;
        std::function<void(ScriptedVoiceMedia&)> breakMedia;
        bool breaksAfterStarting;
    } cases[] = {
        {"no recorder", [](ScriptedVoiceMedia& m) { m.recorderAvailable = false; }, false},
        {"record refused", [](ScriptedVoiceMedia& m) { m.recordingStarts = false; }, false},
        {"broke down", [](ScriptedVoiceMedia&) {}, true},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        // The case before may have switched these off, and recordTake needs both.
        media.recorderAvailable = true;
        media.recordingStarts = true;
        recordTake(4);
        ASSERT_TRUE(QFile::exists(controller->filePath()));
        // Beeps add up over the cases, so the expectation is one more than before, not a fixed
        // total.
        const int beepsBefore = beeps.count();

        failure.breakMedia(media);
        controller->toggleRecording();
        if (failure.breaksAfterStarting)
            media.failRecording();

        expectLook({QStringLiteral("Could not start recording"), QStringLiteral("Record"), false,
                    QStringLiteral("Preview"), false, false});
        EXPECT_EQ(beeps.count(), beepsBefore + 1);
        EXPECT_EQ(controller->durationMilliseconds(), 0u);
        EXPECT_FALSE(QFile::exists(controller->filePath()));
        EXPECT_FALSE(controller->isTimerRunning());
    }
}

TEST_F(VoiceRecordingWindowTest, MicrophoneAuthorizationDecidesWhetherRecordingStarts)
{
    const QString denied = QStringLiteral("Enable the microphone in the desktop's privacy settings");
    for (MicrophoneAuthorization refusal : {MicrophoneAuthorization::denied, MicrophoneAuthorization::restricted}) {
        media.authorization = refusal;
        controller->toggleRecording();
        EXPECT_EQ(status()->text(), denied);
        EXPECT_FALSE(media.lastRecorder());
    }

    media.authorization = MicrophoneAuthorization::notDetermined;
    controller->toggleRecording();
    ASSERT_TRUE(media.accessRequested());
    media.answerAccess(false);
    EXPECT_EQ(status()->text(), QStringLiteral("Microphone access was denied"));
    EXPECT_FALSE(media.lastRecorder());

    // The earlier refusal does not settle the matter: this press asks again, and a granted answer
    // starts recording without another press.
    controller->toggleRecording();
    media.answerAccess(true);
    EXPECT_EQ(status()->text(), QStringLiteral("Recording…"));
    ASSERT_TRUE(media.lastRecorder());
    EXPECT_TRUE(media.lastRecorder()->recording);
}

TEST_F(VoiceRecordingWindowTest, AnAccessAnswerAfterTheWindowClosedChangesNothing)
{
    media.authorization = MicrophoneAuthorization::notDetermined;
    controller->toggleRecording();
    // The request is still unanswered when the window closes. Granting it afterwards must not
    // start a recording that no window shows.
    controller->cancel();
    media.answerAccess(true);
    EXPECT_FALSE(media.lastRecorder());
    EXPECT_EQ(status()->text(), QStringLiteral("Ready to record"));

    // Now the controller is destroyed, not just closed, while a request is open. From here c still
    // points to the first controller, so status() and button() must not be used.
    controller.reset();
    controller = std::make_unique<VoiceRecordingWindowController>(peer, nullptr);
    controller->window()->show();
    controller->toggleRecording();
    controller.reset();
    media.answerAccess(false); // the controller is gone: nothing to change, nothing to crash
}

TEST_F(VoiceRecordingWindowTest, RecordingAgainReplacesTheTake)
{
    recordTake(4);
    startPreview(4);
    // Starting over while the preview plays gives up the player, and the length returns to 0 at
    // once, so the old take does not count as the result of the new recording.
    controller->toggleRecording();
    EXPECT_TRUE(media.lastPlayer()->destroyed);
    expectLook({QStringLiteral("Recording…"), QStringLiteral("Stop"), false, QStringLiteral("Preview"), false, false});
    EXPECT_EQ(controller->durationMilliseconds(), 0u);
    controller->toggleRecording();
    media.finishStopping();
    media.answerOpen(9);
    EXPECT_EQ(status()->text(), QStringLiteral("Recorded 0:09"));
}

TEST_F(VoiceRecordingWindowTest, RecordDoesNothingWhileTheWindowIsHidden)
{
    controller->window()->hide();
    controller->toggleRecording();
    EXPECT_FALSE(media.lastRecorder());
    EXPECT_EQ(status()->text(), QStringLiteral("Ready to record"));
}

TEST_F(VoiceRecordingWindowTest, APreviewThatCannotOpenBeepsAndTheTakeStaysSendable)
{
    recordTake(3);
    controller->togglePreview();
    media.answerOpen(std::nullopt);
    EXPECT_EQ(status()->text(), QStringLiteral("Could not play preview"));
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(button("sendButton")->isEnabled());
    controller->send();
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(VoiceRecordingWindowTest, SendHandsTheFileOverAndClosesTheWindow)
{
    recordTake(2.5);
    const QString path = controller->filePath();
    controller->send();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).first, path);
    EXPECT_EQ(sent.at(0).second, 2500u);
    EXPECT_TRUE(fileExistedWhenSent);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(controller->isTimerRunning());
    // Destruction is a second chance to delete the file after closing, so it is tested as a step
    // of its own.
    controller.reset();
    EXPECT_TRUE(QFile::exists(path)) << "the file is the handler's now";
}

TEST_F(VoiceRecordingWindowTest, SendWhileRecordingSendsOnceTheTakeIsMeasured)
{
    controller->toggleRecording();
    // The length is not known yet, so send asks the recorder to stop and the handover waits for
    // the measurement. The window then closes without another call.
    controller->send();
    EXPECT_TRUE(media.lastRecorder()->stopRequested);
    EXPECT_TRUE(sent.isEmpty());
    media.finishStopping();
    media.answerOpen(5);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).second, 5000u);
    EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(VoiceRecordingWindowTest, EveryWayOfClosingLeavesNoFileBehind)
{
    // The five states are closed in two ways, ten runs in all. The lambdas go through c, which
    // SetUp points at the fresh controller before a state is reached.
    const struct {
        const char* state;
        std::function<void()> reach;
    } states[] = {
        {"ready", [] {}},
        {"recording", [this] { c->toggleRecording(); }},
        {"stopping",
         [this] {
             // finishStopping is left out, so the window closes while the recorder is still
             // finishing.
             c->toggleRecording();
             c->toggleRecording();
         }},
        {"recorded", [this] { recordTake(3); }},
        {"previewing",
         [this] {
             recordTake(3);
             startPreview(3);
         }},
    };
    const struct {
        const char* way;
        std::function<void(VoiceRecordingWindowController&)> close;
    } ways[] = {
        {"cancel", [](VoiceRecordingWindowController& c) { c.cancel(); }},
        {"close button", [](VoiceRecordingWindowController& c) { c.window()->close(); }},
    };
    for (const auto& way : ways) {
        for (const auto& state : states) {
            SCOPED_TRACE(std::string(way.way) + " in " + state.state);
            // A closed window is not reused: all ten runs begin with a new controller, the first
            // one replacing what the framework's own SetUp call made.
            SetUp();
            state.reach();
            // The shared state outlives the recorder, so destroyed can still be read after the
            // window has closed.
            const std::shared_ptr<ScriptedVoiceMedia::RecorderState> recorder = media.lastRecorder();
            way.close(*controller);
            EXPECT_FALSE(controller->window()->isVisible());
            EXPECT_FALSE(controller->isTimerRunning());
            if (recorder && std::string(state.state) == "recording") {
                EXPECT_TRUE(recorder->destroyed) << "the recording ends with the window";
            }
            EXPECT_TRUE(runtime.privateFiles().isEmpty()) << runtime.privateFiles().join(u' ').toStdString();
            EXPECT_TRUE(sent.isEmpty());
            // Late answers about the closed take change nothing.
            while (media.pendingOpens() > 0)
                media.answerOpen(3);
            EXPECT_TRUE(runtime.privateFiles().isEmpty());
        }
    }
}

TEST_F(VoiceRecordingWindowTest, TheTimerTicksEveryTenthOfASecond)
{
    controller->toggleRecording();
    const auto* timer = controller->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_TRUE(timer->isActive());
}

TEST_F(VoiceRecordingWindowTest, PresentedOverAParentItClosesWithItAndGoesAway)
{
    WindowBase parent(QSize(300, 200), QStringLiteral("Parent"));
    parent.show();
    // Turns null when the controller is destroyed, which is how its release is seen after
    // ownership has moved to the window.
    QPointer<VoiceRecordingWindowController> presented = controller.get();
    VoiceMessageWindow* window = controller->window();
    window->present(std::move(controller), &parent);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWindow(), &parent);

    presented->toggleRecording();
    const std::shared_ptr<ScriptedVoiceMedia::RecorderState> recorder = media.lastRecorder();
    // Closing the parent has to end the recording and delete its file at once; the controller
    // itself need not be gone until settle has sent the posted deletions.
    parent.close();
    EXPECT_TRUE(recorder->destroyed);
    EXPECT_TRUE(runtime.privateFiles().isEmpty());
    settle();
    EXPECT_TRUE(presented.isNull()) << "the closed window let its controller go";
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(VoiceRecordingWindowTest, SendFromAPresentedWindowRunsTheHandlerBeforeTheControllerGoes)
{
    WindowBase parent(QSize(300, 200), QStringLiteral("Parent"));
    parent.show();
    QPointer<VoiceRecordingWindowController> presented = controller.get();
    VoiceMessageWindow* window = controller->window();
    window->present(std::move(controller), &parent);
    // The helper works here because c still points to the controller that the window now owns.
    recordTake(1);
    presented->send();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(fileExistedWhenSent);
    // Sending detaches the window from its parent right away, before settle sends the posted
    // deletions.
    EXPECT_EQ(window->parentWindow(), nullptr);
    settle();
    EXPECT_TRUE(presented.isNull());
    EXPECT_TRUE(parent.isVisible()) << "only the recorder closed";
}

} // namespace
} // namespace zav
