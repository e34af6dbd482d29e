#include "app/windows/voice/VoiceMedia.h"

#include "app/windows/voice/QtVoiceMedia.h"

namespace zav {

namespace {

VoiceMedia* installed = nullptr;

} // namespace

VoiceMedia& VoiceMedia::current()
{
    static QtVoiceMedia qtMedia;
    return installed ? *installed : qtMedia;
}

VoiceMedia* VoiceMedia::setCurrent(VoiceMedia* media)
{
    VoiceMedia* previous = installed;
    installed = media;
    return previous;
}

} // namespace zav
