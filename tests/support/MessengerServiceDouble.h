#pragma once

#include "tests/support/LoopbackServiceDouble.h"
#include "tests/support/SessionServiceDouble.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace zav::test {

// The messenger service as the application store sees it, on one loopback port: the
// account API signs known accounts in by e-mail and password, and the session endpoint
// (derived from the same base URL) greets each session as the account its token belongs
// to. The parts stay reachable for scripting: http() for the account API, session() for
// the envelopes, pushed events and dropped connections.
class MessengerServiceDouble {
public:
    MessengerServiceDouble();

    LoopbackServiceDouble& http() { return m_http; }
    SessionServiceDouble& session() { return m_session; }
    QUrl baseURL() const { return m_http.baseURL(); }

    // An account whose login answers with this UIN, display name and session token; its
    // sessions are greeted as this UIN. Any other e-mail or password gets 401.
    void addAccount(const QString& email, const QString& password, quint64 uin, const QString& displayName,
                    const QString& token);

    // Answers the three steps of creating an account as one added before with this e-mail:
    // a challenge whose verification token is "verify-token", a ticket suggesting the
    // account's UIN with the registration token "registration-token", then its session.
    void answerRegistrationAs(const QString& email);

    // Refuses new connections, account API and sessions alike, until resumed.
    void stopListening() { m_http.stopListening(); }
    void resumeListening() { m_http.resumeListening(); }

    static inline const QByteArray loginPath = "/v2/auth/login";
    static inline const QByteArray registrationStartPath = "/v3/auth/registration/start";
    static inline const QByteArray registrationVerifyPath = "/v3/auth/registration/verify";
    static inline const QByteArray registerPath = "/v3/auth/register";

private:
    struct Account {
        QString email;
        QString password;
        quint64 uin = 0;
        QString displayName;
        QString token;
    };

    ScriptedResponse answerLogin(const RecordedRequest& request) const;
    const Account& account(const QString& email) const;
    static QJsonObject sessionJson(const Account& account, const QString& requestID);

    LoopbackServiceDouble m_http;
    SessionServiceDouble m_session;
    QList<Account> m_accounts;
};

} // namespace zav::test
