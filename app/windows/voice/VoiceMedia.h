#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace zav {

// Whether the user lets the program use the microphone; the numbers are the system's own.
enum class MicrophoneAuthorization {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

// How a voice message is recorded: AAC in an MPEG-4 file, 48 kHz, one channel, 96 kbit/s,
// high quality.
struct VoiceRecordingSettings {
    static constexpr quint32 formatAAC = 0x61616320; // 'aac '
    static constexpr int sampleRate = 48000;
    static constexpr int channelCount = 1;
    static constexpr int bitRate = 96000;
    static constexpr int quality = 96; // high
};

// One recording into one file.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Starts recording; false when it cannot start.
    virtual bool record() = 0;
    virtual bool isRecording() const = 0;
    // Seconds recorded so far.
    virtual double currentTime() const = 0;
    // Stops recording. `finished` runs once the file is complete, always later from the
    // event loop, never inside this call; it does not run when the recorder is destroyed first.
    virtual void stop(std::function<void()> finished) = 0;

    // Runs, from the event loop, when a started recording breaks down.
    std::function<void()> onFailure;
};

// Plays one audio file.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds; the duration may be NaN when the file does not say.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual double duration() const = 0;

    // Runs, from the event loop, when playing reaches the end or breaks down.
    std::function<void(bool successfully)> onFinished;
};

// Where recording and playing come from: Qt Multimedia in the program (a module loaded on
// first use), a scripted double in tests, so every state of the voice windows can be reached
// on any machine.
class VoiceMedia {
public:
    using PlayerOpened = std::function<void(std::unique_ptr<AudioPlayer> player)>;

    virtual ~VoiceMedia() = default;

    virtual MicrophoneAuthorization microphoneAuthorization() = 0;
    // Asks the user; `answer` runs later, from the event loop.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;
    // A recorder that writes `path` with the voice settings; nothing when none can be made
    // (no input device, no encoder).
    virtual std::unique_ptr<AudioRecorder> makeRecorder(const QString& path) = 0;
    // Opens `path` for playing. `opened` runs later, from the event loop, with the player, or
    // with nothing when the file cannot be played.
    virtual void openPlayer(const QString& path, PlayerOpened opened) = 0;

    // The media in force for the whole process. Without installed media, the first call loads
    // the Qt Multimedia module; when it cannot be loaded, no recorder can be made and no file
    // opens for playing.
    static VoiceMedia& current();
    // Installs media (nullptr restores Qt Multimedia) and returns the one it replaced.
    static VoiceMedia* setCurrent(VoiceMedia* media);
};

// What the Qt Multimedia module exports under `voiceMediaEntry`: its media, which live as
// long as the process.
using VoiceMediaEntry = VoiceMedia* (*)();
inline constexpr char voiceMediaEntry[] = "zavVoiceMedia";

} // namespace zav
