/*
 * Checks how ApplicationStore handles contacts, groups, blocking, presence, authorization requests
 * and directory searches, first in mock mode and then against a test service. The mock fixture
 * signs in and then attaches an observer log, so tests can count notifications from zero and look
 * at the states observers were given. In mock mode results are expected at once and the store's
 * own state changes. In the service tests an operation runs until its completion, and the checks
 * look at both the envelopes the service recorded and the local state. The service tests call
 * signIn() themselves, because some need a different connection state or a service that stays
 * silent.
 */
#include "tests/store/RealServiceStoreTest.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreTestAccess.h"

#include "domain/DomainError.h"
#include "domain/SyntheticData.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zav {
namespace {

using test::ObserverLog;
namespace pb = zav::protocol::v1;

// One visible character built from two code points, which take four UTF-16 units in a QString.
// After 63 letters the string has size() 67 but counts as 64 characters, so a limit based on
// size() would wrongly refuse it.
const QString flag = QStringLiteral("\U0001F1F3\U0001F1F4");
// A plain e followed by a combining accent: two UTF-16 units, one visible character. It is left
// decomposed on purpose, as a precomposed letter would be a single unit and would not tell the two
// ways of counting apart.
const QString accentedE = QStringLiteral("e\u0301");

using test::answeredAtOnce;

// True when the result carries exactly this error value, so a failure with another ClientModeError
// does not pass as a refused edit.
bool isInvalidContactEdit(const StoreResult<void>& result)
{
    return result.errorAs<ClientModeError>() == ClientModeError::invalidContactEdit();
}

// Returns a pointer into the state's own contact list, or null when no contact has this UIN. The
// pointer must not be kept across a store call that may change the list; tests that need the old
// value copy the contact.
const Contact* contactOf(const ApplicationState& state, quint64 uin)
{
    const auto found = std::find_if(state.contacts.begin(), state.contacts.end(),
                                    [&](const Contact& contact) { return contact.uin == uin; });
    return found == state.contacts.end() ? nullptr : &*found;
}

// ---- Mock mode ------------------------------------------------------------------------

class StoreMockContactsTest : public ::testing::Test {
protected:
    StoreMockContactsTest()
    {
        // The steps depend on their order: contacts are read after sign-in has completed, and the
        // log is attached after it too, so notifications from signing in do not enter the counts
        // the tests compare.
        store = test::mockStore();
        const test::CompletionProbe<void> probe;
        store->signIn(QString(), QString(), probe.completion());
        EXPECT_TRUE(probe.wait().succeeded());
        log = std::make_unique<ObserverLog>(*store);
        contactUIN = store->state().contacts.front().uin;
    }

