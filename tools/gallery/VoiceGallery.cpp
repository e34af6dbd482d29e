// The voice recorder and the voice player, in their first state and with a take under way.

#include "app/windows/voice/AttachmentPlaybackWindowController.h"
#include "app/windows/voice/VoiceMedia.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "app/windows/voice/VoiceRecordingWindowController.h"
#include "tools/gallery/Gallery.h"

#include <QCoreApplication>
#include <QTimer>

namespace zav::gallery {

namespace {

// Pictures need no sound: a take of seven seconds, played to 40 % of its length.
class PictureMedia final : public VoiceMedia {
public:
    // Reports a fixed length in every state, so no clock can change a picture. Only the flag set
    // by record() and cleared by stop() varies.
    class Recorder final : public AudioRecorder {
    public:
        bool record() override { return m_recording = true; }
        bool isRecording() const override { return m_recording; }
        double currentTime() const override { return 7; }
        // The flag drops at once, but finished runs later from the event loop. With the
        // application as the timer's context rather than this recorder, the callback still arrives
        // if the recorder has been destroyed by then.
        void stop(std::function<void()> finished) override
        {
            m_recording = false;
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(finished));
        }

    private:
        bool m_recording = false;
    };

    // The position stays at 2.8 of 7 seconds, 2.8 / 7 = 0.4, whether playing or paused, and
    // seeking leaves it there.
    class Player final : public AudioPlayer {
    public:
        void play() override { m_playing = true; }
        void pause() override { m_playing = false; }
        void stop() override { m_playing = false; }
        bool isPlaying() const override { return m_playing; }
        double currentTime() const override { return 2.8; }
        void setCurrentTime(double) override {}
        double duration() const override { return 7; }

    private:
        bool m_playing = false;
    };

    // Construction installs this object as the current media and keeps the one it replaced;
    // destruction puts that one back. Instances must therefore end in the reverse order of their
    // creation.
    PictureMedia() : m_previous(VoiceMedia::setCurrent(this)) {}
    ~PictureMedia() override { VoiceMedia::setCurrent(m_previous); }

    MicrophoneAuthorization microphoneAuthorization() override { return MicrophoneAuthorization::authorized; }
    // Answers before returning, unlike openPlayer(), which needs a turn of the event loop.
    void requestMicrophoneAccess(std::function<void(bool)> answer) override { answer(true); }
    std::unique_ptr<AudioRecorder> makeRecorder(const QString&) override { return std::make_unique<Recorder>(); }
    void openPlayer(const QString&, PlayerOpened opened) override
    {
        // The player is made when the timer fires, so a caller has none until events have been
        // processed.
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [opened = std::move(opened)] { opened(std::make_unique<Player>()); });
    }

private:
    // Not owned; it must outlive this object to be restored.
    VoiceMedia* m_previous;
};

// Runs the zero timers set by Recorder::stop() and openPlayer(). Further rounds give events queued
// by those callbacks a chance to run, and the fixed count keeps the wait bounded.
void settle()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

QImage renderRecorder(bool recorded)
{
    // Declared before the controller so that it is destroyed after it, and the controller never
    // outlives the media it was built under.
    PictureMedia media;
    VoiceRecordingWindowController controller(200001, nullptr);
    controller.window()->show();
    if (recorded) {
        controller.toggleRecording();
        controller.toggleRecording();
        // The second toggle's stop() reports back only through the event loop, so without this the
        // picture could precede the callback.
        settle();
    }
    QImage image = renderShownWindow(*controller.window());
    controller.cancel();
    return image;
}

QImage renderPlayer(bool playing)
{
    PictureMedia media;
    AttachmentDescriptor descriptor;
    descriptor.kind = AttachmentKind::voice;
    descriptor.filename = QStringLiteral("voice-2026-03-14.m4a");
    AttachmentPlaybackWindowController controller(descriptor, QByteArray("picture"));
    controller.window()->show();
    if (playing) {
        controller.togglePlay();
        settle();
        // Comes after settle(), since the player is handed over there; only then is there a
        // position to show.
        controller.updateProgress();
    }
    QImage image = renderShownWindow(*controller.window());
    controller.closeAction();
    return image;
}

} // namespace

void addVoicePages(Gallery& gallery)
{
    gallery.add(QStringLiteral("voice-recorder"), [] { return renderRecorder(false); });
    gallery.add(QStringLiteral("voice-recorder-recorded"), [] { return renderRecorder(true); });
    gallery.add(QStringLiteral("voice-player"), [] { return renderPlayer(false); });
    gallery.add(QStringLiteral("voice-player-playing"), [] { return renderPlayer(true); });
}

} // namespace zav::gallery
