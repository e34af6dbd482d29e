/*
 * Checks how the store keeps each conversation's appearance in step with the server. An update
 * goes out with a mutation id and the revision last seen, stays pending, and ends with a result, a
 * failure, a failed send or a sign-out. The state itself changes only when the server reports a
 * new one, never through the update alone. The fixture's helpers play both sides: they start
 * updates, collect what the service double received and push results back.
 */
#include "tests/store/RealServiceStoreTest.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;

// A starting point that passes validation, so a test can spoil one field and know why it was
// refused. Verdana differs from both the default Tahoma and the Georgia that pushResult sends, so
// the font tells where an appearance came from.
ConversationAppearance validAppearance()
{
    ConversationAppearance appearance;
    appearance.preferredFont = QStringLiteral("Verdana");
    appearance.fallbackFamily = ConversationFontFallback::serif;
    appearance.fontSizeTenths = 120;
    appearance.incomingTextRGB = 0x101010;
    return appearance;
}

// The store gives this one error for invalid input, a missing session, a conflict and a sign-out.
// A success or an error of another type compares as false.
bool isHistoryUnavailable(const StoreResult<void>& result)
{
    return result.errorAs<ClientModeError>() == ClientModeError::historyUnavailable();
}

// The default is made up for the peer asked about and starts at revision 0 with reset set. It has
// to pass the same validation as an appearance a user picks, which the last check holds it to.
TEST(StoreAppearanceDefaultTest, AConversationTheServerNeverReportedGetsTheDefault)
{
    const auto store = test::mockStore();
    ConversationAppearanceState expected;
    expected.peerUIN = 123456;
    expected.revision = 0;
    expected.reset = true;
    expected.appearance.preferredFont = QStringLiteral("Tahoma");
    expected.appearance.fallbackFamily = ConversationFontFallback::sans;
    expected.appearance.fontSizeTenths = 100;
    expected.appearance.incomingTextRGB = 0x222222;
    expected.appearance.outgoingTextRGB = 0x173F86;
    expected.appearance.incomingBackgroundRGB = 0xF2F8EF;
    expected.appearance.outgoingBackgroundRGB = 0xF1F5FF;
    expected.appearance.historyBackgroundRGB = 0xFFFFFF;
    expected.appearance.composerBackgroundRGB = 0xFFFFFF;
    EXPECT_EQ(store->conversationAppearance(123456), expected);
    EXPECT_TRUE(expected.appearance.isValid());
}

// The peer and the appearance are both valid here, so the missing real session is the only reason
// left for the refusal.
TEST(StoreAppearanceDefaultTest, MockModeHasNoSessionAndRefusesUpdates)
{
    const auto store = test::mockStore();
    const test::CompletionProbe<void> signIn;
    store->signIn(QString(), QString(), signIn.completion());
    ASSERT_TRUE(signIn.wait().succeeded());
    const test::CompletionProbe<void> probe;
    store->updateConversationAppearance(123456, validAppearance(), false, probe.completion());
    ASSERT_TRUE(probe.done());
    EXPECT_TRUE(isHistoryUnavailable(**probe.result));
}

// Tests here sign in first, start an update, and use sentUpdates to learn the mutation id the
// store chose. They then answer with pushResult or a failure event that carries this id.
class StoreAppearanceTest : public test::RealServiceStoreTest {
protected:
    // Starts an update and hands back its probe.
    test::CompletionProbe<void> update(const ConversationAppearance& appearance, bool reset = false)
    {
        const test::CompletionProbe<void> probe;
        store->updateConversationAppearance(peerUIN, appearance, reset, probe.completion());
        return probe;
    }

    // The updates the double received, once there are that many.
    QList<test::RecordedEnvelope> sentUpdates(qsizetype count)
    {
        // The function returns a value, so it cannot use ASSERT. After 10 seconds it hands back
        // whatever has arrived, and callers that index into the list have to check its size first.
        EXPECT_TRUE(test::processEventsUntil(
            [&] { return commands(pb::Envelope::kConversationAppearanceUpdate).size() >= count; }, 10000));
        return commands(pb::Envelope::kConversationAppearanceUpdate);
    }

    // The two ids are separate so that a test can leave the acknowledged one empty. The envelope
    // gets no request id, so the store has to find the update through these ids.
    void pushResult(quint64 revision, const QString& stateMutationID, const QString& acknowledgedID,
                    bool conflict)
    {
        pb::Envelope envelope;
        envelope.set_protocol_version(1);
        pb::ConversationAppearanceResult* result = envelope.mutable_conversation_appearance_result();
        pb::ConversationAppearanceState* state = result->mutable_state();
        state->set_peer_uin(peerUIN);
        state->set_revision(revision);
        state->set_mutation_id(stateMutationID.toStdString());
        state->mutable_appearance()->set_preferred_font("Georgia");
        state->mutable_appearance()->set_fallback_family("serif");
        state->mutable_appearance()->set_font_size_tenths(140);
        result->set_conflict(conflict);
        result->set_acknowledged_mutation_id(acknowledgedID.toStdString());
        service.session().push(envelope);
    }

