/*
 * Tests what becomes of a privacy change: refused at once, confirmed or refused by the server,
 * timed out, cut off by a lost session, or never sent. The real-service tests start a change, take
 * its request id from what the server received, and answer under that id, because the store
 * matches answers to requests by it. Timeouts run on the fixture's clock, which the tests advance
 * by hand, while the event loop is pumped to deliver messages. The last test covers the mock
 * store, which confirms within the call.
 */
#include "tests/store/RealServiceStoreTest.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreTestAccess.h"

#include "infrastructure/transport/WebSocketTransportError.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <functional>

namespace zav {
namespace {

using namespace std::chrono_literals;
namespace pb = zav::protocol::v1;

// What the server holds; the store's edits start from the privacy in its state.
ServerPrivacy edited(ServerPrivacy privacy)
{
    // Flips one field, so the result always differs from its input, and keeps the revision, which
    // the store compares with its own.
    privacy.acceptMessagesOnlyFromContacts = !privacy.acceptMessagesOnlyFromContacts;
    return privacy;
}

// Plays the server's part by hand: the service double records the update requests, and a test
// decides which answer to push, and when.
class StorePrivacyTest : public test::RealServiceStoreTest {
protected:
    // Starts a change of the signed-in account's privacy and returns the id of the command the
    // server received for it.
    QString startChange(const test::CompletionProbe<ServerPrivacy>& probe)
    {
        // Counted before saving, so that a later change in the same test is recognised as one more
        // request.
        const qsizetype before = updates().size();
        store->savePrivacy(edited(store->state().privacy), probe.completion());
        EXPECT_FALSE(probe.done());
        EXPECT_TRUE(test::processEventsUntil([&] { return updates().size() == before + 1; }));
        // The expectation above does not stop the function, so a failed wait gets here with no
        // request, where last() on an empty list would be undefined.
        return updates().isEmpty() ? QString() : updates().last().requestID();
    }

    QList<test::RecordedEnvelope> updates() { return commands(pb::Envelope::kServerPreferencesUpdateRequest); }

    // The privacy need not be the one the store asked for, which lets a test show that the
    // server's values win. The request id alone ties the answer to a change.
    void pushConfirmation(const QString& requestID, const ServerPrivacy& privacy)
    {
        pb::Envelope envelope;
        envelope.set_protocol_version(1);
        envelope.set_request_id(requestID.toStdString());
        pb::ServerPreferences* preferences = envelope.mutable_server_preferences_update_result()->mutable_preferences();
        preferences->set_require_contact_authorization(privacy.requireContactAuthorization);
        preferences->set_accept_messages_only_from_contacts(privacy.acceptMessagesOnlyFromContacts);
        preferences->set_hide_presence_outside_contacts(privacy.hidePresenceOutsideContacts);
        preferences->set_revision(privacy.revision);
        service.session().push(envelope);
    }

