/*
 * Runs account deletion and abuse reports through a store signed in to the service double. A test
 * signs in, scripts the answer for an HTTP path, starts the operation and waits for its
 * completion. It then compares what the double recorded with what is left behind: the store's
 * state and, for deletions, the keychain item, the saved-accounts file and the account's folder.
 * The answer has to be scripted before the operation starts, since the request is sent during it.
 */
#include "tests/store/RealServiceStoreTest.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Await.h"

#include "infrastructure/accounts/AccountRegistry.h"
#include "infrastructure/auth/AuthErrors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zav {
namespace {

using test::ScriptedResponse;

const QByteArray deletePath = "/v2/account/delete";
const QByteArray reportPath = "/v2/safety/reports";

// Only the status varies between tests, because it is what decides whether the store takes the
// deletion as confirmed.
QJsonObject deletionAnswer(const QString& status)
{
    return AccountDeletionResult{status, QStringLiteral("delete-1"), 2}.toJson();
}

// Alice signed in with a saved-accounts file of the test's own, so a test can break it.
class StoreAccountDeletionTest : public test::RealServiceStoreTest {
protected:
    // The registry path must be in the services before the store is built from them. The last
    // three checks make sure that the folder, the token and the saved account exist, so that
    // finding them gone later proves a removal. A failed ASSERT in here leaves this helper, not
    // the test that called it.
    void signInWithOwnRegistry()
    {
        ApplicationStoreServices own = services();
        own.accountRegistryPath = registryPath();
        store = test::realStore(service.baseURL(), std::move(own));
        log = std::make_unique<test::ObserverLog>(*store);
        const test::CompletionProbe<void> probe;
        store->signIn(test::aliceEmail, test::alicePassword, probe.completion());
        ASSERT_TRUE(probe.wait().succeeded());
        ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
        ASSERT_TRUE(QFileInfo::exists(accountFolder()));
        ASSERT_EQ(keychainToken(), test::aliceToken);
        ASSERT_EQ(savedAccounts().activeUIN, test::aliceUIN);
    }

    QString registryPath() const { return folder.filePath(QStringLiteral("accounts.json")); }
    // Loads the file afresh on every call, so it shows what is on disk and not what the store
    // remembers.
    AccountRegistryState savedAccounts() { return test::await(AccountRegistry(registryPath()).load()); }

    // Reads the item through a keychain object of its own under the same service name,
    // independently of the store being tested.
    std::optional<QString> keychainToken()
    {
        KeychainSessionStore keychain(keychainService);
        return test::await(keychain.token(test::aliceUIN));
    }

    static QString accountFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/ZAV2/Accounts/") + QString::number(test::aliceUIN);
    }

    // Returns once the completion has arrived. Effects that reach the double later, such as a
    // closed connection, must be waited for separately.
    StoreResult<void> deleteAccount(const QString& password = test::alicePassword)
    {
        const test::CompletionProbe<void> probe;
        store->deleteAccount(password, probe.completion());
        return probe.wait();
    }

    QTemporaryDir folder;
};

TEST_F(StoreAccountDeletionTest, AConfirmedDeletionSignsOutAndRemovesWhatTheAccountLeft)
{
    signInWithOwnRegistry();
    service.http().respond(deletePath, ScriptedResponse::json(200, deletionAnswer(ApplicationStore::accountDeletedStatus)));
    // The generation and the number of closed connections are noted before the deletion, because
    // the checks below compare against them. Clearing the log makes its first entry the first
    // state shown after this point.
    const quint64 generation = store->sessionGeneration();
    const int sessionsBefore = int(service.session().closedConnections().size());
    log->clear();

    ASSERT_TRUE(deleteAccount().succeeded());

    const test::RecordedRequest request = service.http().requestsFor(deletePath).last();
    // The request still carries the session's token, although the same deletion then removes that
    // token from the keychain.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + test::aliceToken.toUtf8());
    EXPECT_EQ(request.jsonBody().value(QStringLiteral("current_password")).toString(), test::alicePassword);
    EXPECT_EQ(request.jsonBody().value(QStringLiteral("confirmation")).toString(), QStringLiteral("DELETE"));

    EXPECT_FALSE(store->state().activeUIN);
    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->history());
    EXPECT_FALSE(store->sessionConfiguration());
    EXPECT_FALSE(store->reconnectAllowed());
    // Exactly one step: signing out as part of the deletion must not raise the generation twice.
    EXPECT_EQ(store->sessionGeneration(), generation + 1);
    ASSERT_GE(log->count(), 1);
    // The first state is checked, not the last, so a notification that still showed the account as
    // active would fail here.
    EXPECT_FALSE(log->states().first().activeUIN) << "the observers see the account signed out at once";

    EXPECT_EQ(keychainToken(), std::nullopt);
    EXPECT_TRUE(savedAccounts().accounts.isEmpty());
    EXPECT_FALSE(savedAccounts().activeUIN);
    EXPECT_FALSE(QFileInfo::exists(accountFolder()));
    // The double learns of the closed connection only when events are processed, so this waits
    // rather than comparing at once.
    EXPECT_TRUE(test::processEventsUntil(
        [&] { return service.session().closedConnections().size() > sessionsBefore; }));
}

