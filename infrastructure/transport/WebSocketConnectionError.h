#pragma once

#include <QAbstractSocket>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace zav {

// What the WebSocket connection itself reports: it could not be opened, it timed out, it was
// lost, or the transport was closed while an operation waited. Carries the socket library's
// own description; session URLs and frames hold no secrets, so neither does the text.
class WebSocketConnectionError : public std::exception {
public:
    enum class Case {
        connectionFailed, // the socket could not be opened or the opening handshake was refused
        timedOut,         // the opening handshake took too long, or the connection outlived its limit
        connectionLost,   // an open connection ended (peer's close, network failure, peer over a limit)
        cancelled,        // the transport was closed while the operation waited
        backlogExceeded,  // the peer took so little of what was written that too much waited
    };

    static WebSocketConnectionError connectionFailed(QAbstractSocket::SocketError socketError, QString description)
    {
        return WebSocketConnectionError(Case::connectionFailed, socketError, std::nullopt, std::move(description));
    }
    static WebSocketConnectionError timedOut(QString description)
    {
        return WebSocketConnectionError(Case::timedOut, QAbstractSocket::SocketTimeoutError, std::nullopt,
                                        std::move(description));
    }
    static WebSocketConnectionError connectionLost(QAbstractSocket::SocketError socketError,
                                                   std::optional<int> closeCode, QString description)
    {
        return WebSocketConnectionError(Case::connectionLost, socketError, closeCode, std::move(description));
    }
    static WebSocketConnectionError cancelled()
    {
        return WebSocketConnectionError(Case::cancelled, QAbstractSocket::OperationError, std::nullopt,
                                        QStringLiteral("closed by the client"));
    }

    static WebSocketConnectionError backlogExceeded(qint64 waitingBytes, qint64 maximumBytes)
    {
        return WebSocketConnectionError(Case::backlogExceeded, QAbstractSocket::OperationError, std::nullopt,
                                        QStringLiteral("%1 bytes waited to be written, more than the %2 allowed")
                                            .arg(waitingBytes)
                                            .arg(maximumBytes));
    }

    Case kind() const noexcept { return m_kind; }
    // The socket library's error code (UnknownSocketError when it reported none).
    QAbstractSocket::SocketError socketError() const noexcept { return m_socketError; }
    // connectionLost: the close code of the closing handshake, when there was one.
    std::optional<int> closeCode() const noexcept { return m_closeCode; }
    const QString& description() const noexcept { return m_description; }

    // "WebSocketConnectionError.<case>: <description>"
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const WebSocketConnectionError& a, const WebSocketConnectionError& b)
    {
        return a.m_kind == b.m_kind && a.m_socketError == b.m_socketError && a.m_closeCode == b.m_closeCode &&
               a.m_description == b.m_description;
    }

private:
    WebSocketConnectionError(Case kind, QAbstractSocket::SocketError socketError, std::optional<int> closeCode,
                             QString description);

    Case m_kind;
    QAbstractSocket::SocketError m_socketError;
    std::optional<int> m_closeCode;
    QString m_description;
    std::string m_what;
};

const char* caseName(WebSocketConnectionError::Case kind) noexcept;

} // namespace zav
