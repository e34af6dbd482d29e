/*
 * Exercises how the application store names an account, saves and reloads its profile, and lists
 * and revokes its sessions. In mock mode an accepted call changes the store's own state, so those
 * tests read the result back from the store. Against the service double the same calls send a
 * command and leave local state alone, so those tests read the recorded envelopes instead. Each
 * operation reports through a completion, which the helpers turn into a result whose typed error
 * is then compared. The mock fixture signs in for every test; the real-service tests call signIn
 * themselves, after any change to how the service behaves.
 */
#include "tests/store/RealServiceStoreTest.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreTestAccess.h"

#include "domain/SyntheticData.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

using test::ObserverLog;
namespace pb = zav::protocol::v1;

using test::answeredAtOnce;

// An empty optional equals no error, so a test that expects a particular refusal fails on it
// instead of passing by accident.
std::optional<ProfileOperationError> profileError(const StoreResult<void>& result)
{
    return result.errorAs<ProfileOperationError>();
}

// A document that passes every check of a save as long as the uin is that of the signed-in
// account: it is marked as the user's own, and its revision is not zero, which the real service
// mode refuses as a profile not loaded.
UserProfileDocument ownDocument(quint64 uin, quint64 revision = 3)
{
    UserProfileDocument document;
    document.uin = uin;
    document.nickname = QStringLiteral("Ally");
    document.revision = revision;
    document.ownProfile = true;
    return document;
}

// ---- Display name ---------------------------------------------------------------------