TEST_F(StoreAccountDeletionTest, ADeletionTheServiceDoesNotConfirmLeavesEverythingAsItWas)
{
    struct Case {
        const char* name;
        ScriptedResponse answer;
        std::function<void(const StoreResult<void>&)> expect;
    };
    // A 200 answer is not enough: with any status other than the confirming one tried here it
    // counts as malformed. A refusal by the service reaches the caller with its own error code.
    const Case cases[] = {
        {"another status", ScriptedResponse::json(200, deletionAnswer(QStringLiteral("deletion_scheduled"))),
         [](const StoreResult<void>& result) {
             EXPECT_EQ(result.errorAs<AuthClientError>(), AuthClientError::malformedResponse());
         }},
        {"refused",
         ScriptedResponse::errorNested(403, QStringLiteral("wrong_password"), QStringLiteral("Wrong password.")),
         [](const StoreResult<void>& result) {
             const std::optional<AuthAPIError> error = result.errorAs<AuthAPIError>();
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code(), QStringLiteral("wrong_password"));
         }},
    };
    signInWithOwnRegistry();
    // Both cases use one sign-in, so the second also depends on the first having left the session
    // usable. The scripted answer serves a single request, which keeps the cases apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.http().respondOnce(deletePath, c.answer);
        const quint64 generation = store->sessionGeneration();
        log->clear();
        c.expect(deleteAccount());
        EXPECT_EQ(store->state().activeUIN, test::aliceUIN);
        EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::online);
        EXPECT_TRUE(store->session());
        EXPECT_EQ(store->sessionGeneration(), generation);
        // Observers must not be told anything, not even of a state that was later taken back.
        EXPECT_EQ(log->count(), 0);
        EXPECT_EQ(keychainToken(), test::aliceToken);
        EXPECT_EQ(savedAccounts().activeUIN, test::aliceUIN);
        EXPECT_TRUE(QFileInfo::exists(accountFolder()));
    }
}

TEST_F(StoreAccountDeletionTest, AKeychainItemWithANewerTokenStaysAndTheCleanUpStillSucceeds)
{
    signInWithOwnRegistry();
    KeychainSessionStore keychain(keychainService);
    // Replaces the token behind the store's back, as if a later sign-in had saved its own. The
    // session being deleted still uses the old one, so the item no longer belongs to it and must
    // survive, without making the clean-up count as failed.
    test::await(keychain.save(QStringLiteral("newer-token"), test::aliceUIN));
    service.http().respond(deletePath, ScriptedResponse::json(200, deletionAnswer(ApplicationStore::accountDeletedStatus)));

    ASSERT_TRUE(deleteAccount().succeeded());
    EXPECT_EQ(keychainToken(), QStringLiteral("newer-token"));
    EXPECT_TRUE(savedAccounts().accounts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(accountFolder()));
}

