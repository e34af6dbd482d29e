#include "app/windows/voice/VoiceMedia.h"

#include "platform/core/ProgramModule.h"

#include <QCoreApplication>
#include <QTimer>

namespace zav {

namespace {

// Not owned: whoever installs media must keep them alive until they are replaced.
VoiceMedia* installed = nullptr;

// Stands in when the multimedia module is missing: the windows then say that recording
// cannot start and that the file cannot be played.
class UnavailableVoiceMedia final : public VoiceMedia {
public:
    // Granted, so that the recorder window goes on to makeRecorder and reports the failure there
    // instead of asking for access.
    MicrophoneAuthorization microphoneAuthorization() override { return MicrophoneAuthorization::authorized; }
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override
    {
        // Posted to the event loop, because callers rely on the answer never arriving inside their
        // own call.
        QTimer::singleShot(0, QCoreApplication::instance(), [answer = std::move(answer)] { answer(true); });
    }
    std::unique_ptr<AudioRecorder> makeRecorder(const QString&) override { return nullptr; }
    void openPlayer(const QString&, PlayerOpened opened) override
    {
        QTimer::singleShot(0, QCoreApplication::instance(), [opened = std::move(opened)] { opened(nullptr); });
    }
};

VoiceMedia& moduleMedia()
{
    // A function-local static runs the lambda once, so a failed lookup is not tried again either.
    static VoiceMedia* const media = [] () -> VoiceMedia* {
        const auto entry = reinterpret_cast<VoiceMediaEntry>(resolveProgramModule(
            {QStringLiteral(ZAV_VOICE_MEDIA_MODULE_INSTALLED), QStringLiteral(ZAV_VOICE_MEDIA_MODULE_BUILD_TREE)},
            voiceMediaEntry));
        if (entry)
            return entry();
        static UnavailableVoiceMedia unavailable;
        return &unavailable;
    }();
    return *media;
}

} // namespace

VoiceMedia& VoiceMedia::current()
{
    return installed ? *installed : moduleMedia();
}

VoiceMedia* VoiceMedia::setCurrent(VoiceMedia* media)
{
    VoiceMedia* previous = installed;
    installed = media;
    return previous;
}

} // namespace zav