    std::unique_ptr<ApplicationStore> store;
    // Declared after the store it observes, so it is destroyed first and never outlives it.
    std::unique_ptr<ObserverLog> log;
    quint64 contactUIN = 0;
};

TEST_F(StoreMockContactsTest, GroupNamesCountUserPerceivedCharactersAfterTrimming)
{
    struct Case {
        const char* name;
        QString given;
        // For an accepted name this is the text after trimming, which is what the group must
        // carry.
        std::optional<QString> stored; // nothing when refused
    };
    // The cases sit on both sides of the 64-character limit. 63 letters plus the flag or the
    // accented letter make 64 and pass; 64 letters plus the accented one make 65 and fail. A name
    // that is empty once trimmed is refused as well, including one made of the Unicode space
    // U+2003.
    const QList<Case> cases = {
        {"trimmed", QStringLiteral(" \n Family\t "), QStringLiteral("Family")},
        {"64 characters", QString(64, QLatin1Char('a')), QString(64, QLatin1Char('a'))},
        {"65 characters", QString(65, QLatin1Char('a')), std::nullopt},
        {"a flag is one character", QString(63, QLatin1Char('a')) + flag, QString(63, QLatin1Char('a')) + flag},
        {"a combined accent is one character", QString(63, QLatin1Char('a')) + accentedE,
         QString(63, QLatin1Char('a')) + accentedE},
        {"64 letters and an accented one", QString(64, QLatin1Char('a')) + accentedE, std::nullopt},
        {"white space only", QStringLiteral(" \n\u2003"), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& each : cases) {
        // Read again for every case, because groups accepted earlier stay in the store and keep
        // raising the totals.
        const qsizetype groupsBefore = store->state().groups.size();
        const qsizetype callsBefore = log->count();
        const StoreResult<void> result =
            answeredAtOnce([&](auto completion) { store->createContactGroup(each.given, completion); });
        if (each.stored) {
            EXPECT_TRUE(result.succeeded()) << each.name;
            // A fatal check, since back() on the next line needs a list with something in it.
            ASSERT_EQ(store->state().groups.size(), groupsBefore + 1) << each.name;
            EXPECT_EQ(store->state().groups.back().name, *each.stored) << each.name;
            EXPECT_EQ(log->count(), callsBefore + 1) << each.name;
        } else {
            EXPECT_TRUE(isInvalidContactEdit(result)) << each.name;
            EXPECT_EQ(store->state().groups.size(), groupsBefore) << each.name;
            // A refused name must not reach the observers, whereas an accepted one tells them
            // exactly once.
            EXPECT_EQ(log->count(), callsBefore) << each.name;
        }
    }
}

TEST_F(StoreMockContactsTest, NewGroupsGoLastWithTheNextSortOrder)
{
    // The positions and sort orders below assume that the mock account starts with a single group.
    ASSERT_EQ(store->state().groups.size(), 1);
    const ContactGroup existing = store->state().groups.front();
    // Zeta is created before Alpha so that creation order and alphabetical order differ; otherwise
    // a store that sorted by name would pass too.
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->createContactGroup(QStringLiteral("Zeta"), done); }).succeeded());
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->createContactGroup(QStringLiteral("Alpha"), done); }).succeeded());
    const QList<ContactGroup>& groups = store->state().groups;
    ASSERT_EQ(groups.size(), 3);
    // A new group takes the last sort order plus 10. If the existing group had 10, Zeta would get
    // 20 and Alpha 30.
    EXPECT_EQ(groups[1].sortOrder, existing.sortOrder + 10);
    EXPECT_EQ(groups[2].name, QStringLiteral("Alpha")) << "appended, not re-sorted";
    EXPECT_EQ(groups[2].sortOrder, existing.sortOrder + 20);
    EXPECT_EQ(groups[1].id.size(), 36);
    EXPECT_EQ(groups[1].id, groups[1].id.toLower());

    // Loops over a copy, because each deletion changes the store's list, which would invalidate
    // iterators into it.
    for (const ContactGroup& group : QList<ContactGroup>(groups))
        ASSERT_TRUE(answeredAtOnce([&](auto done) { store->deleteContactGroup(group.id, done); }).succeeded());
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->createContactGroup(QStringLiteral("First"), done); }).succeeded());
    // With no group left to follow, numbering starts again at 10 and does not continue from the
    // deleted groups.
    EXPECT_EQ(store->state().groups.front().sortOrder, 10);
}

