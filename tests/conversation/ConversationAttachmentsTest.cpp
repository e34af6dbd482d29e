/*
 * Checks how a conversation window turns a chosen file, a pasted image or a voice take into an
 * attachment to send, with scripted panels and media in place of the user and the devices. The
 * controller hands peer, path, kind and length to onSendAttachment together with a completion, and
 * the fixture stores them in sends so that a test can end the send later with success or an error.
 * After the completion a pasted image or a recording has to be gone, while a chosen file stays,
 * and an error beeps.
 */
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "platform/core/PrivateTemporaryFolder.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileMode.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/ScriptedFilePanels.h"
#include "tests/support/ScriptedVoiceMedia.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

#include <gtest/gtest.h>


namespace zav {
namespace {

constexpr quint64 annaUIN = 200001;
constexpr quint64 bobUIN = 200002;

ApplicationState signedInWithTwoContacts()
{
    ApplicationState state;
    state.activeUIN = 100000;
    state.displayName = QStringLiteral("Me");
    for (const auto& [uin, name] : {std::pair{annaUIN, QStringLiteral("Anna")}, std::pair{bobUIN, QStringLiteral("Bob")}}) {
        Contact contact;
        contact.uin = uin;
        contact.displayName = name;
        contact.presence = PresenceStatus::online;
        state.contacts.append(contact);
    }
    return state;
}

using test::modeOf;

// Deletes the objects waiting on deleteLater, since the tests do not return to a running event
// loop. The checks that voiceRecorder() is null come after it.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ConversationAttachmentsTest : public testing::Test {
protected:
    struct Send {
        quint64 peer;
        QString path;
        AttachmentKind kind;
        quint32 milliseconds;
        // Kept so that the test decides when the send ends: nullopt is success, a string is the
        // reason it failed.
        ConversationWindowController::Completion completion;
        // Read when the callback arrives, since a temporary file may be gone by the time a test
        // looks.
        bool fileExisted;
    };

    ConversationAttachmentsTest()
    {
        controller->onSendAttachment = [this](quint64 peer, const QString& path, AttachmentKind kind,
                                              quint32 milliseconds, ConversationWindowController::Completion done) {
            sends.append({peer, path, kind, milliseconds, std::move(done), QFile::exists(path)});
        };
        controller->open(annaUIN, state);
        controller->showWindow();
    }

    // The clipboard belongs to the application, not to the fixture, so its contents would carry
    // over into the next test.
    ~ConversationAttachmentsTest() override { QGuiApplication::clipboard()->clear(); }

    QString fixtureFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // A take of `seconds` in the recorder the voice button opened.
    VoiceRecordingWindowController* recordVoice(double seconds)
    {
        controller->recordVoice();
        VoiceRecordingWindowController* recorder = controller->voiceRecorder();
        // The first toggle starts the recording and the second stops it. The take is then
        // completed by the scripted media, which reports the stop first and the opened file with
        // its length after that.
        recorder->toggleRecording();
        recorder->toggleRecording();
        media.finishStopping();
        media.answerOpen(seconds);
        return recorder;
    }

    // Members are built from top to bottom and destroyed in reverse, so the runtime folder and the
    // scripted doubles exist before the controller and outlast it.
    test::TemporaryRuntimeFolder runtime;
    QTemporaryDir files;
    test::ScriptedVoiceMedia media;
    test::ScriptedFilePanels panels;
    test::BeepCounter beeps;
    ApplicationState state = signedInWithTwoContacts();
    std::unique_ptr<ConversationWindowController> controller = std::make_unique<ConversationWindowController>(annaUIN);
    QList<Send> sends;
};

TEST_F(ConversationAttachmentsTest, AttachMenuOffersPastingOnlyWithAnImageOnTheClipboard)
{
    const struct {
        const char* clipboard;
        std::function<void()> fill;
        bool pasteEnabled;
    } cases[] = {
        {"text", [] { QGuiApplication::clipboard()->setText(QStringLiteral("just words")); }, false},
        {"image", [] { QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32)); }, true},
    };
    auto* button = controller->window()->findChild<QAbstractButton*>(QStringLiteral("attachmentButton"));
    for (const auto& contents : cases) {
        SCOPED_TRACE(contents.clipboard);
        // The clipboard is filled before the click because the paste item is enabled from what it
        // holds when the menu opens.
        contents.fill();
        button->click();
        QMenu* menu = controller->attachmentMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->title(), QStringLiteral("Attach"));
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items.at(0)->text(), QStringLiteral("Choose Image or Document…"));
        EXPECT_TRUE(items.at(0)->isEnabled());
        EXPECT_TRUE(items.at(0)->shortcut().isEmpty());
        EXPECT_EQ(items.at(1)->text(), QStringLiteral("Paste Screenshot"));
        EXPECT_EQ(items.at(1)->isEnabled(), contents.pasteEnabled);
        EXPECT_TRUE(menu->isVisible());
        // The menu hangs from the button's lower left corner, in screen coordinates.
        EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
        menu->close();
        settle();
    }
}