    // Lists the peers in the order the requests came in. A 0 stands for a request for the
    // appearance of every conversation.
    QList<quint64> appearanceRequestsFor()
    {
        QList<quint64> peers;
        for (const test::RecordedEnvelope& each : commands(pb::Envelope::kConversationAppearanceGet))
            peers.append(each.envelope.conversation_appearance_get().peer_uin());
        return peers;
    }
};

TEST_F(StoreAppearanceTest, InvalidOrOfflineUpdatesAreRefusedAtOnceAndNothingIsSent)
{
    signIn();
    struct Case {
        const char* name;
        quint64 peer;
        std::function<void(ConversationAppearance&)> change;
    };
    // A peer of 0 means the usual peerUIN, so those cases fail through the appearance alone. The
    // colour 0x1000000 is the first value above 0xFFFFFF.
    const QList<Case> cases = {
        {"size 59", 0, [](ConversationAppearance& a) { a.fontSizeTenths = 59; }},
        {"size 721", 0, [](ConversationAppearance& a) { a.fontSizeTenths = 721; }},
        {"no font name", 0, [](ConversationAppearance& a) { a.preferredFont.clear(); }},
        {"font name of 129", 0, [](ConversationAppearance& a) { a.preferredFont = QString(129, QLatin1Char('F')); }},
        {"colour above 24 bits", 0, [](ConversationAppearance& a) { a.composerBackgroundRGB = 0x1000000; }},
        {"peer below the range", 99999, [](ConversationAppearance&) {}},
        {"peer above the range", 150000001, [](ConversationAppearance&) {}},
    };
    for (const Case& each : cases) {
        // Each case starts from a fresh valid appearance, so the flaws do not add up.
        ConversationAppearance appearance = validAppearance();
        each.change(appearance);
        const test::CompletionProbe<void> probe;
        store->updateConversationAppearance(each.peer ? each.peer : peerUIN, appearance, false, probe.completion());
        ASSERT_TRUE(probe.done()) << each.name;
        EXPECT_TRUE(isHistoryUnavailable(**probe.result)) << each.name;
    }

    store->signOut();
    const test::CompletionProbe<void> offline = update(validAppearance());
    ASSERT_TRUE(offline.done());
    EXPECT_TRUE(isHistoryUnavailable(**offline.result));

    // Gives an update sent by mistake time to reach the double. Without this pause the empty list
    // below would prove nothing.
    test::processEventsFor(50);
    EXPECT_TRUE(commands(pb::Envelope::kConversationAppearanceUpdate).isEmpty());
    EXPECT_EQ(StoreTestAccess::pendingTransferCount(*store), 0u);
}

// Both updates start before the server has answered, so both expect revision 0. The first is
// accepted and brings the state to revision 1; the second was based on 0 and ends in a conflict.
TEST_F(StoreAppearanceTest, UpdatesCarryTheRevisionSeenAndSettleByTheServersResults)
{
    signIn();
    const test::CompletionProbe<void> first = update(validAppearance(), true);
    const test::CompletionProbe<void> second = update(validAppearance());
    const QList<test::RecordedEnvelope> sent = sentUpdates(2);
    ASSERT_EQ(sent.size(), 2);
    QStringList ids;
    for (const test::RecordedEnvelope& each : sent) {
        const pb::ConversationAppearanceUpdate& sentUpdate = each.envelope.conversation_appearance_update();
        EXPECT_EQ(sentUpdate.expected_revision(), 0u);
        EXPECT_EQ(sentUpdate.state().revision(), 0u);
        EXPECT_EQ(sentUpdate.state().peer_uin(), peerUIN);
        EXPECT_EQ(sentUpdate.state().appearance().preferred_font(), "Verdana");
        const QString id = QString::fromStdString(sentUpdate.state().mutation_id());
        // The mutation id has the length of a UUID with hyphens, in lower case. It doubles as the
        // envelope's request id, which lets a failure event name the update as well.
        EXPECT_EQ(id.size(), 36);
        EXPECT_EQ(id, id.toLower());
        EXPECT_EQ(QString::fromStdString(each.envelope.request_id()), id);
        ids.append(id);
    }
    EXPECT_TRUE(sent[0].envelope.conversation_appearance_update().state().reset());
    EXPECT_FALSE(sent[1].envelope.conversation_appearance_update().state().reset());
    ASSERT_NE(ids[0], ids[1]);
    EXPECT_EQ(store->conversationAppearance(peerUIN).revision, 0u) << "an update alone changes nothing";

    // The update sent Verdana, but the state must end up with the Georgia of the result, because
    // the server's version is what counts.
    pushResult(1, ids[0], ids[0], false);
    EXPECT_TRUE(first.wait().succeeded());
    EXPECT_EQ(store->conversationAppearance(peerUIN).revision, 1u);
    EXPECT_EQ(store->conversationAppearance(peerUIN).appearance.preferredFont, "Georgia");

    // No acknowledged id: the state's own mutation id names the update.
    pushResult(1, ids[1], QString(), true);
    EXPECT_TRUE(isHistoryUnavailable(second.wait()));
    ASSERT_TRUE(test::processEventsUntil([&] { return appearanceRequestsFor().contains(peerUIN); }, 10000))
        << "a conflict fetches the conversation's appearance again";
    EXPECT_EQ(StoreTestAccess::pendingTransferCount(*store), 0u);
}