TEST_F(StoreMockContactsTest, RenamesAndDeletesGroups)
{
    // Copied because the renaming and deletion below change the original, while the old id and
    // sort order are still needed for comparison.
    const ContactGroup group = store->state().groups.front();
    // The new name is valid in both calls, so the id alone causes the refusal. Renaming needs an
    // existing group, unlike deleting, which accepts an unknown id further down.
    EXPECT_TRUE(isInvalidContactEdit(
        answeredAtOnce([&](auto done) { store->renameContactGroup(QStringLiteral("no-such-group"), "X", done); })));
    EXPECT_TRUE(isInvalidContactEdit(answeredAtOnce([&](auto done) { store->renameContactGroup(QString(), "X", done); })));
    EXPECT_EQ(log->count(), 0);

    ASSERT_TRUE(
        answeredAtOnce([&](auto done) { store->renameContactGroup(group.id, QStringLiteral("  Pals "), done); })
            .succeeded());
    // Renaming trims in the same way as creating, and leaves the id and the sort order as they
    // were.
    EXPECT_EQ(store->state().groups.front(), (ContactGroup{group.id, QStringLiteral("Pals"), group.sortOrder}));

    const qsizetype members = std::count_if(store->state().contacts.begin(), store->state().contacts.end(),
                                            [&](const Contact& contact) { return contact.groupID == group.id; });
    // Without at least one member, the checks that members survive the deletion would prove
    // nothing.
    ASSERT_GT(members, 0);
    const qsizetype contactCount = store->state().contacts.size();
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->deleteContactGroup(group.id, done); }).succeeded());
    EXPECT_TRUE(store->state().groups.isEmpty());
    EXPECT_EQ(store->state().contacts.size(), contactCount) << "the members stay, in no group";
    for (const Contact& contact : store->state().contacts)
        EXPECT_NE(contact.groupID, group.id);

    const qsizetype calls = log->count();
    EXPECT_TRUE(answeredAtOnce([&](auto done) { store->deleteContactGroup(QStringLiteral("gone"), done); }).succeeded());
    EXPECT_EQ(log->count(), calls + 1) << "an unknown id still tells the observers";
    // An empty id is refused, although an unknown one counts as already deleted and succeeds.
    EXPECT_TRUE(isInvalidContactEdit(answeredAtOnce([&](auto done) { store->deleteContactGroup(QString(), done); })));
}

TEST_F(StoreMockContactsTest, EditsAContactsAliasAndGroup)
{
    struct Case {
        const char* name;
        // 0 stands for the fixture's contact, whose UIN is not known when the table is written.
        quint64 uin;
        // For both optional fields, nothing means "leave as it is" and an empty string means
        // "clear". The two must stay distinct, or changing an alias would also take the contact
        // out of its group.
        std::optional<QString> alias;
        std::optional<QString> groupID;
        bool accepted;
    };
    // 127 letters and the flag: 128 visible characters but 131 UTF-16 units. One more letter makes
    // 129 and is refused.
    const QString alias128 = QString(127, QLatin1Char('a')) + flag;
    // The order matters, since accepted edits build on each other: the empty alias clears " Bo ",
    // and the empty group clears "any-group". The test creates no such group, and the edit is
    // still accepted. The last three UINs lie below the range, above it, and inside it without a
    // matching contact; they share one error.
    const QList<Case> cases = {
        {"alias of 128 characters", 0, alias128, std::nullopt, true},
        {"alias of 129 characters", 0, alias128 + QLatin1Char('b'), std::nullopt, false},
        {"alias not trimmed", 0, QStringLiteral(" Bo "), std::nullopt, true},
        {"empty alias clears", 0, QString(), std::nullopt, true},
        {"group given", 0, std::nullopt, QStringLiteral("any-group"), true},
        {"empty group means none", 0, std::nullopt, QString(), true},
        {"UIN below the range", 99999, QStringLiteral("x"), std::nullopt, false},
        {"UIN above the range", 150000001, QStringLiteral("x"), std::nullopt, false},
        {"UIN of no contact", 150000000, QStringLiteral("x"), std::nullopt, false},
    };
    for (const Case& each : cases) {
        const quint64 uin = each.uin == 0 ? contactUIN : each.uin;
        // A copy, not a pointer, so it still holds the old values after the update. It is the
        // fixture's contact even when the case names another UIN, which shows that a refused edit
        // did not touch it.
        const Contact before = *contactOf(store->state(), contactUIN);
        const StoreResult<void> result =
            answeredAtOnce([&](auto done) { store->updateContact(uin, each.alias, each.groupID, done); });
        const Contact after = *contactOf(store->state(), contactUIN);
        if (!each.accepted) {
            EXPECT_TRUE(isInvalidContactEdit(result)) << each.name;
            EXPECT_EQ(after, before) << each.name;
            continue;
        }
        EXPECT_TRUE(result.succeeded()) << each.name;
        // An alias that was not given must keep its previous value. Aliases are compared
        // untrimmed, unlike group names.
        EXPECT_EQ(after.localAlias, each.alias.value_or(before.localAlias)) << each.name;
        // Three outcomes: not given keeps the old group, empty gives no group, and anything else
        // becomes the group. Thus "any-group" is stored as given and the following QString() takes
        // it away again.
        const std::optional<QString> expectedGroup =
            !each.groupID ? before.groupID : each.groupID->isEmpty() ? std::nullopt : each.groupID;
        EXPECT_EQ(after.groupID, expectedGroup) << each.name;
    }

    // Puts the contact in a group first so that the next call has something to clear. In
    // moveToGroup, nullopt means "no group", whereas in updateContact it means "no change".
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->moveToGroup(contactUIN, QStringLiteral("g"), done); }).succeeded());
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->moveToGroup(contactUIN, std::nullopt, done); }).succeeded());
    EXPECT_FALSE(contactOf(store->state(), contactUIN)->groupID);
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->setLocalAlias(contactUIN, QStringLiteral("Bee"), done); }).succeeded());
    EXPECT_EQ(contactOf(store->state(), contactUIN)->localAlias, QStringLiteral("Bee"));
}