TEST_F(ConversationAttachmentsTest, AChosenFileIsSentWithItsKindAndLeftAlone)
{
    // A real PNG, so the image kind rests on contents that decode; renamed.png below has the same
    // suffix but holds text and is sent as a file.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = QDir(files.path()).filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(picture.save(png));
    const struct {
        QString path;
        AttachmentKind kind;
    } cases[] = {
        {png, AttachmentKind::image},
        {fixtureFile(QStringLiteral("notes.txt"), "plain words"), AttachmentKind::file},
        // Qt has no PDF decoder, so a PDF cannot be shown as an image here.
        {fixtureFile(QStringLiteral("paper.pdf"), "%PDF-1.4\n%âãÏÓ\n"), AttachmentKind::file},
        {fixtureFile(QStringLiteral("pack.zip"), QByteArray("PK\x03\x04", 4)), AttachmentKind::file},
        {fixtureFile(QStringLiteral("renamed.png"), "not an image"), AttachmentKind::file},
    };
    for (const auto& chosen : cases) {
        SCOPED_TRACE(chosen.path.toStdString());
        sends.clear();
        panels.answer(chosen.path);
        controller->chooseAttachment();
        ASSERT_EQ(sends.size(), 1);
        EXPECT_EQ(sends.at(0).peer, annaUIN);
        EXPECT_EQ(sends.at(0).path, chosen.path);
        EXPECT_EQ(sends.at(0).kind, chosen.kind);
        EXPECT_EQ(sends.at(0).milliseconds, 0u);
        // An error beeps but leaves the user's file in place. The five cases add up to the five
        // beeps checked after the loop.
        sends.at(0).completion(QStringLiteral("not connected"));
        EXPECT_TRUE(QFile::exists(chosen.path)) << "the chosen file is never touched";
    }
    EXPECT_EQ(beeps.count(), 5);
    // sends still holds the last case; ending it with success must not add a beep.
    sends.at(0).completion(std::nullopt);
    EXPECT_EQ(beeps.count(), 5);

    sends.clear();
    // No path stands for a cancelled panel.
    panels.answer(std::nullopt);
    controller->chooseAttachment();
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_EQ(panels.openRequests.last().nameFilters.first(), QStringLiteral("Images and documents (*)"));
}

TEST_F(ConversationAttachmentsTest, APastedScreenshotIsAPrivatePngRemovedWhateverTheOutcome)
{
    QImage screenshot(40, 30, QImage::Format_ARGB32);
    screenshot.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(screenshot);

    // The first outcome is empty, meaning success, and the second is an error. The file has to go
    // in both cases, but just the error beeps.
    for (const std::optional<QString>& outcome : {std::optional<QString>(), std::optional(QStringLiteral("too large"))}) {
        sends.clear();
        controller->pasteScreenshot();
        // The send may arrive after pasteScreenshot() has returned, so the test runs events until
        // it does.
        ASSERT_TRUE(test::processEventsUntil([&] { return !sends.isEmpty(); }));
        const Send& send = sends.at(0);
        EXPECT_EQ(send.peer, annaUIN);
        EXPECT_EQ(send.kind, AttachmentKind::image);
        EXPECT_EQ(send.milliseconds, 0u);
        const QFileInfo file(send.path);
        // The prefix is followed by a lowercase UUID without braces, in groups of 8, 4, 4, 4 and
        // 12 digits.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^zav2-pasted-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png$"))
                        .match(file.fileName())
                        .hasMatch())
            << file.fileName().toStdString();
        EXPECT_EQ(file.absolutePath(), PrivateTemporaryFolder(runtime.path()).path());
        EXPECT_EQ(modeOf(send.path), 0600u);
        const QImage written(send.path);
        EXPECT_EQ(written.size(), screenshot.size());
        EXPECT_EQ(written.format() == QImage::Format_Invalid, false);

        const int beepsBefore = beeps.count();
        send.completion(outcome);
        EXPECT_FALSE(QFile::exists(send.path));
        EXPECT_EQ(beeps.count(), beepsBefore + (outcome ? 1 : 0));
    }
}

