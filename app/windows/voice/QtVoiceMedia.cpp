/*
 * Records and plays voice messages with Qt Multimedia. Recording goes to a working file that gets
 * its final name when the recorder has stopped; opening a file for playback waits until its length
 * is known and then wraps the loaded player. Qt reports both outcomes through signals that may
 * come late, twice or not at all, so each wait has a deadline and a flag that lets only the first
 * answer count. Results are passed on from the event loop, so a callback may destroy the object
 * that reports to it.
 */
#include "app/windows/voice/QtVoiceMedia.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>

namespace zav {

namespace {

// A media pipeline that never answers must not leave a window waiting for good.
constexpr std::chrono::seconds stopDeadline{5};
// When this runs out, a file whose length is already known still counts as loaded; see
// PlayerLoader.
constexpr std::chrono::seconds openDeadline{10};

QMediaFormat voiceFormat()
{
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    return format;
}

// One recording to one file. The owner learns of a failed start from the return value of record(),
// of a later failure from onFailure, and of the end of a stop from the callback given to stop().
class QtAudioRecorder final : public AudioRecorder {
public:
    QtAudioRecorder(const QAudioDevice& device, const QString& path)
        : m_path(path)
        // Qt adds ".mp4" to any other ending; the file gets its own name once complete.
        , m_recordingPath(path + QStringLiteral(".mp4"))
        , m_input(device)
    {
        m_session.setAudioInput(&m_input);
        m_session.setRecorder(&m_recorder);
        m_recorder.setMediaFormat(voiceFormat());
        m_recorder.setAudioSampleRate(VoiceRecordingSettings::sampleRate);
        m_recorder.setAudioChannelCount(VoiceRecordingSettings::channelCount);
        m_recorder.setAudioBitRate(VoiceRecordingSettings::bitRate);
        m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder.setQuality(QMediaRecorder::HighQuality);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(m_recordingPath));

        QObject::connect(&m_recorder, &QMediaRecorder::errorOccurred, &m_context, [this] {
            // While record() is still starting, m_recording is false, so an error at that point is
            // not reported here as well as by the return value.
            const bool wasRecording = m_recording;
            m_recording = false;
            // An error during a stop ends the stop; its callback must come in this case too.
            if (m_stopping) {
                finishStopping();
            } else if (wasRecording && onFailure) {
                // Reported from the event loop: the owner may let this recorder go then.
                QTimer::singleShot(0, &m_context, [this] {
                    if (onFailure)
                        onFailure();
                });
            }
        });
        QObject::connect(&m_recorder, &QMediaRecorder::recorderStateChanged, &m_context,
                         [this](QMediaRecorder::RecorderState state) {
                             if (state == QMediaRecorder::StoppedState && m_stopping)
                                 finishStopping();
                         });
    }

    ~QtAudioRecorder() override
    {
        // Disconnected first, because stop() can emit a state change that would otherwise run
        // finishStopping on a recorder being destroyed.
        QObject::disconnect(&m_recorder, nullptr, &m_context, nullptr);
        m_recorder.stop();
        // After a completed stop the file has been renamed and there is nothing to remove; an
        // abandoned recording is deleted here.
        QFile::remove(m_recordingPath);
    }

    bool record() override
    {
        m_recorder.record();
        m_recording = m_recorder.error() == QMediaRecorder::NoError;
        return m_recording;
    }

    bool isRecording() const override { return m_recording; }

    // Qt counts in milliseconds and the interface in seconds: 1500 becomes 1.5.
    double currentTime() const override { return static_cast<double>(m_recorder.duration()) / 1000.0; }

    void stop(std::function<void()> finished) override
    {
        m_recording = false;
        // Set before the recorder is told to stop, since the state change may be signalled from
        // within that call.
        m_stopping = true;
        m_finished = std::move(finished);
        // A recorder that is already stopped sends no further state change, so the stop is
        // finished directly.
        if (m_recorder.recorderState() == QMediaRecorder::StoppedState) {
            finishStopping();
            return;
        }
        QTimer::singleShot(stopDeadline, &m_context, [this] { finishStopping(); });
        m_recorder.stop();
    }

private:
    void finishStopping()
    {
        // The state change, an error and the deadline can each arrive here for the same stop; the
        // first one clears the flag and the others return.
        if (!m_stopping)
            return;
        m_stopping = false;
        // The folder is private; the finished file is made owner-only as well.
        QFile::remove(m_path);
        // QFile::rename does not overwrite, which is why an older file under the final name is
        // removed first.
        if (QFile::rename(m_recordingPath, m_path))
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QTimer::singleShot(0, &m_context, [this] {
            // The callback is taken out of the member before it runs, so it stays alive even if it
            // destroys this recorder.
            if (auto finished = std::exchange(m_finished, nullptr))
                finished();
        });
    }