TEST(StoreDisplayNameTest, NicknameElseNamesElseUIN)
{
    struct Case {
        const char* name;
        QString nickname, firstName, lastName;
        QString expected;
    };
    // Each part is trimmed before it is judged empty, so " Alice " with a blank last name gives
    // "Alice" without a trailing space. White space includes Unicode's, here the em space U+2003;
    // when all three parts are blank, the UIN is written out as digits.
    const QList<Case> cases = {
        {"nickname trimmed", QStringLiteral("  Ally \n"), QStringLiteral("Alice"), QStringLiteral("Smith"), "Ally"},
        {"blank last name", QString(), QStringLiteral(" Alice "), QStringLiteral("   "), "Alice"},
        {"both names", QStringLiteral(" \t"), QStringLiteral("Alice"), QStringLiteral("Smith"), "Alice Smith"},
        {"only the last name", QString(), QString(), QStringLiteral("Smith"), "Smith"},
        {"nothing but white space", QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\u2003"), "100001"},
    };
    for (const Case& each : cases) {
        UserProfileDocument document = ownDocument(test::aliceUIN);
        // The nickname is overwritten even when the case leaves it null, or the "Ally" of
        // ownDocument would win over the names.
        document.nickname = each.nickname;
        document.firstName = each.firstName;
        document.lastName = each.lastName;
        EXPECT_EQ(ApplicationStore::displayName(document), each.expected) << each.name;
    }
}

// ---- Mock mode ------------------------------------------------------------------------

class StoreMockProfileTest : public ::testing::Test {
protected:
    // Signing in happens before the log is attached, so the counts in the tests cover what the
    // test itself does and not the sign-in. The checks here are EXPECT because GoogleTest's ASSERT
    // macros cannot be used in a constructor.
    StoreMockProfileTest()
    {
        store = test::mockStore();
        const test::CompletionProbe<void> probe;
        store->signIn(QString(), QString(), probe.completion());
        EXPECT_TRUE(probe.wait().succeeded());
        log = std::make_unique<ObserverLog>(*store);
        uin = store->state().activeUIN.value_or(0);
    }

    // Requires that the store answers before saveOwnProfile returns; the visibility goes in beside
    // the document and matters just to the tests that look at privacy.
    StoreResult<void> save(const UserProfileDocument& document,
                           ProfileVisibility visibility = ProfileVisibility::contacts)
    {
        return answeredAtOnce([&](auto done) { store->saveOwnProfile(document, visibility, done); });
    }

    // Declared before the log, which is built on it: members are destroyed in reverse order, so
    // the log goes while the store still exists.
    std::unique_ptr<ApplicationStore> store;
    std::unique_ptr<ObserverLog> log;
    quint64 uin = 0;
};

// The unit of the limits is the code point, neither the UTF-16 unit that QString::size() counts
// nor the visible character.
TEST_F(StoreMockProfileTest, FieldLimitsCountUnicodeScalars)
{
    const QString combined = QStringLiteral("e\u0301"); // two scalars, one character
    const QString cyrillic = QStringLiteral("\u0436");
    const QString emoji = QStringLiteral("\U0001F600"); // one scalar, two UTF-16 units
    struct Case {
        const char* name;
        // A pointer to member lets one loop set, and read back, a different field for each case.
        QString UserProfileDocument::*field;
        QString value;
        bool accepted;
    };
    // 256 emoji are 512 UTF-16 units yet fit a limit of 256, while 200 accented letters are 400
    // scalars and do not. Pairs on either side of a limit, such as 256 and 257, pin it exactly.
    const QList<Case> cases = {
        {"nickname at 256", &UserProfileDocument::nickname, QString(256, QLatin1Char('a')), true},
        {"nickname at 257", &UserProfileDocument::nickname, QString(257, QLatin1Char('a')), false},
        {"256 non-Latin letters", &UserProfileDocument::firstName, cyrillic.repeated(256), true},
        {"256 astral scalars", &UserProfileDocument::lastName, emoji.repeated(256), true},
        {"200 letters with combining marks", &UserProfileDocument::gender, combined.repeated(200), false},
        {"last short field at 257", &UserProfileDocument::socialFido, QString(257, QLatin1Char('a')), false},
        {"homepage at 512", &UserProfileDocument::homepage, QString(512, QLatin1Char('a')), true},
        {"homepage at 513", &UserProfileDocument::homepage, QString(513, QLatin1Char('a')), false},
        {"street at 513", &UserProfileDocument::homeStreetAddress, QString(513, QLatin1Char('a')), false},
        {"work homepage at 512", &UserProfileDocument::workHomepage, QString(512, QLatin1Char('a')), true},
        {"work homepage at 513", &UserProfileDocument::workHomepage, QString(513, QLatin1Char('a')), false},
        {"about at 4096", &UserProfileDocument::about, QString(4096, QLatin1Char('a')), true},
        {"about at 4097", &UserProfileDocument::about, QString(4097, QLatin1Char('a')), false},
        {"birth date has no limit", &UserProfileDocument::birthDate, QString(5000, QLatin1Char('1')), true},
    };
    for (const Case& each : cases) {
        // A new document for each case, so that a field too long in one cannot cause the refusal
        // in the next.
        UserProfileDocument document = ownDocument(uin);
        document.*each.field = each.value;
        const StoreResult<void> result = save(document);
        if (each.accepted) {
            EXPECT_TRUE(result.succeeded()) << each.name;
            EXPECT_EQ((*store->ownProfileDocument()).*each.field, each.value) << each.name;
        } else {
            EXPECT_EQ(profileError(result), ProfileOperationError::fieldTooLong()) << each.name;
        }
    }
}

TEST_F(StoreMockProfileTest, PublicEmailIsTrimmedAndNeedsOneInnerAtSign)
{
    struct Case {
        const char* name;
        QString given;
        // A null string here still means accepted: an address of nothing but white space is saved
        // as empty, and Qt compares null and empty strings as equal.
        std::optional<QString> saved; // nothing when refused
    };
    const QString longLocalPart(316, QLatin1Char('a'));
    // The limit is 320 bytes of UTF-8: 316 letters and "@b.c" make 320, and one letter more is
    // refused. 159 times U+00E9 at two bytes each plus "@bc" is 318 + 3 = 321 bytes, refused
    // although it has just 162 characters.
    const QList<Case> cases = {
        {"only spaces", QStringLiteral("  \n "), QString()},
        {"surrounding spaces", QStringLiteral(" pat@example.test\n"), QStringLiteral("pat@example.test")},
        {"no further test of form", QStringLiteral("a b@c"), QStringLiteral("a b@c")},
        {"320 bytes", longLocalPart + QStringLiteral("@b.c"), longLocalPart + QStringLiteral("@b.c")},
        {"321 bytes", longLocalPart + QStringLiteral("@b.cd"), std::nullopt},
        {"bytes, not characters", QString(159, QChar(0x00E9)) + QStringLiteral("@bc"), std::nullopt},
        {"the at sign alone", QStringLiteral("@"), std::nullopt},
        {"begins with it", QStringLiteral("@example.test"), std::nullopt},
        {"ends with it", QStringLiteral("pat@"), std::nullopt},
        {"two of them", QStringLiteral("pat@home@example.test"), std::nullopt},
        {"none", QStringLiteral("pat.example.test"), std::nullopt},
    };
    for (const Case& each : cases) {
        UserProfileDocument document = ownDocument(uin);
        document.publicEmail = each.given;
        const StoreResult<void> result = save(document);
        if (each.saved) {
            ASSERT_TRUE(result.succeeded()) << each.name;
            EXPECT_EQ(store->ownProfileDocument()->publicEmail, *each.saved) << each.name;
        } else {
            EXPECT_EQ(profileError(result), ProfileOperationError::invalidPublicEmail()) << each.name;
        }
    }
}

// Each document breaks several rules at once, so the error that comes back shows which check runs
// first: ownership, then field lengths, then the e-mail.
TEST_F(StoreMockProfileTest, ChecksRunInOrderAndARefusalChangesNothing)
{
    const std::optional<UserProfileDocument> before = store->ownProfileDocument();
    const ApplicationState state = store->state();

    UserProfileDocument tooLongAndBadEmail = ownDocument(uin);
    tooLongAndBadEmail.about = QString(4097, QLatin1Char('a'));
    tooLongAndBadEmail.publicEmail = QStringLiteral("@");
    EXPECT_EQ(profileError(save(tooLongAndBadEmail)), ProfileOperationError::fieldTooLong());

    // Copied with its long field and bad address, so invalidDocument can win only if the owner is
    // checked before both.
    UserProfileDocument othersAccount = tooLongAndBadEmail;
    othersAccount.uin = uin + 1;
    EXPECT_EQ(profileError(save(othersAccount)), ProfileOperationError::invalidDocument());
    UserProfileDocument notOwn = tooLongAndBadEmail;
    notOwn.ownProfile = false;
    EXPECT_EQ(profileError(save(notOwn)), ProfileOperationError::invalidDocument());

    // A refused save must leave no trace: same document, same state, and no entry in the log.
    EXPECT_EQ(store->ownProfileDocument(), before);
    EXPECT_EQ(store->state(), state);
    EXPECT_EQ(log->count(), 0);
}

TEST_F(StoreMockProfileTest, SavingReplacesTheDocumentAndRenamesTheAccount)
{
    UserProfileDocument document = ownDocument(uin, 7);
    document.nickname = QStringLiteral("  Captain ");
    // One field with a visibility other than the one passed to save: the result shows that the
    // argument replaces this list and is written out for every profile field.
    document.privacy = {{ProfileField::about, ProfileVisibility::private_}};
    ASSERT_TRUE(save(document, ProfileVisibility::public_).succeeded());

    const UserProfileDocument& saved = *store->ownProfileDocument();
    EXPECT_EQ(saved.nickname, "  Captain ") << "only the e-mail is trimmed";
    // Mock mode keeps the revision it was given and does not count it up.
    EXPECT_EQ(saved.revision, 7u);
    ASSERT_EQ(saved.privacy.size(), allProfileFields().size());
    for (const auto& [field, visibility] : saved.privacy)
        EXPECT_EQ(visibility, ProfileVisibility::public_) << rawValue(field);
    EXPECT_EQ(store->state().displayName, "Captain");
    // The new document and the new display name reach observers as one change, not two.
    EXPECT_EQ(log->count(), 1);
}

TEST_F(StoreMockProfileTest, ReloadMakesADocumentOnlyWhenNoneIsHeld)
{
    // Signing in leaves a profile in place, so it has to be dropped before a reload has anything
    // to make.
    StoreTestAccess::forgetOwnProfile(*store);
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->reloadOwnProfile(done); }).succeeded());
    UserProfileDocument expected;
    expected.uin = uin;
    expected.nickname = store->state().displayName;
    expected.revision = 1;
    expected.ownProfile = true;
    EXPECT_EQ(store->ownProfileDocument(), expected);
    EXPECT_EQ(log->count(), 1);

    // The made document has no about text, so finding "kept" after the second reload proves that
    // the held document was not built anew.
    UserProfileDocument changed = expected;
    changed.about = QStringLiteral("kept");
    ASSERT_TRUE(save(changed).succeeded());
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->reloadOwnProfile(done); }).succeeded());
    EXPECT_EQ(store->ownProfileDocument()->about, "kept");
}

