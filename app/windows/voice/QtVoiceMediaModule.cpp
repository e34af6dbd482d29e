// The entry point of the voice media module.
#include "app/windows/voice/QtVoiceMedia.h"

extern "C" Q_DECL_EXPORT zav::VoiceMedia* zavVoiceMedia()
{
    static zav::QtVoiceMedia media;
    return &media;
}
