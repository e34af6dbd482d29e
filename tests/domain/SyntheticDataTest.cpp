#include "domain/ApplicationReducer.h"
#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "domain/SyntheticData.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <set>

namespace zav {
namespace {

using Action = ApplicationAction;

ApplicationState signedInWithFixtures(quint64 uin)
{
    ApplicationState state = ApplicationReducer::reduce(ApplicationState::signedOut(true),
                                                        Action::signedIn(uin, QStringLiteral("Me"), true));
    return ApplicationReducer::reduce(state, Action::loadSyntheticData());
}

TEST(SyntheticDataTest, LoadingTwiceGivesEqualStates)
{
    const ApplicationState first = signedInWithFixtures(100001);
    const Date referenceBefore = SyntheticData::referenceDate();
    const ApplicationState second = ApplicationReducer::reduce(first, Action::loadSyntheticData());
    EXPECT_EQ(first, second);
    EXPECT_EQ(SyntheticData::referenceDate(), referenceBefore);
    EXPECT_EQ(first.conversations, SyntheticData::conversations());
    EXPECT_EQ(first.groups, SyntheticData::groups());
    EXPECT_EQ(first.contacts, SyntheticData::contacts());
    EXPECT_EQ(first.authorizationRequests, SyntheticData::authorizationRequests());
    EXPECT_EQ(first.sessions, SyntheticData::sessions());
    EXPECT_EQ(first.directoryResults, SyntheticData::directoryResults());
}

TEST(SyntheticDataTest, LoadingKeepsTheAccountFieldsAndNeedsASignedInAccount)
{
    ApplicationState state = ApplicationReducer::reduce(ApplicationState::signedOut(false),
                                                        Action::signedIn(100001, QStringLiteral("Me"), false));
    state = ApplicationReducer::reduce(state, Action::connected(PresenceStatus::away));
    state = ApplicationReducer::reduce(state, Action::setBlocked(100200, true));
    state = ApplicationReducer::reduce(state, Action::selectConversation(100300));
    const ApplicationState loaded = ApplicationReducer::reduce(state, Action::loadSyntheticData());
    EXPECT_EQ(loaded.displayName, state.displayName);
    EXPECT_EQ(loaded.connection, state.connection);
    EXPECT_EQ(loaded.selectedPresence, state.selectedPresence);
    EXPECT_EQ(loaded.selectedPeerUIN, state.selectedPeerUIN);
    EXPECT_EQ(loaded.blockedUINs, state.blockedUINs);
    EXPECT_EQ(loaded.mockMode, state.mockMode);
    EXPECT_EQ(loaded.contacts.size(), 4);

    const ApplicationState signedOut = ApplicationState::signedOut(true);
    EXPECT_EQ(ApplicationReducer::reduce(signedOut, Action::loadSyntheticData()), signedOut);
}

TEST(SyntheticDataTest, FixtureMessagesPassValidationForOtherAccounts)
{
    for (quint64 account : {quint64(100000), quint64(100001), quint64(150000000)}) {
        for (const auto& [peer, messages] : SyntheticData::conversations()) {
            for (const ChatMessage& message : messages)
                EXPECT_NO_THROW(ApplicationReducer::validateMessage(message, account)) << account;
        }
    }
    const ChatMessage& first = SyntheticData::conversations().messages(100009).at(0);
    EXPECT_THROW(ApplicationReducer::validateMessage(first, quint64(100009)), DomainError);
}

TEST(SyntheticDataTest, FixturesHoldWhatThePreviewShows)
{
    std::set<quint64> uins;
    for (const Contact& contact : SyntheticData::contacts())
        uins.insert(contact.uin);
    for (const AuthorizationRequest& request : SyntheticData::authorizationRequests())
        uins.insert(request.requesterUIN);
    for (const DirectoryResult& result : SyntheticData::directoryResults())
        uins.insert(result.uin);
    for (const auto& [peer, messages] : SyntheticData::conversations())
        uins.insert(peer);
    for (quint64 uin : uins)
        EXPECT_TRUE(ZAV2Limits::isValidUIN(uin)) << uin;

    // Four distinct contact names; the requester shares the first directory result's name.
    std::set<QString> names;
    for (const Contact& contact : SyntheticData::contacts())
        names.insert(contact.displayName);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(SyntheticData::authorizationRequests().at(0).requesterDisplayName,
              SyntheticData::directoryResults().at(0).nickname);
    EXPECT_EQ(SyntheticData::directoryResults().at(0).firstName, SyntheticData::directoryResults().at(0).nickname);

    const QList<ChatMessage>& messages = SyntheticData::conversations().messages(100009);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_NE(messages.at(0).id, messages.at(1).id);
    EXPECT_EQ(messages.at(1).timestamp.secondsSince(messages.at(0).timestamp), 60.0);
    EXPECT_EQ(messages.at(0).timestamp, SyntheticData::referenceDate());

    const QDateTime reference = SyntheticData::referenceDate().toDateTime().toLocalTime();
    EXPECT_EQ(reference.date(), QDate(2026, 1, 1));
    EXPECT_EQ(reference.time(), QTime(12, 0));

    const QList<SessionInfo>& sessions = SyntheticData::sessions();
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_TRUE(sessions.at(0).current);
    EXPECT_FALSE(sessions.at(1).current);
    EXPECT_EQ(sessions.at(0).createdAt.toDateTime(), QDateTime(QDate(2026, 8, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(sessions.at(1).lastSeenAt.toDateTime(), QDateTime(QDate(2026, 8, 8), QTime(0, 0), Qt::UTC));
}

} // namespace
} // namespace zav