TEST_F(StoreMockProfileTest, RevokingAnotherSessionOnlyRemovesIt)
{
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->refreshSessions(done); }).succeeded());
    const QString other = QStringLiteral("fixture-windows");
    ASSERT_TRUE(answeredAtOnce([&](auto done) { store->revokeSession(other, done); }).succeeded());
    ASSERT_EQ(store->state().sessions.size(), 1);
    EXPECT_TRUE(store->state().sessions.front().current);
    EXPECT_TRUE(store->state().activeUIN.has_value());
    EXPECT_TRUE(store->ownProfileDocument().has_value());
    EXPECT_EQ(log->count(), 1);

    // The id left the list with the first revocation, so a second attempt is an error and not a
    // silent success.
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->revokeSession(other, done); })
                  .errorAs<SessionOperationError>(),
              SessionOperationError::unknownSession());
}

// Compares the whole state with a signed-out one, so anything left over from the account would
// fail the test; the profile document is held outside that state and is checked separately.
TEST_F(StoreMockProfileTest, RevokingTheCurrentSessionSignsOut)
{
    ASSERT_TRUE(
        answeredAtOnce([&](auto done) { store->revokeSession(QStringLiteral("fixture-current"), done); }).succeeded());
    EXPECT_EQ(store->state(), ApplicationState::signedOut(true));
    EXPECT_FALSE(store->ownProfileDocument().has_value());
    EXPECT_EQ(log->count(), 1);
}

