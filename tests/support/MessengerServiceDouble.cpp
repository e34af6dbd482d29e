/*
 * Plays the account API and the session endpoint over one set of accounts. Adding an account
 * stores its credentials for login and ties its token to its UIN on the session side, so a token
 * handed out by login or registration leads to a session for the same account. Login is worked out
 * per request, while registration is three fixed answers prepared in advance for an account that
 * must already be added.
 */
#include "tests/support/MessengerServiceDouble.h"

#include <stdexcept>

namespace zav::test {

MessengerServiceDouble::MessengerServiceDouble()
    : m_session(m_http, 0)
{
    // The account list is read when a request arrives, so accounts added after construction can
    // sign in too.
    m_http.respondWith(loginPath, [this](const RecordedRequest& request) { return answerLogin(request); });
}

void MessengerServiceDouble::addAccount(const QString& email, const QString& password, quint64 uin,
                                        const QString& displayName, const QString& token)
{
    m_accounts.append(Account{email, password, uin, displayName, token});
    m_session.setAccountForToken(token, uin);
}

void MessengerServiceDouble::answerRegistrationAs(const QString& email)
{
    // Looked up before anything is scripted: an unknown e-mail throws and leaves the earlier
    // answers in place.
    const Account& created = account(email);
    m_http.respond(registrationStartPath,
                   ScriptedResponse::json(202, QJsonObject{
                                                   {"request_id", QStringLiteral("start-1")},
                                                   {"verification_token", QStringLiteral("verify-token")},
                                                   {"expires_at", QStringLiteral("2099-01-01T00:10:00Z")},
                                               }));
    m_http.respond(registrationVerifyPath,
                   ScriptedResponse::json(200, QJsonObject{
                                                   {"request_id", QStringLiteral("verify-1")},
                                                   {"suggested_uin", QString::number(created.uin)},
                                                   {"registration_token", QStringLiteral("registration-token")},
                                                   {"expires_at", QStringLiteral("2099-01-01T00:20:00Z")},
                                               }));
    m_http.respond(registerPath, ScriptedResponse::json(201, sessionJson(created, QStringLiteral("register-1"))));
}

ScriptedResponse MessengerServiceDouble::answerLogin(const RecordedRequest& request) const
{
    const QJsonObject body = request.jsonBody();
    // A body that is not a JSON object yields empty strings here, which match only an account
    // added with both fields empty. The first match in order of adding wins.
    for (const Account& account : m_accounts) {
        if (body.value(QStringLiteral("email")).toString() == account.email &&
            body.value(QStringLiteral("password")).toString() == account.password)
            return ScriptedResponse::json(200, sessionJson(account, QStringLiteral("login-%1").arg(account.uin)));
    }
    return ScriptedResponse::errorNested(401, QStringLiteral("invalid_credentials"),
                                         QStringLiteral("The e-mail or password is not correct."));
}

const MessengerServiceDouble::Account& MessengerServiceDouble::account(const QString& email) const
{
    for (const Account& account : m_accounts) {
        if (account.email == email)
            return account;
    }
    throw std::invalid_argument("no account with this e-mail was added to the double");
}

QJsonObject MessengerServiceDouble::sessionJson(const Account& account, const QString& requestID)
{
    return QJsonObject{
        {"request_id", requestID},
        {"uin", QString::number(account.uin)},
        {"display_name", account.displayName},
        {"session_token", account.token},
        {"expires_at", QStringLiteral("2099-01-01T00:00:00Z")},
    };
}

} // namespace zav::test
