/*
 * Drives AttachmentPlaybackWindowController through the life of a voice attachment: its bytes are
 * written to a private temporary copy, played, paused, sought, saved elsewhere and removed on
 * closing. Playback, beeps and file panels are scripted, so a test triggers togglePlay and then
 * supplies the player's answer, while for saving it sets the panel's answer beforehand. The
 * temporary folder is real, and the tests read its files directly. Progress is moved by setting
 * the scripted player's time and calling updateProgress, without waiting for the timer.
 */
#include "app/windows/voice/AttachmentPlaybackWindowController.h"
#include "app/windows/voice/VoiceFiles.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "platform/core/FileSystemError.h"
#include "platform/core/PrivateTemporaryFolder.h"
#include "tests/support/FileMode.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/ScriptedFilePanels.h"
#include "tests/support/ScriptedVoiceMedia.h"
#include "tests/support/Thrown.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>


namespace zav {
namespace {

using test::ScriptedVoiceMedia;

AttachmentDescriptor voiceDescriptor(const QString& fileName)
{
    AttachmentDescriptor descriptor;
    descriptor.id = QStringLiteral("att-1");
    descriptor.kind = AttachmentKind::voice;
    descriptor.filename = fileName;
    descriptor.durationMilliseconds = 4000;
    return descriptor;
}

const QByteArray voiceBytes("downloaded voice bytes");

using test::modeOf;

class AttachmentPlaybackWindowTest : public testing::Test {
protected:
    // The controller is built here, after the fixture's members, because its constructor already
    // writes the temporary copy and needs the runtime folder in place.
    void SetUp() override
    {
        controller = std::make_unique<AttachmentPlaybackWindowController>(voiceDescriptor(QStringLiteral("hello.m4a")),
                                                                          voiceBytes);
        c = controller.get();
        c->window()->show();
    }

