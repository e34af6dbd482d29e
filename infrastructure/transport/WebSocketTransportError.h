#pragma once

#include <QtGlobal>

#include <exception>
#include <string>

namespace zav {

// The transport's own refusals. Failures of the connection itself (opening, timeouts, loss)
// are WebSocketConnectionError.
class WebSocketTransportError : public std::exception {
public:
    enum class Case {
        frameTooLarge,     // a frame to send, or a received binary message, is over the limit
        notConnected,      // send or receive without a connection
        textFrameRejected, // a received message was not binary
    };

    static WebSocketTransportError frameTooLarge(qint64 actual, qint64 maximum)
    {
        return WebSocketTransportError(Case::frameTooLarge, actual, maximum);
    }
    static WebSocketTransportError notConnected() { return WebSocketTransportError(Case::notConnected, 0, 0); }
    static WebSocketTransportError textFrameRejected()
    {
        return WebSocketTransportError(Case::textFrameRejected, 0, 0);
    }

    Case kind() const noexcept { return m_kind; }
    // frameTooLarge only: the frame's length and the limit; 0 otherwise.
    qint64 actual() const noexcept { return m_actual; }
    qint64 maximum() const noexcept { return m_maximum; }

    // "WebSocketTransportError.frameTooLarge(actual: 65537, maximum: 65536)" and the like.
    const char* what() const noexcept override { return m_description.c_str(); }

    friend bool operator==(const WebSocketTransportError& a, const WebSocketTransportError& b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_actual == b.m_actual && a.m_maximum == b.m_maximum;
    }

private:
    WebSocketTransportError(Case kind, qint64 actual, qint64 maximum);

    Case m_kind;
    qint64 m_actual;
    qint64 m_maximum;
    std::string m_description;
};

const char* caseName(WebSocketTransportError::Case kind) noexcept;

} // namespace zav
