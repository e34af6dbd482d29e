#pragma once

#include "app/windows/voice/VoiceMedia.h"

#include <QList>
#include <QString>

#include <deque>
#include <memory>

namespace zav::test {

// Stands in for the machine's microphone and speakers while it lives: every recorder and
// player it makes is scripted by the test, and every answer that the real media give later
// is given when the test says so.
class ScriptedVoiceMedia final : public VoiceMedia {
public:
    struct RecorderState {
        QString path;
        bool recording = false;
        bool stopRequested = false;
        bool destroyed = false;
        double currentTime = 0;
        std::function<void()> finished;
        std::function<void()>* onFailure = nullptr;
    };

    struct PlayerState {
        QString path;
        bool playing = false;
        bool stopped = false;
        bool destroyed = false;
        int plays = 0;
        double currentTime = 0;
        double duration = 0;
        std::function<void(bool)>* onFinished = nullptr;
    };

    ScriptedVoiceMedia();
    ~ScriptedVoiceMedia() override;
    ScriptedVoiceMedia(const ScriptedVoiceMedia&) = delete;
    ScriptedVoiceMedia& operator=(const ScriptedVoiceMedia&) = delete;

    MicrophoneAuthorization microphoneAuthorization() override { return authorization; }
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    std::unique_ptr<AudioRecorder> makeRecorder(const QString& path) override;
    void openPlayer(const QString& path, PlayerOpened opened) override;

    // The script.
    MicrophoneAuthorization authorization = MicrophoneAuthorization::authorized;
    bool recorderAvailable = true;
    bool recordingStarts = true;

    // Answers the oldest access request.
    void answerAccess(bool granted);
    bool accessRequested() const { return !m_accessAnswers.empty(); }

    // The recorder made last; it writes a few bytes to its file when it starts.
    std::shared_ptr<RecorderState> lastRecorder() const { return m_lastRecorder; }
    // Reports the end of the last stop.
    void finishStopping();
    // The recorder breaks down while recording.
    void failRecording();

    // Answers the oldest open: a player of that many seconds, or nothing (NaN gives a
    // player that does not know its length).
    void answerOpen(std::optional<double> durationSeconds);
    qsizetype pendingOpens() const { return static_cast<qsizetype>(m_opens.size()); }
    std::shared_ptr<PlayerState> lastPlayer() const { return m_lastPlayer; }
    // The last player reaches the end.
    void finishPlaying();

private:
    VoiceMedia* m_previous;
    std::deque<std::function<void(bool)>> m_accessAnswers;
    std::deque<std::pair<QString, PlayerOpened>> m_opens;
    std::shared_ptr<RecorderState> m_lastRecorder;
    std::shared_ptr<PlayerState> m_lastPlayer;
};

} // namespace zav::test
