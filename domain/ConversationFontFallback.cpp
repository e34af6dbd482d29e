/*
 * Converts the fallback family to its text and back. The reverse direction compares with the
 * forward one, so both use the same spelling.
 */
#include "domain/ConversationFontFallback.h"

namespace zav {

QString rawValue(ConversationFontFallback fallback)
{
    switch (fallback) {
    case ConversationFontFallback::sans:
        return QStringLiteral("sans");
    case ConversationFontFallback::serif:
        return QStringLiteral("serif");
    case ConversationFontFallback::mono:
        return QStringLiteral("mono");
    }
    // Reached only by a value outside the enumeration; the result is a null string.
    return {};
}

std::optional<ConversationFontFallback> conversationFontFallbackFromRawValue(const QString& raw)
{
    for (ConversationFontFallback fallback : allConversationFontFallbacks()) {
        if (raw == rawValue(fallback))
            return fallback;
    }
    return std::nullopt;
}

} // namespace zav