TEST_F(StoreAppearanceTest, AResultNobodyWaitsForStillReplacesTheState)
{
    signIn();
    const test::CompletionProbe<void> stale;
    // Plants an update as an earlier session would have left it, one generation behind. Its id
    // matches the result below, so the store finds the entry and has to drop it because of the
    // generation.
    StoreTestAccess::addPendingAppearanceUpdate(*store, QStringLiteral("older-session"),
                                                {test::aliceUIN, store->sessionGeneration() - 1, stale.completion()});
    pushResult(4, QStringLiteral("older-session"), QStringLiteral("older-session"), false);
    ASSERT_TRUE(test::processEventsUntil([&] { return store->conversationAppearance(peerUIN).revision == 4; }, 10000));
    EXPECT_EQ(StoreTestAccess::pendingTransferCount(*store), 0u);
    EXPECT_FALSE(stale.done()) << "an update of an earlier session is dropped without its completion";

    // This id belongs to no pending update at all. The state still moves to revision 5, and the
    // conflict still makes the store fetch this peer's appearance again.
    pushResult(5, QStringLiteral("someone-else"), QString(), true);
    ASSERT_TRUE(test::processEventsUntil([&] { return appearanceRequestsFor().contains(peerUIN); }, 10000));
    EXPECT_EQ(store->conversationAppearance(peerUIN).revision, 5u);
}

// The failure is matched through the request id and reaches the caller with the server's code and
// message. It names no conversation, so the store asks for all of them with peer 0, where a
// conflict asks for one. The session stays connected.
TEST_F(StoreAppearanceTest, AFailureForTheUpdateEndsItAndFetchesEveryAppearance)
{
    signIn();
    const test::CompletionProbe<void> probe = update(validAppearance());
    const QList<test::RecordedEnvelope> sent = sentUpdates(1);
    ASSERT_EQ(sent.size(), 1);
    pb::Envelope failure = test::SessionServiceDouble::failureEvent(QStringLiteral("revision_mismatch"),
                                                                     QStringLiteral("Try again."));
    failure.set_request_id(sent.front().envelope.request_id());
    service.session().push(failure);

    const std::optional<ProtocolFailure> error = probe.wait().errorAs<ProtocolFailure>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, "revision_mismatch");
    EXPECT_EQ(error->message, "Try again.");
    EXPECT_TRUE(test::processEventsUntil([&] { return appearanceRequestsFor().contains(0); }, 10000));
    EXPECT_TRUE(service.session().isConnected());
}

TEST_F(StoreAppearanceTest, SigningOutEndsAPendingUpdate)
{
    signIn();
    const test::CompletionProbe<void> probe = update(validAppearance());
    // Waits until the update has reached the double, so that signing out meets one that is sent
    // and still unanswered.
    sentUpdates(1);
    store->signOut();
    EXPECT_TRUE(isHistoryUnavailable(probe.wait()));
}

TEST_F(StoreAppearanceTest, AFailedSendEndsTheUpdateWithItsError)
{
    // Without the appearance capability the session refuses to send the update.
    auto* capabilities = service.session().serverHello().mutable_capabilities();
    capabilities->erase(std::remove(capabilities->begin(), capabilities->end(),
                                    pb::PROTOCOL_CAPABILITY_CONVERSATION_APPEARANCE_V1),
                        capabilities->end());
    // The capability has to be gone before this point, since the session learns what the server
    // supports from its hello while connecting.
    signIn();
    const test::CompletionProbe<void> probe = update(validAppearance());
    const StoreResult<void>& result = probe.wait();
    EXPECT_FALSE(result.succeeded());
    // The update passed the store's own checks and failed in the send, so the caller must get the
    // error of the send and not the general refusal.
    EXPECT_FALSE(isHistoryUnavailable(result));
    EXPECT_EQ(StoreTestAccess::pendingTransferCount(*store), 0u);
    EXPECT_TRUE(commands(pb::Envelope::kConversationAppearanceUpdate).isEmpty());
}

} // namespace
} // namespace zav
