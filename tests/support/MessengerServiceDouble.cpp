#include "tests/support/MessengerServiceDouble.h"

#include <QJsonObject>

namespace zav::test {

MessengerServiceDouble::MessengerServiceDouble()
    : m_session(m_http, 0)
{
    m_http.respondWith(loginPath, [this](const RecordedRequest& request) { return answerLogin(request); });
}

void MessengerServiceDouble::addAccount(const QString& email, const QString& password, quint64 uin,
                                        const QString& displayName, const QString& token)
{
    m_accounts.append(Account{email, password, uin, displayName, token});
    m_session.setAccountForToken(token, uin);
}

ScriptedResponse MessengerServiceDouble::answerLogin(const RecordedRequest& request) const
{
    const QJsonObject body = request.jsonBody();
    for (const Account& account : m_accounts) {
        if (body.value(QStringLiteral("email")).toString() == account.email &&
            body.value(QStringLiteral("password")).toString() == account.password) {
            return ScriptedResponse::json(200, QJsonObject{
                                                   {"request_id", QStringLiteral("login-%1").arg(account.uin)},
                                                   {"uin", QString::number(account.uin)},
                                                   {"display_name", account.displayName},
                                                   {"session_token", account.token},
                                                   {"expires_at", QStringLiteral("2099-01-01T00:00:00Z")},
                                               });
        }
    }
    return ScriptedResponse::errorNested(401, QStringLiteral("invalid_credentials"),
                                         QStringLiteral("The e-mail or password is not correct."));
}

} // namespace zav::test