TEST_F(ConversationAttachmentsTest, PastingWithoutAnImageBeepsAndSendsNothing)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("only text"));
    controller->pasteScreenshot();
    // Leaves time for a late send to show up before checking that there was none.
    test::processEventsFor(20);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_TRUE(runtime.privateFiles().isEmpty());
}

TEST_F(ConversationAttachmentsTest, AVoiceMessageGoesToThePeerShownWhenTheRecorderOpened)
{
    controller->open(bobUIN, state);
    controller->open(annaUIN, state);
    VoiceRecordingWindowController* recorder = recordVoice(3.5);
    EXPECT_EQ(recorder->window()->parentWindow(), controller->window());
    EXPECT_EQ(recorder->peerUIN(), annaUIN);
    // The window now shows Bob, but the recorder keeps the peer it was opened for.
    controller->open(bobUIN, state);

    recorder->send();
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends.at(0).peer, annaUIN);
    EXPECT_EQ(sends.at(0).kind, AttachmentKind::voice);
    // The length travels in milliseconds: 3.5 seconds becomes 3500.
    EXPECT_EQ(sends.at(0).milliseconds, 3500u);
    EXPECT_TRUE(sends.at(0).fileExisted);
    settle();
    EXPECT_EQ(controller->voiceRecorder(), nullptr);

    // The recording existed when it was handed over; once the send has ended, even with an error,
    // it has to be gone.
    sends.at(0).completion(QStringLiteral("offline"));
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(runtime.privateFiles().isEmpty());
}

TEST_F(ConversationAttachmentsTest, ARecordingWithNobodyToSendItIsRemovedAtOnce)
{
    VoiceRecordingWindowController* recorder = recordVoice(2);
    // With no closure there is no completion to wait for, so the file must be removed during
    // send().
    controller->onSendAttachment = nullptr;
    recorder->send();
    EXPECT_TRUE(runtime.privateFiles().isEmpty());

    // A closure is set this time, so a send that got through after the controller is gone would
    // fail the test.
    controller->onSendAttachment = [](quint64, const QString&, AttachmentKind, quint32,
                                          ConversationWindowController::Completion) { ADD_FAILURE(); };
    recorder = recordVoice(2);
    // The message window goes; the recorder, kept by its own window, is sent afterwards.
    recorder->window()->detachFromParent();
    controller.reset();
    recorder->send();
    EXPECT_TRUE(runtime.privateFiles().isEmpty());
    settle();
}

TEST_F(ConversationAttachmentsTest, ClosingTheMessageWindowClosesTheRecorderAndLeavesNoFile)
{
    controller->recordVoice();
    VoiceRecordingWindowController* recorder = controller->voiceRecorder();
    // One toggle leaves the recording running, so closing has to deal with an unfinished take.
    recorder->toggleRecording();
    ASSERT_TRUE(media.lastRecorder()->recording);

    controller->close();
    EXPECT_TRUE(media.lastRecorder()->destroyed);
    EXPECT_TRUE(runtime.privateFiles().isEmpty());
    settle();
    EXPECT_EQ(controller->voiceRecorder(), nullptr);
    EXPECT_TRUE(sends.isEmpty());
}

} // namespace
} // namespace zav
