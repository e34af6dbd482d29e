/*
 * Checks an appearance against the limits in its header and stops at the first field that breaks
 * one. A default-constructed appearance fails, since its font name is empty.
 */
#include "domain/ConversationAppearance.h"

#include "platform/core/UnicodeText.h"

namespace zav {

bool ConversationAppearance::isValid() const
{
    if (preferredFont.isEmpty())
        return false;
    // Cheap bound first: a character is at least one UTF-16 unit.
    if (preferredFont.size() > maximumFontNameCharacters &&
        unicode::characterCount(preferredFont) > maximumFontNameCharacters)
        return false;
    if (fontSizeTenths < minimumFontSizeTenths || fontSizeTenths > maximumFontSizeTenths)
        return false;
    // Bits above the low 24 must be zero: 0xFFFFFF passes, 0xFF000000 fails.
    for (quint32 colour : {incomingTextRGB, outgoingTextRGB, incomingBackgroundRGB, outgoingBackgroundRGB,
                           historyBackgroundRGB, composerBackgroundRGB}) {
        if (colour > maximumRGB)
            return false;
    }
    return true;
}

} // namespace zav