    QLabel* status() const { return c->window()->findChild<QLabel*>(QStringLiteral("status")); }
    QSlider* seek() const { return c->window()->findChild<QSlider*>(QStringLiteral("seek")); }
    QPushButton* button(const char* name) const
    {
        return c->window()->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Pressing play leaves an open request waiting; answering it with a length in seconds gives
    // the window its player. Later toggles in the same window reuse that player, so they are made
    // with togglePlay alone.
    void play(double seconds)
    {
        c->togglePlay();
        media.answerOpen(seconds);
    }

    // Members are destroyed in reverse order, so the folder and the scripted helpers declared here
    // outlive the controller that uses them.
    test::TemporaryRuntimeFolder runtime;
    ScriptedVoiceMedia media;
    test::BeepCounter beeps;
    test::ScriptedFilePanels panels;
    std::unique_ptr<AttachmentPlaybackWindowController> controller;
    // Stays usable after a test has moved controller elsewhere, but owns nothing and dangles once
    // the controller is deleted.
    AttachmentPlaybackWindowController* c = nullptr;
};

TEST_F(AttachmentPlaybackWindowTest, WindowHasItsFramesAndAPrivateCopyOfTheBytes)
{
    EXPECT_EQ(c->window()->size(), QSize(390, 140));
    EXPECT_EQ(c->window()->windowTitle(), QStringLiteral("hello.m4a"));
    EXPECT_EQ(status()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(status()->geometry(), QRect(16, 18, 358, 20));
    EXPECT_EQ(seek()->geometry(), QRect(16, 48, 358, 24));
    EXPECT_EQ(button("playButton")->geometry(), QRect(65, 86, 84, 30));
    EXPECT_EQ(button("saveButton")->geometry(), QRect(157, 86, 84, 30));
    EXPECT_EQ(button("closeButton")->geometry(), QRect(249, 86, 84, 30));
    EXPECT_EQ(button("playButton")->text(), QStringLiteral("Play"));
    EXPECT_EQ(button("saveButton")->text(), QStringLiteral("Save…"));
    EXPECT_EQ(button("closeButton")->text(), QStringLiteral("Close"));

    const QFileInfo copy(c->temporaryPath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^zav2-preview-[0-9a-f-]{36}\\.m4a$")).match(copy.fileName()).hasMatch());
    EXPECT_EQ(copy.absolutePath(), PrivateTemporaryFolder(runtime.path()).path());
    EXPECT_EQ(modeOf(copy.filePath()), 0600u);
    EXPECT_EQ(modeOf(copy.absolutePath()), 0700u);
    QFile file(c->temporaryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), voiceBytes);
}

TEST_F(AttachmentPlaybackWindowTest, PlaysPausesFinishesAndPlaysAgain)
{
    play(8);
    EXPECT_EQ(status()->text(), QStringLiteral("Playing…"));
    EXPECT_EQ(button("playButton")->text(), QStringLiteral("Pause"));
    EXPECT_EQ(media.lastPlayer()->path, c->temporaryPath());
    EXPECT_TRUE(c->isTimerRunning());
    media.lastPlayer()->currentTime = 2;
    c->updateProgress();
    // Two of the eight seconds played is a quarter of the slider, whatever its maximum.
    EXPECT_EQ(seek()->value(), seek()->maximum() / 4);

    c->togglePlay();
    EXPECT_EQ(status()->text(), QStringLiteral("Paused"));
    EXPECT_EQ(button("playButton")->text(), QStringLiteral("Play"));
    EXPECT_TRUE(c->isTimerRunning()) << "pausing leaves the timer running";
    c->updateProgress();
    EXPECT_EQ(seek()->value(), seek()->maximum() / 4);

    seek()->setValue(seek()->maximum() / 2);
    EXPECT_DOUBLE_EQ(media.lastPlayer()->currentTime, 4);

    c->togglePlay();
    EXPECT_EQ(status()->text(), QStringLiteral("Playing…"));
    media.finishPlaying();
    EXPECT_EQ(status()->text(), QStringLiteral("Finished"));
    EXPECT_EQ(button("playButton")->text(), QStringLiteral("Play"));
    EXPECT_EQ(seek()->value(), seek()->maximum());
    EXPECT_FALSE(c->isTimerRunning());

    c->togglePlay();
    EXPECT_EQ(media.pendingOpens(), 0) << "the player stays";
    // Playing after the end rewinds the existing player to 0 instead of opening the file again; 6
    // of 8 seconds then shows as three quarters.
    EXPECT_EQ(media.lastPlayer()->currentTime, 0);
    media.lastPlayer()->currentTime = 6;
    c->updateProgress();
    EXPECT_EQ(seek()->value(), seek()->maximum() * 3 / 4);
}

TEST_F(AttachmentPlaybackWindowTest, SeekingBeforeTheFirstPlayDoesNothing)
{
    seek()->setValue(seek()->maximum() / 2);
    EXPECT_EQ(media.pendingOpens(), 0);
    EXPECT_EQ(status()->text(), QStringLiteral("Ready"));
}

TEST_F(AttachmentPlaybackWindowTest, BytesThatAreNoAudioBeepAndStayReady)
{
    c->togglePlay();
    media.answerOpen(std::nullopt);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(status()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(button("playButton")->text(), QStringLiteral("Play"));
    // A failed open must not leave the window stuck, so a second attempt, answered with a length
    // of 3 seconds, has to play.
    play(3);
    EXPECT_EQ(status()->text(), QStringLiteral("Playing…"));
}

// The sent name comes from the descriptor and may hold a path. The table expects the part after
// the last slash or backslash, without a leading dot, line break or the direction override U+202E,
// so ../../.bashrc is offered as bashrc. Where nothing is left, as with .. or dir/, the generic
// name is offered.
TEST_F(AttachmentPlaybackWindowTest, SavesTheDownloadedBytesUnderACleanedName)
{
    const struct {
        QString sent;
        QString offered;
    } names[] = {
        {QStringLiteral("hello.m4a"), QStringLiteral("hello.m4a")},
        {QString(), QStringLiteral("voice-message.m4a")},
        {QStringLiteral("../../.bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral("/etc/cron.d/job"), QStringLiteral("job")},
        {QStringLiteral("..\\..\\evil.m4a"), QStringLiteral("evil.m4a")},
        {QStringLiteral(".."), QStringLiteral("voice-message.m4a")},
        {QStringLiteral("dir/"), QStringLiteral("voice-message.m4a")},
        {QStringLiteral("line\nbreak\u202Egnp.m4a"), QStringLiteral("linebreakgnp.m4a")},
    };
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    for (const auto& name : names) {
        SCOPED_TRACE(name.sent.toStdString());
        AttachmentPlaybackWindowController player(voiceDescriptor(name.sent), voiceBytes);
        panels.answer(std::nullopt);
        player.save();
        ASSERT_FALSE(panels.saveRequests.isEmpty());
        EXPECT_EQ(panels.saveRequests.last().suggestedName, name.offered);
        EXPECT_EQ(panels.saveRequests.last().startFolder, downloads);
    }

    const QString target = QDir(runtime.path()).filePath(QStringLiteral("saved.m4a"));
    // The second round finds the file from the first, so saving must replace an existing target
    // and still leave exactly the downloaded bytes.
    for (int time = 0; time < 2; ++time) {
        panels.answer(target);
        c->save();
        QFile saved(target);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), voiceBytes);
    }
    EXPECT_EQ(beeps.count(), 0);

    // The target's folder does not exist, so writing fails: one beep, and the status keeps its
    // text.
    panels.answer(QDir(runtime.path()).filePath(QStringLiteral("missing/folder/saved.m4a")));
    c->save();
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(status()->text(), QStringLiteral("Ready"));
}

TEST_F(AttachmentPlaybackWindowTest, EmptyNameGivesTheGenericTitle)
{
    AttachmentPlaybackWindowController player(voiceDescriptor(QString()), voiceBytes);
    EXPECT_EQ(player.window()->windowTitle(), QStringLiteral("Voice Message"));
}

TEST_F(AttachmentPlaybackWindowTest, ClosingDeletesThePlaybackCopy)
{
    AttachmentPlaybackWindowController second(voiceDescriptor(QStringLiteral("two.m4a")), voiceBytes);
    EXPECT_NE(second.temporaryPath(), c->temporaryPath());
    EXPECT_EQ(runtime.privateFiles().size(), 2);

    play(3);
    // Closing while playing has to end the player and the timer as well as delete the file, and
    // must leave the other window's copy alone.
    c->closeAction();
    EXPECT_FALSE(c->window()->isVisible());
    EXPECT_FALSE(QFile::exists(c->temporaryPath()));
    EXPECT_TRUE(media.lastPlayer()->destroyed);
    EXPECT_FALSE(c->isTimerRunning());
    EXPECT_TRUE(QFile::exists(second.temporaryPath()));

    second.window()->close();
    EXPECT_TRUE(runtime.privateFiles().isEmpty());
}

TEST_F(AttachmentPlaybackWindowTest, ClosesWithTheWindowItIsAttachedTo)
{
    WindowBase parent(QSize(300, 200), QStringLiteral("Parent"));
    parent.show();
    QPointer<AttachmentPlaybackWindowController> presented = c;
    // The path is noted first, since present takes over the controller and closing the parent
    // leads to its deletion. The copy must be gone as soon as the parent closes, the controller at
    // the latest once the posted deletions are delivered.
    const QString copy = c->temporaryPath();
    c->window()->present(std::move(controller), &parent);
    parent.close();
    EXPECT_FALSE(QFile::exists(copy));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(presented.isNull());
}

TEST_F(AttachmentPlaybackWindowTest, BytesThatCannotBeStoredOrPlayedMakeNoWindow)
{
    // Ends the fixture's own window first, so its copy is neither counted nor in the way when the
    // folder is replaced below.
    controller.reset();
    ASSERT_TRUE(runtime.privateFiles().isEmpty());
    const auto tooLarge = test::thrownBy<VoicePlaybackError>([] {
        // One byte over the limit is the smallest size that must be refused.
        AttachmentPlaybackWindowController player(voiceDescriptor(QStringLiteral("big.m4a")),
                                                  QByteArray(AttachmentPlaybackWindowController::maximumBytes + 1, 'x'));
    });
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->errorCase(), VoicePlaybackError::Case::tooLarge);

    // Someone else's file where the private folder belongs.
    const QString folder = PrivateTemporaryFolder(runtime.path()).path();
    // A plain file takes over the folder's path, so no folder can be made there and the
    // constructor has to throw.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto unwritable = test::thrownBy<FileSystemError>([] {
        AttachmentPlaybackWindowController player(voiceDescriptor(QStringLiteral("a.m4a")), voiceBytes);
    });
    EXPECT_TRUE(unwritable);
}

} // namespace
} // namespace zav
