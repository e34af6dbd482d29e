#pragma once

#include "domain/ConversationAppearance.h"

#include <QColor>
#include <QFont>

#include <optional>

namespace zav {

// The appearance a conversation has until the server holds one of its own; the store
// answers the same value for a peer without a stored appearance.
ConversationAppearance defaultConversationAppearance();

// A 0xRRGGBB value as an opaque colour; bits above the low 24 are ignored.
QColor colorFromRGB(quint32 rgb);

// The font of the transcript and the composer: the preferred font at the appearance's
// size, or the fallback family's font when the preferred one is not installed. The
// preferred name itself is never changed by falling back.
QFont conversationFont(const ConversationAppearance& appearance);

// conversationFont for one appearance after another, worked out again only when the
// appearance's font changes: whether a family is installed is a question to the font
// configuration, which costs about as much as laying out a screenful of text.
class ConversationFontCache {
public:
    const QFont& font(const ConversationAppearance& appearance);

private:
    std::optional<QFont> m_font;
    QString m_preferredFont;
    ConversationFontFallback m_fallbackFamily = ConversationFontFallback::sans;
    quint32 m_fontSizeTenths = 0;
};

} // namespace zav