TEST_F(StoreMockContactsTest, RemovingAContactAlsoUnblocksIt)
{
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->setBlocked(contactUIN, true, done); }).succeeded());
    ASSERT_TRUE(store->state().blockedUINs.contains(contactUIN));
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->removeContact(contactUIN, done); }).succeeded());
    EXPECT_FALSE(contactOf(store->state(), contactUIN));
    EXPECT_FALSE(store->state().blockedUINs.contains(contactUIN));
    // Removing a contact that is already gone succeeds, so the call can be repeated; a UIN outside
    // the range is still refused.
    EXPECT_TRUE(answeredAtOnce([&](auto done) { store->removeContact(contactUIN, done); }).succeeded());
    EXPECT_TRUE(isInvalidContactEdit(answeredAtOnce([&](auto done) { store->removeContact(99999, done); })));
}

TEST_F(StoreMockContactsTest, ChoosingAPresenceTellsTheObserversTwice)
{
    store->setPresence(PresenceStatus::away);
    // Fatal, because the next lines index both recorded states. The first already has the chosen
    // presence, and the second has the connection showing it.
    ASSERT_EQ(log->count(), 2);
    EXPECT_EQ(log->states()[0].selectedPresence, PresenceStatus::away);
    EXPECT_EQ(log->states()[1].connection, ConnectionState::online(PresenceStatus::away));
}

TEST_F(StoreMockContactsTest, BlocksAndUnblocksAtOnce)
{
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->setBlocked(contactUIN, true, done); }).succeeded());
    EXPECT_TRUE(log->last().blockedUINs.contains(contactUIN)) << "observers before the completion";
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->unblock(contactUIN, done); }).succeeded());
    EXPECT_FALSE(store->state().blockedUINs.contains(contactUIN));
    // One notification for blocking and one for unblocking. The refused calls below must leave
    // this count unchanged.
    EXPECT_EQ(log->count(), 2);

    // One UIN below the range, one above it, and the account's own. These fail with DomainError,
    // not with the ClientModeError used for contact edits.
    for (const quint64 uin : {quint64(99999), quint64(150000001), ApplicationStore::mockAccountUIN}) {
        const StoreResult<void> result = answeredAtOnce([&](auto done) { store->setBlocked(uin, true, done); });
        EXPECT_EQ(result.errorAs<DomainError>(), DomainError::invalidUIN()) << uin;
    }
    EXPECT_EQ(log->count(), 2);
}