    // Takes any id, so it can also answer a request that the store never made.
    void pushFailure(const QString& requestID, bool retryable = false)
    {
        pb::Envelope envelope =
            test::SessionServiceDouble::failureEvent(QStringLiteral("revision_conflict"), QStringLiteral("Stale."));
        envelope.mutable_error()->set_retryable(retryable);
        envelope.set_request_id(requestID.toStdString());
        service.session().push(envelope);
    }
};

// No events are processed between saving and checking, so each refusal must have completed inside
// the call. The wait at the end then shows that no request was sent later either.
TEST_F(StorePrivacyTest, RefusalsCompleteBeforeReturningAndSendNothing)
{
    {
        // A fresh store that has not signed in.
        store = test::realStore(service.baseURL(), services());
        const test::CompletionProbe<ServerPrivacy> probe;
        store->savePrivacy(ServerPrivacy{}, probe.completion());
        ASSERT_TRUE(probe.done()) << "signed out";
        EXPECT_EQ(probe.result->value().errorAs<PrivacyUpdateError>(), PrivacyUpdateError::unavailable());
    }

    signIn();
    const ServerPrivacy current = store->state().privacy;
    struct Case {
        const char* name;
        // A function rather than a value, because the last case changes the store's state and must
        // do so only when its turn comes.
        std::function<ServerPrivacy()> change;
        PrivacyUpdateError expected;
    };
    // "not online" has to stay last: it leaves the store connecting, and after it the other cases
    // would no longer be tested while online.
    const Case cases[] = {
        {"an older revision", [&] { auto p = edited(current); --p.revision; return p; },
         PrivacyUpdateError::conflict()},
        {"a newer revision", [&] { auto p = edited(current); ++p.revision; return p; },
         PrivacyUpdateError::conflict()},
        {"authorization turned off",
         [&] {
             // The revision is still the current one, so the refusal comes from the changed field
             // alone.
             auto p = edited(current);
             p.requireContactAuthorization = false;
             return p;
         },
         PrivacyUpdateError::conflict()},
        {"not online",
         [&] {
             // Changes only the store's state. The session stays connected, so it is the state
             // that decides the refusal.
             StoreTestAccess::apply(*store, ApplicationAction::connecting(2));
             return edited(current);
         },
         PrivacyUpdateError::unavailable()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CompletionProbe<ServerPrivacy> probe;
        store->savePrivacy(c.change(), probe.completion());
        ASSERT_TRUE(probe.done());
        EXPECT_EQ(probe.result->value().errorAs<PrivacyUpdateError>(), c.expected);
        EXPECT_FALSE(StoreTestAccess::hasPrivacyRequest(*store));
    }
    // The condition is never true, so this simply processes events for the given time.
    test::processEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(updates().isEmpty());
    EXPECT_EQ(store->state().privacy, current);
}

// The request names the revision the change started from, not the next one: edited() leaves it
// alone, and the server is the one to raise it.
TEST_F(StorePrivacyTest, TheChangeGoesOutWithAFreshIdAndTheRevisionItWasBasedOn)
{
    signIn();
    const ServerPrivacy sent = edited(store->state().privacy);
    const test::CompletionProbe<ServerPrivacy> probe;
    const QString id = startChange(probe);

    static const QRegularExpression lowerCaseUUID(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(lowerCaseUUID.match(id).hasMatch()) << id.toStdString();
    // Held in a local, because the reference to the request taken below would dangle if it came
    // from a temporary list.
    const QList<test::RecordedEnvelope> sentUpdates = updates();
    ASSERT_FALSE(sentUpdates.isEmpty());
    const pb::ServerPreferencesUpdateRequest& request = sentUpdates.last().envelope.server_preferences_update_request();
    EXPECT_EQ(request.expected_revision(), sent.revision);
    EXPECT_TRUE(request.preferences().require_contact_authorization());
    EXPECT_EQ(request.preferences().accept_messages_only_from_contacts(), sent.acceptMessagesOnlyFromContacts);
    EXPECT_EQ(request.preferences().hide_presence_outside_contacts(), sent.hidePresenceOutsideContacts);
    // Saving changes nothing in the state: only the server's answer does.
    EXPECT_NE(store->state().privacy, sent);
}

// Runs both answers on one sign-in. The refused round starts from the privacy that the confirmed
// round left in the state, and must leave it as it was.
TEST_F(StorePrivacyTest, TheServersAnswerThatNamesTheRequestEndsIt)
{
    signIn();
    ServerPrivacy serverChoice = edited(store->state().privacy);
    // A second field differs from what startChange sends, and the revision is one higher, so the
    // result can only match if it was taken from the answer.
    serverChoice.hidePresenceOutsideContacts = !serverChoice.hidePresenceOutsideContacts;
    serverChoice.revision += 1;

    struct Case {
        const char* name;
        bool confirms;
    };
    for (const Case c : {Case{"confirmed", true}, Case{"refused", false}}) {
        SCOPED_TRACE(c.name);
        const ServerPrivacy before = store->state().privacy;
        const test::CompletionProbe<ServerPrivacy> probe;
        const QString id = startChange(probe);
        // An answer to another request leaves this one waiting.
        pushFailure(QStringLiteral("another-request"), true);
        test::processEventsUntil([] { return false; }, 50);
        EXPECT_FALSE(probe.done());

        if (c.confirms)
            pushConfirmation(id, serverChoice);
        else
            pushFailure(id);
        const StoreResult<ServerPrivacy>& result = probe.wait();
        if (c.confirms) {
            ASSERT_TRUE(result.succeeded());
            // The server's privacy, not what was sent.
            EXPECT_EQ(result.value(), serverChoice);
            EXPECT_EQ(store->state().privacy, serverChoice);
        } else {
            EXPECT_EQ(result.errorAs<PrivacyUpdateError>(), PrivacyUpdateError::notConfirmed());
            EXPECT_EQ(store->state().privacy, before);
        }
        EXPECT_FALSE(StoreTestAccess::hasPrivacyRequest(*store));
        // The timeout went with the request: a later one cannot end it twice.
        clock.advance(ApplicationStore::privacyConfirmationTimeout + 1s);
        test::processEventsUntil([] { return false; }, 20);
        serverChoice.revision += 1;
    }
}

// One millisecond short of the timeout the change is still waiting. The last millisecond reaches
// the timeout exactly, and that is enough to end it.
TEST_F(StorePrivacyTest, WithoutAnAnswerTheChangeFailsAfterFifteenSeconds)
{
    signIn();
    const test::CompletionProbe<ServerPrivacy> probe;
    const QString id = startChange(probe);

    clock.advance(ApplicationStore::privacyConfirmationTimeout - 1ms);
    test::processEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(probe.done());
    clock.advance(1ms);
    EXPECT_EQ(probe.wait().errorAs<PrivacyUpdateError>(), PrivacyUpdateError::notConfirmed());
    // A timeout ends the change only. The connection still counts as online.
    EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::online);

    // A confirmation that comes too late only updates the state.
    ServerPrivacy late = edited(store->state().privacy);
    late.revision += 1;
    pushConfirmation(id, late);
    EXPECT_TRUE(test::processEventsUntil([&] { return store->state().privacy == late; }));
}

// The second change is turned away inside the call, without touching the pending one: the first id
// is still the one that the confirmation answers.
TEST_F(StorePrivacyTest, ASecondChangeWhileOneIsPendingIsRefusedAndTheFirstGoesOn)
{
    signIn();
    const test::CompletionProbe<ServerPrivacy> first;
    const QString id = startChange(first);

    const test::CompletionProbe<ServerPrivacy> second;
    store->savePrivacy(edited(store->state().privacy), second.completion());
    ASSERT_TRUE(second.done());
    EXPECT_EQ(second.result->value().errorAs<PrivacyUpdateError>(), PrivacyUpdateError::unavailable());

    ServerPrivacy confirmed = edited(store->state().privacy);
    confirmed.revision += 1;
    pushConfirmation(id, confirmed);
    ASSERT_TRUE(first.wait().succeeded());
    EXPECT_EQ(first.result->value().value(), confirmed);
    // The refused change never reached the server.
    EXPECT_EQ(updates().size(), 1);
}

// Each round signs in again, because the round before it ended without a session.
TEST_F(StorePrivacyTest, LosingOrLeavingTheSessionEndsTheChangeAtOnce)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"the connection drops", [this] { service.session().dropConnection(); }},
        {"the user signs out", [this] { store->signOut(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        const test::CompletionProbe<ServerPrivacy> probe;
        startChange(probe);
        c.leave();
        // No time passes on the store's clock: the end does not wait for the timeout.
        EXPECT_EQ(probe.wait().errorAs<PrivacyUpdateError>(), PrivacyUpdateError::connectionChanged());
        EXPECT_FALSE(StoreTestAccess::hasPrivacyRequest(*store));
    }
}

// The new connection alone does not end the change, which stays pending until its timeout. The
// timeout then reports connectionChanged instead of notConfirmed, because the connection is no
// longer the one that the change was sent on.
TEST_F(StorePrivacyTest, AChangeOvertakenByANewConnectionEndsWithConnectionChanged)
{
    signIn();
    const test::CompletionProbe<ServerPrivacy> probe;
    const QString id = startChange(probe);

    // Signing in again connects anew without any loss of the old session being reported.
    const test::CompletionProbe<void> signedIn;
    store->signIn(test::aliceEmail, test::alicePassword, signedIn.completion());
    ASSERT_TRUE(signedIn.wait().succeeded());
    EXPECT_FALSE(probe.done());

    clock.advance(ApplicationStore::privacyConfirmationTimeout);
    EXPECT_EQ(probe.wait().errorAs<PrivacyUpdateError>(), PrivacyUpdateError::connectionChanged());
}

// savePrivacy returns before the request is on its way, and no events run before the disconnect,
// so the send finds the session closed. The caller gets the transport's own error, not a
// PrivacyUpdateError.
TEST_F(StorePrivacyTest, AChangeThatCannotBeSentEndsWithTheSendingError)
{
    signIn();
    const test::CompletionProbe<ServerPrivacy> probe;
    store->savePrivacy(edited(store->state().privacy), probe.completion());
    // The session closes before the change goes out.
    store->session()->disconnect();
    const StoreResult<ServerPrivacy>& result = probe.wait();
    EXPECT_EQ(result.errorAs<WebSocketTransportError>(), WebSocketTransportError::notConnected());
    EXPECT_FALSE(StoreTestAccess::hasPrivacyRequest(*store));
    EXPECT_TRUE(updates().isEmpty());
}

// Everything is checked without processing events, since the mock store confirms inside
// savePrivacy.
TEST(StoreMockPrivacy, AChangeIsConfirmedAtOnceWithTheNextRevisionBeforeTheObserversHearOfIt)
{
    const auto store = test::mockStore();
    const test::CompletionProbe<void> signedIn;
    store->signIn(QString(), QString(), signedIn.completion());
    ASSERT_TRUE(signedIn.wait().succeeded());
    ServerPrivacy stored = store->state().privacy;
    // A revision set by hand, so the expected 8 is clearly 7 + 1 and not some starting value.
    stored.revision = 7;
    StoreTestAccess::apply(*store, ApplicationAction::replacePrivacy(stored));

    QStringList order;
    std::optional<quint64> revisionSeenByObserver;
    // Notes the revision it is shown, to prove that the new privacy is already in the state when
    // the observers are called.
    store->observers().emplace(QUuid::createUuid(), [&](const ApplicationState& state) {
        order.append(QStringLiteral("observer"));
        revisionSeenByObserver = state.privacy.revision;
    });
    std::optional<StoreResult<ServerPrivacy>> result;
    ServerPrivacy change = stored;
    change.acceptMessagesOnlyFromContacts = !stored.acceptMessagesOnlyFromContacts;
    store->savePrivacy(change, [&](StoreResult<ServerPrivacy> value) {
        order.append(QStringLiteral("completion"));
        result = std::move(value);
    });

    ASSERT_TRUE(result.has_value());
    ServerPrivacy expected = change;
    expected.revision = 8;
    EXPECT_EQ(result->value(), expected);
    EXPECT_EQ(store->state().privacy, expected);
    // Exactly two entries: the completion ran first, and the observers were told once.
    EXPECT_EQ(order, (QStringList{QStringLiteral("completion"), QStringLiteral("observer")}));
    EXPECT_EQ(revisionSeenByObserver, 8u);
}

} // namespace
} // namespace zav
