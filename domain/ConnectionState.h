#pragma once

#include "domain/PresenceStatus.h"
#include "platform/core/Date.h"

#include <QString>

#include <optional>
#include <variant>

namespace zav {

// Where the live session stands, as the user interface shows it. A default-constructed
// value is signedOut.
class ConnectionState {
public:
    // Not connected; the reason, when present, says why the last attempt failed.
    struct Offline {
        std::optional<QString> reason;
    };
    // An attempt is under way; attempts count from 1.
    struct Connecting {
        qint64 attempt = 1;
    };
    // The session is up and the user shows this presence.
    struct Online {
        PresenceStatus presence = PresenceStatus::online;
    };
    // The connection was lost; the next attempt and when it is due.
    struct Waiting {
        qint64 attempt = 1;
        Date retryAt;
    };
    // The server refused this protocol version; no reconnection is tried.
    struct UpdateRequired {
        QString message;
    };
    struct SignedOut {};

    enum class Case { offline, connecting, online, waiting, updateRequired, signedOut };

    using Value = std::variant<Offline, Connecting, Online, Waiting, UpdateRequired, SignedOut>;

    ConnectionState() : m_value(SignedOut{}) {}
    ConnectionState(Value value) : m_value(std::move(value)) {}

    static ConnectionState offline() { return Value(Offline{}); }
    static ConnectionState offline(std::optional<QString> reason) { return Value(Offline{std::move(reason)}); }
    static ConnectionState connecting(qint64 attempt) { return Value(Connecting{attempt}); }
    static ConnectionState online(PresenceStatus presence) { return Value(Online{presence}); }
    static ConnectionState waiting(qint64 attempt, Date retryAt) { return Value(Waiting{attempt, retryAt}); }
    static ConnectionState updateRequired(QString message) { return Value(UpdateRequired{std::move(message)}); }
    static ConnectionState signedOut() { return Value(SignedOut{}); }

    Case kind() const { return static_cast<Case>(m_value.index()); }
    const Value& value() const { return m_value; }

    // The payload of the given case, or null when the state is another case.
    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&m_value);
    }

    // Same case and equal payloads; texts as Unicode text, an absent reason equals only
    // an absent reason.
    friend bool operator==(const ConnectionState& a, const ConnectionState& b);

private:
    Value m_value;
};

} // namespace zav