    QString m_path;
    QString m_recordingPath;
    // Receiver of the connections and context of the timers; once it is destroyed, pending ones no
    // longer call into the recorder.
    QObject m_context;
    QAudioInput m_input;
    QMediaRecorder m_recorder;
    QMediaCaptureSession m_session;
    bool m_recording = false;
    bool m_stopping = false;
    std::function<void()> m_finished;
};

class QtAudioPlayer final : public AudioPlayer {
public:
    QtAudioPlayer(std::unique_ptr<QMediaPlayer> player, std::unique_ptr<QAudioOutput> output)
        : m_output(std::move(output))
        , m_player(std::move(player))
    {
        // Reaching the end and an error both lead to onFinished, with true for the end and false
        // for the error.
        QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, &m_context,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 finish(true);
                         });
        QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, &m_context, [this] { finish(false); });
    }

    ~QtAudioPlayer() override
    {
        QObject::disconnect(m_player.get(), nullptr, &m_context, nullptr);
        m_player->stop();
    }

    void play() override
    {
        // After the end the next play starts again from the beginning.
        if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
            m_player->setPosition(0);
        m_player->play();
    }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }
    double currentTime() const override { return static_cast<double>(m_player->position()) / 1000.0; }
    // Rounded to the nearest millisecond: 2.5 seconds become position 2500.
    void setCurrentTime(double seconds) override { m_player->setPosition(std::llround(seconds * 1000.0)); }
    double duration() const override
    {
        // Qt gives 0 while the length is unknown. That becomes NaN, which compares unequal to
        // everything, so callers have to test for it with isnan.
        const qint64 milliseconds = m_player->duration();
        return milliseconds > 0 ? static_cast<double>(milliseconds) / 1000.0 : std::numeric_limits<double>::quiet_NaN();
    }

private:
    void finish(bool successfully)
    {
        QTimer::singleShot(0, &m_context, [this, successfully] {
            if (onFinished)
                onFinished(successfully);
        });
    }

    QObject m_context;
    // Declared before the player and so destroyed after it, because the player holds a plain
    // pointer to this output.
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

// Loads a file until its length is known, then hands the player on; nothing when the file
// is no audio or the pipeline does not answer in time.
class PlayerLoader final : public QObject {
public:
    PlayerLoader(const QString& path, VoiceMedia::PlayerOpened opened)
        : QObject(QCoreApplication::instance())
        , m_output(std::make_unique<QAudioOutput>())
        , m_player(std::make_unique<QMediaPlayer>())
        , m_opened(std::move(opened))
    {
        // Without an output the pipeline has nowhere to take the sound and never loads.
        m_player->setAudioOutput(m_output.get());
        // Being loaded is not enough: the length can still be 0 at this point, and then the
        // durationChanged handler below gives the answer.
        connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia)
                answer(false);
            else if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                     && m_player->duration() > 0)
                answer(true);
        });
        // A length that arrives while the status is still LoadingMedia is left to the status
        // handler above.
        connect(m_player.get(), &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
            if (duration > 0 && m_player->mediaStatus() != QMediaPlayer::LoadingMedia)
                answer(true);
        });
        connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this] { answer(false); });
        QTimer::singleShot(openDeadline, this, [this] { answer(m_player->duration() > 0); });
        // Loading starts only after the signals are connected, so an early status or error is not
        // missed.
        m_player->setSource(QUrl::fromLocalFile(path));
    }

private:
    void answer(bool loaded)
    {
        if (m_answered)
            return;
        m_answered = true;
        // Only the player's signals are cut off here. The deadline timer keeps running, and
        // m_answered stops a second answer.
        m_player->disconnect(this);
        // Handed on from the event loop, outside the player's own signal.
        QTimer::singleShot(0, QCoreApplication::instance(), [this, loaded] {
            std::unique_ptr<AudioPlayer> player;
            // The player and its output move together, since one points to the other; without a
            // load, the callback gets a null pointer.
            if (loaded)
                player = std::make_unique<QtAudioPlayer>(std::move(m_player), std::move(m_output));
            const VoiceMedia::PlayerOpened opened = std::move(m_opened);
            deleteLater();
            opened(std::move(player));
        });
    }

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    VoiceMedia::PlayerOpened m_opened;
    bool m_answered = false;
};

} // namespace

MicrophoneAuthorization QtVoiceMedia::microphoneAuthorization()
{
    return MicrophoneAuthorization::authorized;
}

// Answered from the event loop, not within the call, so the caller can finish its own work first.
void QtVoiceMedia::requestMicrophoneAccess(std::function<void(bool granted)> answer)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [answer = std::move(answer)] { answer(true); });
}

std::unique_ptr<AudioRecorder> QtVoiceMedia::makeRecorder(const QString& path)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    // Null tells the caller that there is no input device or that this system cannot encode AAC in
    // MPEG-4.
    if (device.isNull() || !voiceFormat().isSupported(QMediaFormat::Encode))
        return nullptr;
    return std::make_unique<QtAudioRecorder>(device, path);
}

void QtVoiceMedia::openPlayer(const QString& path, PlayerOpened opened)
{
    // The loader belongs to the application object and deletes itself after answering, so nobody
    // has to keep the pointer.
    new PlayerLoader(path, std::move(opened));
}

} // namespace zav