// ---- Real service ---------------------------------------------------------------------

class StoreRealProfileTest : public test::RealServiceStoreTest {};

TEST_F(StoreRealProfileTest, EachOperationSendsItsCommandAndChangesNothingLocally)
{
    signIn();
    // Signing in may send these requests itself, so the counts are taken afterwards and the checks
    // look for one more.
    const qsizetype profileRequests = commands(pb::Envelope::kProfileGetRequest).size();
    const qsizetype sessionRequests = commands(pb::Envelope::kSessionListRequest).size();
    const ApplicationState before = store->state();
    const std::optional<UserProfileDocument> document = store->ownProfileDocument();

    ASSERT_TRUE(completed([&](auto done) { store->reloadOwnProfile(done); }).succeeded());
    ASSERT_EQ(commands(pb::Envelope::kProfileGetRequest).size(), profileRequests + 1);
    // A target of 0 asks for the caller's own profile.
    EXPECT_EQ(commands(pb::Envelope::kProfileGetRequest).last().envelope.profile_get_request().target_uin(), 0u);

    // Revision 9 must travel as the expected revision, and the address must be trimmed before it
    // is sent, not just when it is stored.
    UserProfileDocument changed = ownDocument(test::aliceUIN, 9);
    changed.publicEmail = QStringLiteral(" alice@example.test ");
    ASSERT_TRUE(completed([&](auto done) {
                    store->saveOwnProfile(changed, ProfileVisibility::private_, done);
                }).succeeded());
    const QList<test::RecordedEnvelope> updates = commands(pb::Envelope::kProfileUpdateRequest);
    ASSERT_EQ(updates.size(), 1);
    const pb::ProfileUpdateRequest& update = updates.front().envelope.profile_update_request();
    EXPECT_EQ(update.expected_revision(), 9u);
    EXPECT_EQ(update.profile().public_email(), "alice@example.test");
    EXPECT_EQ(update.privacy_size(), int(allProfileFields().size()));

    ASSERT_TRUE(completed([&](auto done) { store->refreshSessions(done); }).succeeded());
    EXPECT_EQ(commands(pb::Envelope::kSessionListRequest).size(), sessionRequests + 1);

    // The store looks the id up in its own list before sending anything, so the session has to be
    // put there first.
    const SessionInfo other{QStringLiteral("other-device"), QStringLiteral("Laptop"), {}, {}, {}, false};
    StoreTestAccess::apply(*store, ApplicationAction::replaceSessions({other}));
    ASSERT_TRUE(completed([&](auto done) { store->revokeSession(other.id, done); }).succeeded());
    const QList<test::RecordedEnvelope> revokes = commands(pb::Envelope::kSessionRevokeRequest);
    ASSERT_EQ(revokes.size(), 1);
    EXPECT_EQ(revokes.front().envelope.session_revoke_request().session_id(), "other-device");
    EXPECT_EQ(store->state().sessions, QList<SessionInfo>{other}) << "the server's event removes it";
    // Holds even though the save was accepted with another nickname and revision: the store does
    // not adopt the document it sent.
    EXPECT_EQ(store->ownProfileDocument(), document);
    EXPECT_EQ(store->state().displayName, before.displayName);
}

