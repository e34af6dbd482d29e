/*
 * Checks the fixed preview data and how the reducer puts it into an application state. Loading is
 * an action that takes effect only after signedIn, so the reducer tests build their state in that
 * order: signed out, signed in, loaded. The other tests read the SyntheticData accessors directly
 * and pin their values and the links between them, such as an authorization request whose sender
 * also appears in the directory results. Person names are compared with the fixtures themselves,
 * so they can be changed without touching the expected rows, as long as the links hold.
 */
#include "tests/domain/DomainTestSupport.h"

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

// Signs in first because loading leaves a signed-out state as it is; without that step the callers
// would compare empty fixtures.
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
    // Loads on top of a state that is already loaded. Equality shows that loading replaces the
    // lists: had it appended, the four contacts would have become eight.
    const ApplicationState second = ApplicationReducer::reduce(first, Action::loadSyntheticData());
    EXPECT_EQ(first, second);
    // The reference date must not follow the clock, or the message timestamps built on it would
    // differ between two loads and the states would no longer be equal.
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
    // Neither 100200 nor 100300, selected below, is a fixture contact, so if these values are
    // still there after loading, they were kept from the account and not supplied by the fixtures.
    state = ApplicationReducer::reduce(state, Action::setBlocked(100200, true));
    state = ApplicationReducer::reduce(state, Action::selectConversation(100300));
    const ApplicationState loaded = ApplicationReducer::reduce(state, Action::loadSyntheticData());
    EXPECT_EQ(loaded.displayName, state.displayName);
    EXPECT_EQ(loaded.connection, state.connection);
    EXPECT_EQ(loaded.selectedPresence, state.selectedPresence);
    EXPECT_EQ(loaded.selectedPeerUIN, state.selectedPeerUIN);
    EXPECT_EQ(loaded.blockedUINs, state.blockedUINs);
    EXPECT_EQ(loaded.mockMode, state.mockMode);
    // Shows that the load did take place; the comparisons above would also pass if the action had
    // done nothing.
    EXPECT_EQ(loaded.contacts.size(), 4);

    const ApplicationState signedOut = ApplicationState::signedOut(true);
    // With no account signed in, the reducer hands back an equal state instead of failing.
    EXPECT_EQ(ApplicationReducer::reduce(signedOut, Action::loadSyntheticData()), signedOut);
}

TEST(SyntheticDataTest, FixtureMessagesPassValidationForOtherAccounts)
{
    // None of these accounts is 100009, the peer of the fixture conversation. The check after the
    // loop uses exactly that number: an account cannot have a conversation with itself, so the
    // same message is then refused.
    for (quint64 account : {quint64(100000), quint64(100001), quint64(150000000)}) {
        for (const auto& [peer, messages] : SyntheticData::conversations()) {
            for (const ChatMessage& message : messages)
                EXPECT_NO_THROW(ApplicationReducer::validateMessage(message, account)) << account;
        }
    }
    // Holding this reference relies on the accessors handing out data that outlives the statement;
    // returning temporaries from them could leave it dangling.
    const ChatMessage& first = SyntheticData::conversations().messages(100009).at(0);
    EXPECT_THROW(ApplicationReducer::validateMessage(first, quint64(100009)), DomainError);
}

TEST(SyntheticDataTest, FixturesHoldWhatThePreviewShows)
{
    // A set, because the same number may occur in several lists: 100009 is both a contact and a
    // conversation peer, and 100004 both asks for authorization and is found in the directory.
    // Each is then checked once.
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
    // Two contacts with the same name would collapse into one entry and make this smaller than
    // four.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(SyntheticData::authorizationRequests().at(0).requesterDisplayName,
              SyntheticData::directoryResults().at(0).nickname);
    EXPECT_EQ(SyntheticData::directoryResults().at(0).firstName, SyntheticData::directoryResults().at(0).nickname);

    const QList<ChatMessage>& messages = SyntheticData::conversations().messages(100009);
    // Stops the test here if the count is wrong, since at(1) below needs two messages.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_NE(messages.at(0).id, messages.at(1).id);
    EXPECT_EQ(messages.at(1).timestamp.secondsSince(messages.at(0).timestamp), 60.0);
    EXPECT_EQ(messages.at(0).timestamp, SyntheticData::referenceDate());

    // The reference is noon in the machine's own time zone, so it has to be converted to local
    // time before its date and time are compared. The session times below are midnights in UTC and
    // are compared without that step.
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

// Accepts a name only if every code point lies in U+0400 to U+04FF. A space, a hyphen or a single
// Latin letter makes it false, and so does an empty name, which would otherwise pass because the
// loop has nothing to reject.
bool isCyrillic(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (char32_t c : name.toUcs4()) {
        if (c < 0x0400 || c > 0x04FF)
            return false;
    }
    return true;
}