TEST_F(StoreAccountDeletionTest, AFailedCleanUpStepIsReportedAfterTheOthersWereDone)
{
    // The file is damaged only after signing in, since the helper itself reads it to check the
    // saved account.
    signInWithOwnRegistry();
    // A saved-accounts file that no longer reads fails its step.
    QFile registry(registryPath());
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    registry.write("not json");
    registry.close();
    service.http().respond(deletePath, ScriptedResponse::json(200, deletionAnswer(ApplicationStore::accountDeletedStatus)));

    const StoreResult<void> result = deleteAccount();
    // The error says that the service did delete the account and that only local work failed. The
    // checks below show that the sign-out, the keychain removal and the folder removal were done
    // all the same.
    EXPECT_EQ(result.errorAs<ClientModeError>(), ClientModeError::serverConfirmedLocalCleanupFailed());
    EXPECT_FALSE(store->state().activeUIN);
    EXPECT_EQ(keychainToken(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(accountFolder()));
}

// ---- Abuse reports ---------------------------------------------------------------------

class StoreSafetyReportTest : public test::RealServiceStoreTest {
protected:
    // Waits for the answer, so it suits reports that are really sent. The refusal test uses its
    // own probe instead, to see whether the completion came at once.
    StoreResult<AbuseReportResult> report(quint64 uin, std::optional<QString> messageID, AbuseReportReason reason,
                                          const QString& comment)
    {
        const test::CompletionProbe<AbuseReportResult> probe;
        store->submitSafetyReport(uin, std::move(messageID), reason, comment, probe.completion());
        return probe.wait();
    }
};

TEST_F(StoreSafetyReportTest, AReportCarriesItsFieldsAndAFreshIdAndPassesTheAnswerOnWhole)
{
    signIn();
    const AbuseReportResult answer{QStringLiteral("request-1"), QStringLiteral("report-9"), QStringLiteral("received"),
                                   true};
    // The same answer serves both reports, so the difference between their IDs must come from the
    // store.
    service.http().respond(reportPath, ScriptedResponse::json(201, answer.toJson()));

    struct Case {
        std::optional<QString> messageID;
        AbuseReportReason reason;
        const char* expectedMessageID;
        const char* expectedReason;
    };
    const Case cases[] = {
        {QStringLiteral("server-message-7"), AbuseReportReason::sexualContent, "server-message-7", "sexual_content"},
        {std::nullopt, AbuseReportReason::harassment, "", "harassment"},
    };
    QStringList reportIDs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedReason);
        const StoreResult<AbuseReportResult> result =
            report(test::bobUIN, c.messageID, c.reason, QStringLiteral("Keeps writing."));
        ASSERT_TRUE(result.succeeded());
        EXPECT_EQ(result.value(), answer);

        const test::RecordedRequest request = service.http().requestsFor(reportPath).last();
        EXPECT_EQ(request.header("Authorization"), "Bearer " + test::aliceToken.toUtf8());
        const QJsonObject body = request.jsonBody();
        // The UIN travels as text, not as a JSON number.
        EXPECT_EQ(body.value(QStringLiteral("reported_uin")), QJsonValue(QString::number(test::bobUIN)));
        // Comparing JSON values instead of text requires the key to be there: a missing field is
        // undefined and would not equal a string, even for the report that names no message.
        EXPECT_EQ(body.value(QStringLiteral("message_id")), QJsonValue(QString::fromLatin1(c.expectedMessageID)));
        EXPECT_EQ(body.value(QStringLiteral("reason")), QJsonValue(QString::fromLatin1(c.expectedReason)));
        EXPECT_EQ(body.value(QStringLiteral("comment")).toString(), QStringLiteral("Keeps writing."));
        reportIDs.append(body.value(QStringLiteral("client_report_id")).toString());
    }
    // The anchors make the pattern cover the whole ID: 36 characters in groups of 8, 4, 4, 4 and
    // 12, with capital letters refused.
    static const QRegularExpression lowerCaseUUID(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    for (const QString& id : reportIDs)
        EXPECT_TRUE(lowerCaseUUID.match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(reportIDs.first(), reportIDs.last()) << "two reports of one user are two reports";
}

TEST_F(StoreSafetyReportTest, AReportOfOneselfOrOfNoValidUserIsRefusedWithoutSending)
{
    signIn();
    struct Case {
        const char* name;
        quint64 uin;
    };
    for (const Case c : {Case{"oneself", test::aliceUIN}, Case{"below the range", 99999},
                         Case{"above the range", 150000001}}) {
        SCOPED_TRACE(c.name);
        const test::CompletionProbe<AbuseReportResult> probe;
        store->submitSafetyReport(c.uin, std::nullopt, AbuseReportReason::spam, QString(), probe.completion());
        // No events are processed between the call and this check, so the refusal must complete
        // before submitSafetyReport returns. The ASSERT also guards the reading of the result
        // below.
        ASSERT_TRUE(probe.done());
        EXPECT_EQ(probe.result->value().errorAs<ClientModeError>(), ClientModeError::authenticatedSessionUnavailable());
    }
    // Bob is a valid user to report, so after signing out the missing session alone causes the
    // refusal, with the same error as before.
    store->signOut();
    const test::CompletionProbe<AbuseReportResult> afterSignOut;
    store->submitSafetyReport(test::bobUIN, std::nullopt, AbuseReportReason::spam, QString(), afterSignOut.completion());
    ASSERT_TRUE(afterSignOut.done());
    EXPECT_EQ(afterSignOut.result->value().errorAs<ClientModeError>(),
              ClientModeError::authenticatedSessionUnavailable());
    // The condition is never true, so this runs events for the full 50 milliseconds and gives a
    // request sent by mistake time to arrive before the count.
    test::processEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(service.http().requestsFor(reportPath).isEmpty());
}

TEST_F(StoreSafetyReportTest, AReportStartedBeforeASignOutStillCompletesWithTheAnswer)
{
    signIn();
    // Signing out inside the handler fixes the order: the request has reached the double, but its
    // answer has not yet been given. The caller must still receive that answer's error and not one
    // about the lost session.
    service.http().respondWith(reportPath, [&](const test::RecordedRequest&) {
        store->signOut();
        return ScriptedResponse::errorFlat(429, QStringLiteral("rate_limited"), QStringLiteral("Slow down."));
    });
    const StoreResult<AbuseReportResult> result =
        report(test::bobUIN, std::nullopt, AbuseReportReason::other, QStringLiteral("Spam."));
    const std::optional<AuthAPIError> error = result.errorAs<AuthAPIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("rate_limited"));
    // Confirms that the sign-out really took place, so the answer was delivered without an active
    // account.
    EXPECT_FALSE(store->state().activeUIN);
}

} // namespace
} // namespace zav
