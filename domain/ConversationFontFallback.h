#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zav {

// The generic family a conversation falls back to when its preferred font is missing.
enum class ConversationFontFallback {
    sans,
    serif,
    mono,
};

// "sans", "serif", "mono"; the same texts travel on the wire.
QString rawValue(ConversationFontFallback fallback);
// Matches the whole text exactly, letter case included.
std::optional<ConversationFontFallback> conversationFontFallbackFromRawValue(const QString& raw);

constexpr std::array<ConversationFontFallback, 3> allConversationFontFallbacks()
{
    return {ConversationFontFallback::sans, ConversationFontFallback::serif, ConversationFontFallback::mono};
}

} // namespace zav