TEST_F(StoreMockContactsTest, AddingAUserChecksTheMessageAndChangesNothing)
{
    struct Case {
        const char* name;
        quint64 uin;
        QString message;
        const char* outcome; // "ok", "uin" or "message"
    };
    // The message limit is 4096 bytes, not characters: 1366 characters of three bytes each make
    // 4098 bytes and are refused. The last case breaks both rules and expects the UIN error, which
    // fixes the order of the checks.
    const QList<Case> cases = {
        {"ordinary", 100004, QStringLiteral("  please add me \n"), "ok"},
        {"4096 bytes", 100004, QString(4096, QLatin1Char('a')), "ok"},
        {"4097 bytes", 100004, QString(4097, QLatin1Char('a')), "message"},
        {"1366 three-byte characters", 100004, QString(1366, QChar(0x20AC)), "message"},
        {"white space only", 100004, QStringLiteral(" \n "), "message"},
        {"own UIN", ApplicationStore::mockAccountUIN, QStringLiteral("hi"), "uin"},
        {"UIN out of range, empty message", 99999, QString(), "uin"},
    };
    const ApplicationState before = store->state();
    for (const Case& each : cases) {
        const StoreResult<void> result = answeredAtOnce([&](auto done) { store->addUser(each.uin, each.message, done); });
        // Turned into a std::string because == between two C strings would compare addresses
        // instead of text.
        const std::string outcome = each.outcome;
        if (outcome == "ok")
            EXPECT_TRUE(result.succeeded()) << each.name;
        else if (outcome == "uin")
            EXPECT_EQ(result.errorAs<DomainError>(), DomainError::invalidUIN()) << each.name;
        else
            EXPECT_EQ(result.errorAs<DirectoryOperationError>(), DirectoryOperationError::invalidAuthorizationMessage())
                << each.name;
    }
    // Compares the whole state, so even an accepted request in mock mode must leave no trace,
    // neither a contact nor a pending entry.
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(log->count(), 0);
}

TEST_F(StoreMockContactsTest, DecidingARequestRemovesItAndAcceptingAddsTheRequester)
{
    ASSERT_FALSE(store->state().authorizationRequests.isEmpty());
    // Copied because deciding removes the request from the list, and its id and requester are
    // needed afterwards.
    const AuthorizationRequest request = store->state().authorizationRequests.front();
    // Ids are matched with case, so the upper-case form of a real id counts as unknown.
    const StoreResult<void> unknown = answeredAtOnce(
        [&](auto done) { store->decideAuthorization(request.id.toUpper(), true, done); });
    EXPECT_EQ(unknown.errorAs<AuthorizationOperationError>(), AuthorizationOperationError::unknownRequest());

    // Takes the requester out of the contacts first, so that finding it at the end can only come
    // from accepting. The result is ignored because removing a UIN that is not a contact succeeds
    // too.
    store->removeContact(request.requesterUIN, [](StoreResult<void>) {});
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->decideAuthorization(request.id, true, done); }).succeeded());
    EXPECT_TRUE(store->state().authorizationRequests.isEmpty());
    EXPECT_TRUE(contactOf(store->state(), request.requesterUIN));
}

