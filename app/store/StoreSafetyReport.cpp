#include "app/store/AccountServiceCall.h"
#include "app/store/ApplicationStore.h"

#include "domain/Limits.h"

namespace zav {

void ApplicationStore::submitSafetyReport(quint64 reportedUIN, std::optional<QString> messageID,
                                          AbuseReportReason reason, QString comment,
                                          StoreCompletion<AbuseReportResult> completion)
{
    if (!m_allowsRealService || !m_sessionConfiguration || !ZAV2Limits::isValidUIN(reportedUIN) ||
        m_state.activeUIN == reportedUIN)
        return completion(StoreResult<AbuseReportResult>::failure(ClientModeError::authenticatedSessionUnavailable()));
    async::spawn(this, [configuration = *m_sessionConfiguration, reportedUIN, messageID = std::move(messageID), reason,
                        comment = std::move(comment), completion = std::move(completion)] {
        return submitSafetyReportTask(configuration, reportedUIN, messageID, reason, comment, completion);
    });
}

// Changes nothing in the store: a report still completes after a sign-out, with whatever the
// service answered.
QCoro::Task<void> ApplicationStore::submitSafetyReportTask(SessionConfiguration configuration, quint64 reportedUIN,
                                                           std::optional<QString> messageID, AbuseReportReason reason,
                                                           QString comment,
                                                           StoreCompletion<AbuseReportResult> completion)
{
    // Each report gets an id of its own, so the service can tell a repeated report from a retry.
    const QString clientReportID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    QCoro::Task<void> calling = callAccountService<AbuseReportResult>(
        configuration.endpoints,
        [token = configuration.sessionToken, clientReportID, reportedUIN, messageID, reason,
         comment](AuthClient& client) {
            return client.reportAbuse(token, clientReportID, reportedUIN, messageID, reason, comment);
        },
        completion);
    co_await calling;
}

} // namespace zav
