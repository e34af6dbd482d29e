/*
 * Builds an error's whole text once, in the constructor, so that the noexcept what() only hands
 * out a pointer into the stored string.
 */
#include "infrastructure/transport/WebSocketConnectionError.h"

namespace zav {

const char* caseName(WebSocketConnectionError::Case kind) noexcept
{
    using Case = WebSocketConnectionError::Case;
    // Without a default label, compilers can warn about an unnamed case; values outside the
    // enumeration reach "unknown".
    switch (kind) {
    case Case::connectionFailed:
        return "connectionFailed";
    case Case::timedOut:
        return "timedOut";
    case Case::connectionLost:
        return "connectionLost";
    case Case::cancelled:
        return "cancelled";
    case Case::backlogExceeded:
        return "backlogExceeded";
    }
    return "unknown";
}

WebSocketConnectionError::WebSocketConnectionError(Case kind, QAbstractSocket::SocketError socketError,
                                                   std::optional<int> closeCode, QString description)
    : m_kind(kind), m_socketError(socketError), m_closeCode(closeCode), m_description(std::move(description))
{
    // Close code 1001 and description "bye" give
    // "WebSocketConnectionError.connectionLost(closeCode: 1001): bye".
    m_what = std::string("WebSocketConnectionError.") + caseName(kind);
    if (m_closeCode)
        m_what += "(closeCode: " + std::to_string(*m_closeCode) + ")";
    // Reads the member, because the parameter has been moved from.
    if (!m_description.isEmpty())
        m_what += ": " + m_description.toStdString();
}

} // namespace zav