TEST_F(StoreMockContactsTest, SearchesTheSyntheticDirectory)
{
    struct Case {
        const char* name;
        DirectoryQuery query;
        QList<quint64> found;
    };
    auto byName = [](QString nickname, bool onlineOnly = false) {
        DirectoryQuery query;
        query.nickname = std::move(nickname);
        query.onlineOnly = onlineOnly;
        return query;
    };
    auto byUIN = [](quint64 uin) {
        DirectoryQuery query;
        query.exactUIN = uin;
        return query;
    };
    // Nicknames match on any part and without regard to case, but the text is not trimmed: "
    // Ottilie" finds nobody. The letter i finds both entries, and asking for online users drops
    // 100005. Results are compared in order.
    const QList<Case> cases = {
        {"part of a nickname in other case", byName(QStringLiteral("TTIL")), {100004}},
        {"a shared part", byName(QStringLiteral("i")), {100004, 100005}},
        {"online only leaves out hidden presence", byName(QStringLiteral("i"), true), {100004}},
        {"a leading space is searched as given", byName(QStringLiteral(" Ottilie")), {}},
        {"exact UIN alone", byUIN(100005), {100005}},
    };
    for (const Case& each : cases) {
        ASSERT_TRUE(answeredAtOnce([&](auto done) { store->searchDirectory(each.query, done); }).succeeded()) << each.name;
        // Read from the last state the observers received. Each search must replace the earlier
        // results, otherwise the case that finds nobody would still show those of the case before
        // it.
        QList<quint64> found;
        for (const DirectoryResult& result : log->last().directoryResults)
            found.append(result.uin);
        EXPECT_EQ(found, each.found) << each.name;
    }
}

// Case is ignored, but the address must match from end to end: "dana@example" is a prefix of the
// entry's address and fails. A nickname, by contrast, matches on a part.
TEST(StoreDirectoryMatch, ComparesThePublicEmailWhole)
{
    DirectoryResult entry;
    entry.uin = 100200;
    entry.publicEmail = QStringLiteral("Dana@Example.test");
    DirectoryQuery query;
    query.publicEmail = QStringLiteral("dana@example.TEST");
    EXPECT_TRUE(ApplicationStore::localDirectoryMatch(entry, query));
    query.publicEmail = QStringLiteral("dana@example");
    EXPECT_FALSE(ApplicationStore::localDirectoryMatch(entry, query));
}

TEST_F(StoreMockContactsTest, RefusesDirectoryQueriesWithoutCriteria)
{
    // A blank nickname does not count as a criterion, and neither do the online filter or the
    // cursor, even when all three are set together.
    DirectoryQuery blank;
    blank.nickname = QStringLiteral("  \n");
    blank.onlineOnly = true;
    blank.cursor = QStringLiteral("next");
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->searchDirectory(blank, done); })
                  .errorAs<DirectoryOperationError>(),
              DirectoryOperationError::missingCriteria());

    // The usable nickname does not rescue the query: an exact UIN outside the range is refused
    // whatever else is given.
    DirectoryQuery outOfRange;
    outOfRange.exactUIN = 99999;
    outOfRange.nickname = QStringLiteral("Ottilie");
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->searchDirectory(outOfRange, done); }).errorAs<DomainError>(),
              DomainError::invalidUIN());

    DirectoryQuery emailOnly;
    emailOnly.publicEmail = QStringLiteral("nobody@example.test");
    // An email alone is enough to search with, and finding nobody is a success with an empty list,
    // not an error.
    EXPECT_TRUE(answeredAtOnce([&](auto done) { store->searchDirectory(emailOnly, done); }).succeeded());
    EXPECT_TRUE(store->state().directoryResults.isEmpty());
}

// ---- Real service ---------------------------------------------------------------------

class StoreRealContactsTest : public test::RealServiceStoreTest {};