// Revision 0 marks a document that never came from the server. The refusal comes at once and no
// update is sent, although the session is live.
TEST_F(StoreRealProfileTest, SavingNeedsALoadedProfileAndALiveSession)
{
    signIn();
    EXPECT_EQ(profileError(answeredAtOnce([&](auto done) {
                  store->saveOwnProfile(ownDocument(test::aliceUIN, 0), ProfileVisibility::public_, done);
              })),
              ProfileOperationError::profileNotLoaded());
    EXPECT_TRUE(commands(pb::Envelope::kProfileUpdateRequest).isEmpty());
}

TEST_F(StoreRealProfileTest, WithoutALiveSessionOperationsAreRefused)
{
    // Has to come before signIn: with the hello unanswered, the account is signed in but the
    // connection stays at connecting.
    service.session().setAnswersHello(false);
    signIn(ConnectionState::Case::connecting);
    const SessionInfo other{QStringLiteral("other-device"), QStringLiteral("Laptop"), {}, {}, {}, false};
    // With the session listed, revoking it gets past the lookup and is refused for the connection.
    StoreTestAccess::apply(*store, ApplicationAction::replaceSessions({other}));

    const auto offline = DirectoryOperationError::offline();
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->reloadOwnProfile(done); }).errorAs<DirectoryOperationError>(),
              offline);
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->refreshSessions(done); }).errorAs<DirectoryOperationError>(),
              offline);
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->revokeSession(other.id, done); })
                  .errorAs<DirectoryOperationError>(),
              offline);
    EXPECT_EQ(answeredAtOnce([&](auto done) { store->revokeSession(QStringLiteral("gone"), done); })
                  .errorAs<SessionOperationError>(),
              SessionOperationError::unknownSession())
        << "an unknown session is reported before the connection is looked at";
    // Revision 4 would pass the check for zero, so here the missing live session causes the
    // refusal; a save reports it as profileNotLoaded, where the other operations say offline.
    EXPECT_EQ(profileError(answeredAtOnce([&](auto done) {
                  store->saveOwnProfile(ownDocument(test::aliceUIN, 4), ProfileVisibility::public_, done);
              })),
              ProfileOperationError::profileNotLoaded());
}

} // namespace
} // namespace zav
