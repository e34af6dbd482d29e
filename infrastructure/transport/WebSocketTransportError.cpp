/*
 * Builds the text for what() once, in the constructor, so that reading it later only returns a
 * stored string.
 */
#include "infrastructure/transport/WebSocketTransportError.h"

namespace zav {

const char* caseName(WebSocketTransportError::Case kind) noexcept
{
    using Case = WebSocketTransportError::Case;
    switch (kind) {
    case Case::frameTooLarge:
        return "frameTooLarge";
    case Case::notConnected:
        return "notConnected";
    case Case::textFrameRejected:
        return "textFrameRejected";
    }
    // Reached only by a value outside the enumeration; without a default label the compiler can
    // warn about a case left out.
    return "unknown";
}

WebSocketTransportError::WebSocketTransportError(Case kind, qint64 actual, qint64 maximum)
    : m_kind(kind), m_actual(actual), m_maximum(maximum)
{
    m_description = std::string("WebSocketTransportError.") + caseName(kind);
    if (kind == Case::frameTooLarge)
        m_description += "(actual: " + std::to_string(actual) + ", maximum: " + std::to_string(maximum) + ")";
}

} // namespace zav