TEST_F(StoreRealContactsTest, EditsSendOneCommandEachAndLeaveTheListToTheServer)
{
    signIn();
    const ApplicationState before = store->state();
    ASSERT_TRUE(completed([&](auto done) { store->createContactGroup(QStringLiteral(" Work "), done); }).succeeded());
    ASSERT_TRUE(completed([&](auto done) { store->renameContactGroup(QStringLiteral("g1"), "Jobs", done); }).succeeded());
    ASSERT_TRUE(completed([&](auto done) { store->deleteContactGroup(QStringLiteral("g1"), done); }).succeeded());
    ASSERT_TRUE(completed([&](auto done) { store->moveToGroup(peerUIN, std::nullopt, done); }).succeeded());
    ASSERT_TRUE(completed([&](auto done) { store->removeContact(peerUIN, done); }).succeeded());
    // None of the five edits may change the local state, although their completions succeeded. A
    // caller must not take success to mean that the list has already changed.
    EXPECT_EQ(store->state(), before);

    const QList<test::RecordedEnvelope> created = commands(pb::Envelope::kContactGroupCreate);
    ASSERT_EQ(created.size(), 1);
    // The name is trimmed before it is sent, so the service receives "Work" without the spaces.
    EXPECT_EQ(created.front().envelope.contact_group_create().name(), "Work");
    ASSERT_EQ(commands(pb::Envelope::kContactGroupRename).size(), 1);
    EXPECT_EQ(commands(pb::Envelope::kContactGroupRename).front().envelope.contact_group_rename().name(), "Jobs");
    EXPECT_EQ(commands(pb::Envelope::kContactGroupDelete).size(), 1);
    EXPECT_EQ(commands(pb::Envelope::kContactUpdate).size(), 1);
    EXPECT_EQ(commands(pb::Envelope::kContactDelete).size(), 1);
}

TEST_F(StoreRealContactsTest, BlockingAppliesOnceTheCommandIsSent)
{
    signIn();
    ASSERT_TRUE(completed([&](auto done) { store->setBlocked(peerUIN, true, done); }).succeeded());
    // Unlike the edits above, a successful block is applied locally by the time its completion has
    // run.
    EXPECT_TRUE(store->state().blockedUINs.contains(peerUIN));
    const QList<test::RecordedEnvelope> sent = commands(pb::Envelope::kBlockUpdate);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.front().envelope.block_update().contact_uin(), peerUIN);
    EXPECT_TRUE(sent.front().envelope.block_update().blocked());

    // Blocking the signed-in account's own UIN is refused, as in mock mode.
    EXPECT_EQ(completed([&](auto done) { store->setBlocked(test::aliceUIN, true, done); }).errorAs<DomainError>(),
              DomainError::invalidUIN());
}

TEST_F(StoreRealContactsTest, ABlockConfirmedAfterSigningOutChangesNothing)
{
    signIn();
    const test::CompletionProbe<void> probe;
    // Signing out comes between starting the block and waiting for its answer, so the completion
    // arrives when the session it belonged to is over.
    store->setBlocked(peerUIN, true, probe.completion());
    store->signOut();
    // Waits before checking, because a late answer is what could put the UIN back into the cleared
    // state. The result itself is ignored; what matters is that the completion comes.
    probe.wait();
    EXPECT_TRUE(store->state().blockedUINs.empty());
    EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::signedOut);
}

TEST_F(StoreRealContactsTest, ADecidedRequestLeavesTheList)
{
    signIn();
    const AuthorizationRequest request{QStringLiteral("request-1"), peerUIN, QStringLiteral("Pat"), QStringLiteral("hi")};
    // Places the request straight into the store's state, so the test does not depend on the
    // service delivering one.
    StoreTestAccess::apply(*store, ApplicationAction::replaceAuthorizationRequests({request}));

    ASSERT_TRUE(completed([&](auto done) { store->decideAuthorization(request.id, false, done); }).succeeded());
    EXPECT_TRUE(store->state().authorizationRequests.isEmpty());
    EXPECT_EQ(commands(pb::Envelope::kContactAuthorizationDecision).size(), 1);
    // The request left the list after the first decision, so a second one fails as unknown and
    // sends nothing.
    EXPECT_EQ(completed([&](auto done) { store->decideAuthorization(request.id, false, done); })
                  .errorAs<AuthorizationOperationError>(),
              AuthorizationOperationError::unknownRequest());
    EXPECT_EQ(commands(pb::Envelope::kContactAuthorizationDecision).size(), 1) << "decided once only";
}

