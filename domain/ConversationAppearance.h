#pragma once

#include "domain/ConversationFontFallback.h"
#include "domain/TextEquality.h"

#include <QString>

namespace zav {

// The look of one conversation window. Colours are 0xRRGGBB.
struct ConversationAppearance {
    static constexpr qsizetype maximumFontNameCharacters = 128;
    static constexpr quint32 minimumFontSizeTenths = 60;
    static constexpr quint32 maximumFontSizeTenths = 720;
    static constexpr quint32 maximumRGB = 0xFFFFFF;

    QString preferredFont;
    ConversationFontFallback fallbackFamily = ConversationFontFallback::sans;
    quint32 fontSizeTenths = 0; // tenths of a point: 60 is 6.0 points
    quint32 incomingTextRGB = 0;
    quint32 outgoingTextRGB = 0;
    quint32 incomingBackgroundRGB = 0;
    quint32 outgoingBackgroundRGB = 0;
    quint32 historyBackgroundRGB = 0;
    quint32 composerBackgroundRGB = 0;

    // A named font of at most 128 user-perceived characters, a size from 6.0 to 72.0
    // points and six 24-bit colours. Every place that applies, sends or accepts an
    // appearance uses this one test.
    bool isValid() const;

    friend bool operator==(const ConversationAppearance& a, const ConversationAppearance& b)
    {
        return text::same(a.preferredFont, b.preferredFont) && a.fallbackFamily == b.fallbackFamily &&
               a.fontSizeTenths == b.fontSizeTenths && a.incomingTextRGB == b.incomingTextRGB &&
               a.outgoingTextRGB == b.outgoingTextRGB && a.incomingBackgroundRGB == b.incomingBackgroundRGB &&
               a.outgoingBackgroundRGB == b.outgoingBackgroundRGB &&
               a.historyBackgroundRGB == b.historyBackgroundRGB &&
               a.composerBackgroundRGB == b.composerBackgroundRGB;
    }
};

} // namespace zav
