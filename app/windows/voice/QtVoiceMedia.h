#pragma once

#include "app/windows/voice/VoiceMedia.h"

namespace zav {

// Recording and playing with Qt Multimedia. Linux asks no permission for the microphone,
// so access counts as granted; a machine without an input device or an AAC encoder gets
// no recorder.
class QtVoiceMedia final : public VoiceMedia {
public:
    MicrophoneAuthorization microphoneAuthorization() override;
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    std::unique_ptr<AudioRecorder> makeRecorder(const QString& path) override;
    void openPlayer(const QString& path, PlayerOpened opened) override;
};

} // namespace zav