TEST_F(StoreRealContactsTest, AddingAUserAndSearchingSendTheirCommands)
{
    signIn();
    ASSERT_TRUE(completed([&](auto done) { store->addUser(peerUIN, QStringLiteral("  hello "), done); }).succeeded());
    const QList<test::RecordedEnvelope> requests = commands(pb::Envelope::kContactAuthorizationSend);
    ASSERT_EQ(requests.size(), 1);

    DirectoryQuery query;
    query.exactUIN = peerUIN;
    ASSERT_TRUE(completed([&](auto done) { store->searchDirectory(query, done); }).succeeded());
    const QList<test::RecordedEnvelope> searches = commands(pb::Envelope::kDirectorySearchRequest);
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches.front().envelope.directory_search_request().exact_uin(), peerUIN);
}

TEST_F(StoreRealContactsTest, ChoosingAPresenceSendsItAndKeepsTheSession)
{
    signIn();
    // Drops what signing in recorded, so the count below covers the presence change alone.
    log->clear();
    store->setPresence(PresenceStatus::offline);
    // One notification straight from the call, where mock mode gives two.
    EXPECT_EQ(log->count(), 1);
    // Must be read before events are processed again; taken later, it could already include the
    // new command and the wait would never see the increase.
    const qsizetype before = commands(pb::Envelope::kPresenceUpdate).size();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return commands(pb::Envelope::kPresenceUpdate).size() == before + 1; }, 10000));
    // Choosing offline changes the presence shown to others but does not end the session: the
    // connection stays online, with offline as its status.
    EXPECT_EQ(store->state().connection, ConnectionState::online(PresenceStatus::offline));
    EXPECT_EQ(store->state().selectedPresence, PresenceStatus::offline);
    EXPECT_TRUE(service.session().isConnected());
}

TEST_F(StoreRealContactsTest, WhileConnectingPresenceWaitsAndOnlineOperationsAreRefused)
{
    // Has to be set before signing in. With its hello unanswered, the store stays in the
    // connecting state although the link itself is open.
    service.session().setAnswersHello(false);
    signIn(ConnectionState::Case::connecting);
    ASSERT_TRUE(test::processEventsUntil([&] { return service.session().isConnected(); }, 10000));

    store->setPresence(PresenceStatus::away);
    DirectoryQuery query;
    query.exactUIN = peerUIN;
    // Searching and adding a user are refused at once with the offline error, without waiting for
    // the connection to finish.
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->searchDirectory(query, done); })
                  .errorAs<DirectoryOperationError>(),
              DirectoryOperationError::offline());
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->addUser(peerUIN, QStringLiteral("hi"), done); })
                  .errorAs<DirectoryOperationError>(),
              DirectoryOperationError::offline());
    // Edits need only the session object: the send itself fails for want of the hello.
    EXPECT_FALSE(completed([&](auto done) { store->setBlocked(peerUIN, true, done); }).succeeded());
    // The block was never sent, so it must not appear locally either.
    EXPECT_TRUE(store->state().blockedUINs.empty());

    // Gives queued work time to run. Checked immediately, the connection would look open even if
    // the presence change had queued something that closes it.
    test::processEventsFor(50);
    EXPECT_TRUE(service.session().isConnected()) << "the presence is left to the greeting";
    EXPECT_TRUE(service.session().closedConnections().isEmpty());
}

TEST_F(StoreRealContactsTest, WithoutASessionEditsAreRefused)
{
    signIn();
    store->signOut();
    // Signing out must not fall back to mock mode, where the edits below would be accepted locally
    // instead of refused.
    ASSERT_FALSE(store->state().mockMode);
    const auto unavailable = ClientModeError::authenticatedSessionUnavailable();
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->createContactGroup("A", done); }).errorAs<ClientModeError>(),
              unavailable);
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->setBlocked(peerUIN, true, done); }).errorAs<ClientModeError>(),
              unavailable);
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->removeContact(peerUIN, done); }).errorAs<ClientModeError>(),
              unavailable);
    log->clear();
    store->setPresence(PresenceStatus::away);
    // A presence can still be chosen without a session, and the observers hear of it once.
    EXPECT_EQ(log->count(), 1);
}

} // namespace
} // namespace zav