// Every value the preview fixes; only the made-up person names are taken from the fixtures.
TEST(SyntheticDataTest, FixturesHoldTheFixedValues)
{
    const QString group = QStringLiteral("preview-friends");
    EXPECT_EQ(SyntheticData::groups(), (QList<ContactGroup>{ContactGroup{group, QStringLiteral("Friends"), 10}}));

    const struct {
        quint64 uin;
        PresenceStatus presence;
        bool birthdayToday;
        bool mobileOnline;
    } contactRows[] = {
        {100009, PresenceStatus::online, true, true},
        {100010, PresenceStatus::away, false, false},
        {100011, PresenceStatus::doNotDisturb, false, false},
        {100012, PresenceStatus::offline, false, false},
    };
    const QList<Contact>& contacts = SyntheticData::contacts();
    ASSERT_EQ(contacts.size(), qsizetype(std::size(contactRows)));
    // Rows and contacts are matched by position, so the order of the fixtures counts too; the size
    // check above keeps the index inside contactRows.
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const auto& row = contactRows[i];
        EXPECT_FALSE(contacts.at(i).displayName.isEmpty()) << row.uin;
        // The name comes from the contact itself and so always matches; only the check above, that
        // it is not empty, constrains it. All the other fields are compared with fixed values.
        EXPECT_EQ(contacts.at(i), (Contact{row.uin, contacts.at(i).displayName, QString(), group, row.presence,
                                           row.birthdayToday, row.mobileOnline, 0}))
            << row.uin;
    }

    const Conversations& conversations = SyntheticData::conversations();
    ASSERT_EQ(conversations.size(), 1u);
    const QList<ChatMessage>& messages = conversations.messages(100009);
    ASSERT_EQ(messages.size(), 2);
    const Date reference = SyntheticData::referenceDate();
    EXPECT_EQ(messages.at(0), (ChatMessage{QStringLiteral("visual-incoming"), QStringLiteral("visual-server-incoming"),
                                           100009, false, QStringLiteral("Hello from the local UI preview."),
                                           reference, DeliveryState::recipientDelivered, {}, std::nullopt}));
    EXPECT_TRUE(messages.at(1).id.startsWith(QStringLiteral("visual-"))) << messages.at(1).id;
    // The second message's id is likewise taken from the fixture, so only its prefix, checked
    // above, is fixed.
    EXPECT_EQ(messages.at(1), (ChatMessage{messages.at(1).id, QStringLiteral("visual-server-outgoing"), 100009, true,
                                           QStringLiteral("This text is not sent or stored."),
                                           reference.addingSeconds(60), DeliveryState::recipientDelivered, {},
                                           std::nullopt}));

    const QList<DirectoryResult>& results = SyntheticData::directoryResults();
    ASSERT_EQ(results.size(), 2);
    // The directory's nickname is used as the expected name of the requester, which ties the two
    // lists together: changing the name in one of them alone fails the comparison below.
    const QString requester = results.at(0).nickname;
    EXPECT_FALSE(requester.isEmpty());
    EXPECT_EQ(SyntheticData::authorizationRequests(),
              (QList<AuthorizationRequest>{AuthorizationRequest{QStringLiteral("fixture-authorization-1"), 100004,
                                                                requester,
                                                                QStringLiteral("Synthetic authorization request")}}));
    EXPECT_FALSE(results.at(0).lastName.isEmpty());
    EXPECT_EQ(results.at(0), (DirectoryResult{100004, requester, requester, results.at(0).lastName, QString(),
                                              PresenceStatus::online, true}));
    EXPECT_TRUE(isCyrillic(results.at(1).firstName)) << results.at(1).firstName;
    EXPECT_TRUE(isCyrillic(results.at(1).lastName)) << results.at(1).lastName;
    EXPECT_EQ(results.at(1), (DirectoryResult{100005, QStringLiteral("Privacy Fixture"), results.at(1).firstName,
                                              results.at(1).lastName, QString(), std::nullopt, false}));

    // Seconds since 1970 in UTC. 1785542400 is midnight on 1 August 2026, and 1817078400 comes 365
    // days after it. The second session's three times each lie one day, 86400 seconds, before
    // those of the first.
    const auto unix = [](double seconds) { return Date::fromSecondsSince1970(seconds); };
    EXPECT_EQ(SyntheticData::sessions(),
              (QList<SessionInfo>{
                  SessionInfo{QStringLiteral("fixture-current"), QStringLiteral("Murvale Linux (local mock)"),
                              unix(1785542400), unix(1817078400), unix(1786233600), true},
                  SessionInfo{QStringLiteral("fixture-windows"), QStringLiteral("Murvale Windows (synthetic)"),
                              unix(1785456000), unix(1816992000), unix(1786147200), false},
              }));
}

} // namespace
} // namespace zav
