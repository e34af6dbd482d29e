#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <exception>

namespace zav {

// Failure of the session-token keychain store.
class SessionStoreError : public std::exception {
public:
    enum class Case {
        keychain,       // a keychain call failed; status() holds its status code
        invalidUIN,
        invalidToken,
        malformedValue, // the stored item is not a usable token
    };

    static SessionStoreError keychain(qint32 status) { return SessionStoreError(Case::keychain, status); }
    static SessionStoreError invalidUIN() { return SessionStoreError(Case::invalidUIN, 0); }
    static SessionStoreError invalidToken() { return SessionStoreError(Case::invalidToken, 0); }
    static SessionStoreError malformedValue() { return SessionStoreError(Case::malformedValue, 0); }

    Case errorCase() const { return m_case; }
    // The keychain's status code; 0 for every other case.
    qint32 status() const { return m_status; }

    const char* what() const noexcept override;

    friend bool operator==(const SessionStoreError& a, const SessionStoreError& b)
    {
        return a.m_case == b.m_case && a.m_status == b.m_status;
    }

private:
    SessionStoreError(Case errorCase, qint32 status);

    Case m_case;
    qint32 m_status;
    QByteArray m_description;
};

} // namespace zav
