/*
 * Pins down how saved accounts are stored, ordered and refused, by running the registry on real
 * files in temporary folders. Most tests use the synchronous AccountRegistryFile through a fixture
 * with a settable clock, and check both the state an operation returns and the one a fresh load
 * gives, so that memory and disk cannot drift apart unnoticed. Failure tests compare the file's
 * bytes before and after, since a refused or failed operation must leave it alone. The last tests
 * cover the default location, taken from XDG_DATA_HOME, and AccountRegistry, which returns futures
 * for the same operations.
 */
#include "infrastructure/accounts/AccountRegistry.h"
#include "platform/core/FileSystemError.h"
#include "platform/json/JsonDecodingError.h"
#include "platform/json/JsonWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

namespace zav {
namespace {

// 2026-08-09T00:00:00Z and whole seconds after it.
Date at(qint64 secondsAfterReference)
{
    // For example, at(3661) is 01:01:01 on that day, and a negative argument gives an earlier
    // time.
    return Date::fromSecondsSince1970(1786233600.0 + double(secondsAfterReference));
}

// A file that cannot be opened gives a marker text rather than empty bytes, so a missing file is
// not mistaken for an empty one in a comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Returns void because the fatal assertions below leave the function with a plain return. They
// leave only this helper: the calling test goes on after such a failure.
void writeAll(const QString& path, const QByteArray& contents)
{
    // Creates the parent folders first, as many tests write the file before the registry has made
    // any folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
}

// Gives -1 when the path cannot be examined, which equals no real mode, so a missing file fails
// the comparison.
int fileMode(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100600 for a regular
    // file becomes 0600.
    return int(status.st_mode & 07777);
}

// Gives each test its own temporary folder and a registry whose clock the test controls.
class AccountRegistryFileTest : public testing::Test {
protected:
    AccountRegistryState remember(quint64 uin, const QString& name, bool makeActive, qint64 time)
    {
        // The clock must be set before the call, because the registry takes the time of use from
        // it and has no time parameter.
        now = at(time);
        return registry.remember(uin, name, makeActive);
    }

    QByteArray fileContents() const { return readAll(path); }

    // Members are initialized in the order declared: path needs root, and registry needs path, so
    // the three have to stay in this order.
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("Data/ZAV2/accounts.json"));
    Date now = at(0);
    // The clock captures the fixture and reads now when called, so assigning now later affects the
    // registry already built.
    AccountRegistryFile registry{path, [this] { return now; }};
};

TEST_F(AccountRegistryFileTest, WithoutAFileTheRegistryIsEmptyAndNothingIsCreated)
{
    EXPECT_EQ(registry.load(), AccountRegistryState{});
    // Looks at the topmost folder of the path, so that not even a part of the folder chain may
    // come from a mere load.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("Data"))));
}

TEST_F(AccountRegistryFileTest, FirstRememberCreatesTheFolderAndAnOwnerOnlyFileInItsExactForm)
{
    const AccountRegistryState state = remember(100001, QStringLiteral("Alice"), true, 0);

    // The initializer reads as the active UIN first, then the accounts, each with its UIN, name
    // and time of last use.
    EXPECT_EQ(state, (AccountRegistryState{100001, {{100001, QStringLiteral("Alice"), at(0)}}}));
    // Compares the whole text, so indentation, key order and the final line break are all part of
    // the format under test.
    EXPECT_EQ(fileContents(), QByteArray("{\n"
                                         "    \"accounts\": [\n"
                                         "        {\n"
                                         "            \"displayName\": \"Alice\",\n"
                                         "            \"lastUsedAt\": \"2026-08-09T00:00:00Z\",\n"
                                         "            \"uin\": 100001\n"
                                         "        }\n"
                                         "    ],\n"
                                         "    \"activeUIN\": 100001\n"
                                         "}\n"));
    EXPECT_EQ(fileMode(path), 0600);
    EXPECT_EQ(registry.load(), state);
}

TEST_F(AccountRegistryFileTest, WithoutMakeActiveTheFileHasNoActiveKey)
{
    remember(100001, QStringLiteral("Alice"), false, 0);
    // With no active account the key is left out altogether, not written as null.
    EXPECT_FALSE(fileContents().contains("activeUIN"));
    EXPECT_EQ(registry.load().activeUIN, std::nullopt);
}

TEST_F(AccountRegistryFileTest, FileListsAccountsInOrderWithSortedKeysAndIsoDates)
{
    // The two UINs are the ends of the accepted range, 100000 and 150000000. This one is saved
    // with a time 365 days back, 2025-08-09, so it must end up second although it was remembered
    // first.
    remember(150000000, QStringLiteral(""), false, -86400 * 365);
    remember(100000, QStringLiteral("Zo\u00eb \"Z\" / \u65e5\u672c"), true, 3661);

    // Quotation marks are escaped, while the slash and the non-ASCII letters stand as they are,
    // the letters in UTF-8. An empty name is a valid one.
    EXPECT_EQ(fileContents(), QByteArray("{\n"
                                         "    \"accounts\": [\n"
                                         "        {\n"
                                         "            \"displayName\": \"Zo\xc3\xab \\\"Z\\\" / \xe6\x97\xa5\xe6\x9c\xac\",\n"
                                         "            \"lastUsedAt\": \"2026-08-09T01:01:01Z\",\n"
                                         "            \"uin\": 100000\n"
                                         "        },\n"
                                         "        {\n"
                                         "            \"displayName\": \"\",\n"
                                         "            \"lastUsedAt\": \"2025-08-09T00:00:00Z\",\n"
                                         "            \"uin\": 150000000\n"
                                         "        }\n"
                                         "    ],\n"
                                         "    \"activeUIN\": 100000\n"
                                         "}\n"));
}

TEST_F(AccountRegistryFileTest, FractionsOfASecondAreDroppedSoTheReturnedStateIsWhatIsStored)
{
    // Three quarters of a second past the reference time: rounding to the nearest second would
    // give at(1), dropping the fraction gives at(0).
    now = Date::fromSecondsSince1970(1786233600.75);
    const AccountRegistryState state = registry.remember(100001, QStringLiteral("Alice"), true);
    EXPECT_EQ(state.accounts.first().lastUsedAt, at(0));
    EXPECT_EQ(registry.load(), state);
}

TEST_F(AccountRegistryFileTest, AccountsUsedWithinOneSecondAreOrderedByTheirFullTime)
{
    // Sets a clock with a fraction, which the fixture's helper cannot do, as it takes whole
    // seconds.
    const auto rememberAt = [&](quint64 uin, bool makeActive, double fraction) {
        now = Date::fromSecondsSince1970(1786233600.0 + fraction);
        return registry.remember(uin, QString::number(uin), makeActive);
    };
    // The three times differ by tenths and are all stored as the same second. Compared by the
    // stored second they would tie and keep the order they were added in, 100001 first; the
    // expected order is the reverse, so the fraction has to count when an account is placed.
    rememberAt(100001, false, 0.2);
    rememberAt(100002, true, 0.5);
    const AccountRegistryState state = rememberAt(100003, false, 0.8);

    EXPECT_EQ(state, (AccountRegistryState{100002,
                                           {{100003, QStringLiteral("100003"), at(0)},
                                            {100002, QStringLiteral("100002"), at(0)},
                                            {100001, QStringLiteral("100001"), at(0)}}}));
    EXPECT_EQ(registry.load(), state);
    // Removing the active 100002 leaves 100003 and 100001, and the first of them becomes active.
    const AccountRegistryState afterRemoval = registry.remove(100002);
    EXPECT_EQ(afterRemoval.activeUIN, 100003u) << "the most recently used account takes over";
}

TEST_F(AccountRegistryFileTest, RememberingAnExistingAccountMovesItToTheFrontWithItsNewName)
{
    remember(100001, QStringLiteral("One"), true, 10);
    remember(100002, QStringLiteral("Two"), false, 20);
    remember(100003, QStringLiteral("Three"), false, 30);

    // makeActive is false here, yet 100001 stays active from its first save: false leaves the role
    // as it was and does not take it away.
    const AccountRegistryState state = remember(100001, QStringLiteral("Uno"), false, 40);

    EXPECT_EQ(state, (AccountRegistryState{100001,
                                           {{100001, QStringLiteral("Uno"), at(40)},
                                            {100003, QStringLiteral("Three"), at(30)},
                                            {100002, QStringLiteral("Two"), at(20)}}}));
    EXPECT_EQ(registry.load(), state);
    // True moves the role to an account that is already in the list.
    EXPECT_EQ(remember(100002, QStringLiteral("Two"), true, 50).activeUIN, 100002u);
}

TEST_F(AccountRegistryFileTest, AccountsWithEqualTimesKeepTheirOrder)
{
    remember(100001, QStringLiteral("One"), false, 10);
    remember(100002, QStringLiteral("Two"), false, 10);
    remember(100003, QStringLiteral("Three"), false, 10);
    // Updating an account with a time equal to the others' must not move it: the order stays
    // 100001, 100002, 100003. An implementation that always puts the remembered account in front
    // fails here.
    const AccountRegistryState state = remember(100002, QStringLiteral("Two"), false, 10);

    QList<quint64> order;
    for (const LocalAccount& account : state.accounts)
        order.append(account.uin);
    EXPECT_EQ(order, (QList<quint64>{100001, 100002, 100003}));
}

TEST_F(AccountRegistryFileTest, RememberSortsAListThatWasNotSorted)
{
    // The older account comes first in this file, which the registry itself would not write but
    // must accept.
    writeAll(path, R"({"accounts":[
        {"uin":100001,"displayName":"Old","lastUsedAt":"2020-01-01T00:00:00Z"},
        {"uin":100002,"displayName":"New","lastUsedAt":"2024-01-01T00:00:00Z"}]})");
    // The time is 1460 days before the reference, in August 2022, between the two saved dates.
    // Inserting the new account alone would not be enough; the old entries have to change places
    // too.
    const AccountRegistryState state = remember(100003, QStringLiteral("Mid"), false, -86400LL * 365 * 4);

    QList<quint64> order;
    for (const LocalAccount& account : state.accounts)
        order.append(account.uin);
    EXPECT_EQ(order, (QList<quint64>{100002, 100003, 100001}));
}

TEST_F(AccountRegistryFileTest, DuplicateUINsAreKeptAndTheFirstIsUpdated)
{
    writeAll(path, R"({"accounts":[
        {"uin":100001,"displayName":"A","lastUsedAt":"2024-01-01T00:00:00Z"},
        {"uin":100001,"displayName":"B","lastUsedAt":"2023-01-01T00:00:00Z"}],"activeUIN":100001})");
    // Both entries match the UIN, but only the first takes the new name and time. The second keeps
    // its name, and neither is merged away.
    const AccountRegistryState state = remember(100001, QStringLiteral("C"), false, 0);
    ASSERT_EQ(state.accounts.size(), 2);
    EXPECT_EQ(state.accounts[0], (LocalAccount{100001, QStringLiteral("C"), at(0)}));
    EXPECT_EQ(state.accounts[1].displayName, QStringLiteral("B"));

    // Removal, unlike the update, drops every entry with the UIN. Nothing is left to take over the
    // active role, so the state is the empty one.
    const AccountRegistryState removed = registry.remove(100001);
    EXPECT_EQ(removed, AccountRegistryState{});
}

TEST_F(AccountRegistryFileTest, SetActiveChangesOnlyTheActiveAccount)
{
    remember(100001, QStringLiteral("One"), true, 10);
    remember(100002, QStringLiteral("Two"), false, 20);
    // Taken from disk before the switch, so the checks below show that setActive alters neither
    // the order nor the times of use.
    const QList<LocalAccount> accounts = registry.load().accounts;

    // 100001 is active already from its first save, so this call has to leave the state exactly as
    // it was.
    const AccountRegistryState switched = registry.setActive(100001);
    EXPECT_EQ(switched, (AccountRegistryState{100001, accounts}));

    // No UIN means no active account, which is always allowed, and the key then disappears from
    // the file.
    const AccountRegistryState cleared = registry.setActive(std::nullopt);
    EXPECT_EQ(cleared, (AccountRegistryState{std::nullopt, accounts}));
    EXPECT_FALSE(fileContents().contains("activeUIN"));
    EXPECT_EQ(registry.load(), cleared);
}

TEST_F(AccountRegistryFileTest, RemoveHandsTheActiveRoleToTheFirstRemainingAccount)
{
    struct Case {
        const char* name;
        QList<quint64> saved; // remembered in this order, so listed in reverse
        std::optional<quint64> active;
        quint64 removed;
        QList<quint64> remaining;
        std::optional<quint64> activeAfter;
    };
    // In the second case the list is 100003, 100002, 100001 and the active 100001 is its last
    // entry; the role goes to 100003, the first one left, not to a neighbor. With no active
    // account removal appoints none. The last case shows that remove accepts an out-of-range UIN
    // and changes nothing, where setActive refuses it.
    const Case cases[] = {
        {"active of three", {100001, 100002, 100003}, 100003, 100003, {100002, 100001}, 100002},
        {"active at the end of the list", {100001, 100002, 100003}, 100001, 100001, {100003, 100002}, 100003},
        {"not the active one", {100001, 100002, 100003}, 100001, 100002, {100003, 100001}, 100001},
        {"the only account", {100001}, 100001, 100001, {}, std::nullopt},
        {"no active account", {100001, 100002}, std::nullopt, 100002, {100001}, std::nullopt},
        {"a UIN outside the valid range", {100001}, 100001, 42, {100001}, 100001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so each starts by deleting what the one before it saved.
        QFile::remove(path);
        // Each account gets a later second than the one before, which is what turns the saved
        // order around in the list.
        qint64 time = 0;
        for (quint64 uin : c.saved)
            remember(uin, QString::number(uin), false, ++time);
        // Set in a separate step, so that the active account can be any of the saved ones, or
        // none.
        registry.setActive(c.active);

        const AccountRegistryState state = registry.remove(c.removed);
        QList<quint64> remaining;
        for (const LocalAccount& account : state.accounts)
            remaining.append(account.uin);
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_EQ(state.activeUIN, c.activeAfter);
        EXPECT_EQ(registry.load(), state);
    }
}

TEST_F(AccountRegistryFileTest, RemovingAnUnknownAccountRewritesTheFileUnchanged)
{
    remember(100001, QStringLiteral("One"), true, 10);
    const QByteArray before = fileContents();
    // Opens the file to others, mode 0604. The contents will be the same before and after, so the
    // mode is the only sign of whether the file was written again.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    const AccountRegistryState state = registry.remove(100002);

    EXPECT_EQ(state, registry.load());
    EXPECT_EQ(fileContents(), before);
    // Rewritten, not left alone: the replacement is owner-only again.
    EXPECT_EQ(fileMode(path), 0600);
}

TEST_F(AccountRegistryFileTest, TheFileAndItsFoldersAreOwnerOnlyFromCreationWhateverTheUmask)
{
    // A umask of 0 removes no permissions, so the modes seen below are those the registry asked
    // for. The umask belongs to the whole process and is put back right after the save.
    const mode_t previous = ::umask(0);
    remember(100001, QStringLiteral("One"), true, 10);
    ::umask(previous);
    EXPECT_EQ(fileMode(path), 0600);
    EXPECT_EQ(fileMode(root.filePath(QStringLiteral("Data"))), 0700);
    EXPECT_EQ(fileMode(root.filePath(QStringLiteral("Data/ZAV2"))), 0700);

    // A folder an earlier version made with the umask's permissions is closed to others.
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(QStringLiteral("Data/ZAV2"))).constData(), 0755), 0);
    // The folder exists by now with mode 0755, so this save has to narrow it rather than create
    // it.
    remember(100001, QStringLiteral("One"), true, 20);
    EXPECT_EQ(fileMode(root.filePath(QStringLiteral("Data/ZAV2"))), 0700);
}

TEST_F(AccountRegistryFileTest, RefusalsLeaveTheFileByteForByte)
{
    remember(100001, QStringLiteral("One"), true, 10);
    remember(100002, QStringLiteral("Two"), false, 20);
    const QByteArray before = fileContents();

    struct Case {
        const char* name;
        std::function<void()> operation;
    };
    // 99999 and 150000001 lie one step outside the accepted range. 100003 lies inside it but was
    // never saved, and setActive answers both kinds of bad UIN with the same error.
    const Case cases[] = {
        {"remember 0", [&] { registry.remember(0, QStringLiteral("x"), true); }},
        {"remember 99999", [&] { registry.remember(99999, QStringLiteral("x"), true); }},
        {"remember 150000001", [&] { registry.remember(150000001, QStringLiteral("x"), false); }},
        {"setActive with an unsaved UIN", [&] { registry.setActive(100003); }},
        {"setActive with an invalid UIN", [&] { registry.setActive(42); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.operation();
            // Reached only when the operation throws nothing; an exception of another type passes
            // the handler and fails the test by itself.
            ADD_FAILURE() << "no error";
        } catch (const AccountRegistryError& error) {
            EXPECT_EQ(error, AccountRegistryError::invalidUIN());
        }
        EXPECT_EQ(fileContents(), before);
    }
}

TEST_F(AccountRegistryFileTest, AnInvalidUINIsRefusedBeforeTheFileIsRead)
{
    writeAll(path, "not json");
    // The file would fail to decode, so getting the registry's own error shows that the UIN is
    // checked first.
    EXPECT_THROW(registry.remember(99999, QStringLiteral("x"), true), AccountRegistryError);
    // With a valid UIN the same file does raise the decoding error, which proves the line above
    // did not pass for want of a broken file.
    EXPECT_THROW(registry.remember(100001, QStringLiteral("x"), true), JsonDecodingError);
}

TEST_F(AccountRegistryFileTest, AClockWithoutAnIsoFormFailsTheSaveAndKeepsTheOldFile)
{
    remember(100001, QStringLiteral("One"), true, 10);
    const QByteArray before = fileContents();
    // Two values that are no time at all, and two that lie one second outside the years 1 to 9999,
    // which four digits can express.
    const double clocks[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        253402300800.0, // year 10000
        -62135596801.0, // before year 1
    };
    for (double seconds : clocks) {
        SCOPED_TRACE(seconds);
        now = Date::fromSecondsSince1970(seconds);
        // The date is turned into text before the saved file is replaced; in the other order the
        // old contents would be lost with the failed save.
        EXPECT_THROW(registry.remember(100002, QStringLiteral("Two"), true), JsonEncodingError);
        EXPECT_EQ(fileContents(), before);
    }
}

TEST_F(AccountRegistryFileTest, TheExtremeFourDigitYearsAreWrittenAndReadBack)
{
    // The last second of year 9999 and the first of year 1, each one second inside the limits
    // refused in the clock test above.
    for (double seconds : {253402300799.0, -62135596800.0}) {
        now = Date::fromSecondsSince1970(seconds);
        const AccountRegistryState state = registry.remember(100001, QStringLiteral("One"), true);
        EXPECT_EQ(registry.load(), state);
    }
    // The second pass updates the same account, so the file now holds the year 1 date, padded to
    // four digits.
    EXPECT_TRUE(fileContents().contains("\"0001-01-01T00:00:00Z\""));
}

// A saved-accounts file that breaks the rules fails every operation the same way and
// is never rewritten.
TEST_F(AccountRegistryFileTest, ABrokenFileFailsEveryOperationAndIsNeverRepaired)
{
    // Tells apart a file that decodes but breaks a rule of the registry, and one that does not
    // decode at all.
    enum class Expect { malformedState, decoding };
    struct Case {
        const char* name;
        QByteArray contents;
        Expect expected;
        // The most common kind is the default, so a case names only another one. It is not looked
        // at for a malformed state.
        JsonDecodingError::Kind kind = JsonDecodingError::Kind::dataCorrupted;
    };
    // A valid account, so that a case built on it fails for the one thing it adds.
    const QByteArray account = R"({"uin":100001,"displayName":"A","lastUsedAt":"2026-08-09T00:00:00Z"})";
    // Wraps a date in an otherwise valid file, leaving the date as the only possible cause of
    // failure.
    const auto withDate = [](const char* date) {
        return QByteArray(R"({"accounts":[{"uin":100001,"displayName":"A","lastUsedAt":")") + date + "\"}]}";
    };
    const Case cases[] = {
        {"active UIN names no account", R"({"accounts":[)" + account + R"(],"activeUIN":100002})",
         Expect::malformedState},
        {"active UIN with no accounts", R"({"accounts":[],"activeUIN":100001})", Expect::malformedState},
        {"account with UIN 42", R"({"accounts":[{"uin":42,"displayName":"A","lastUsedAt":"2026-08-09T00:00:00Z"}]})",
         Expect::malformedState},
        {"account with UIN 150000001",
         R"({"accounts":[)" + account +
             R"(,{"uin":150000001,"displayName":"B","lastUsedAt":"2026-08-09T00:00:00Z"}]})",
         Expect::malformedState},
        {"not JSON", "{\"accounts\": [", Expect::decoding},
        {"empty file", "", Expect::decoding},
        {"a JSON array", "[]", Expect::decoding, JsonDecodingError::Kind::typeMismatch},
        {"no accounts key", R"({"activeUIN":100001})", Expect::decoding, JsonDecodingError::Kind::keyNotFound},
        {"accounts is null", R"({"accounts":null})", Expect::decoding, JsonDecodingError::Kind::valueNotFound},
        {"account without a date", R"({"accounts":[{"uin":100001,"displayName":"A"}]})", Expect::decoding,
         JsonDecodingError::Kind::keyNotFound},
        {"account without a name", R"({"accounts":[{"uin":100001,"lastUsedAt":"2026-08-09T00:00:00Z"}]})",
         Expect::decoding, JsonDecodingError::Kind::keyNotFound},
        {"UIN as text", R"({"accounts":[{"uin":"100001","displayName":"A","lastUsedAt":"2026-08-09T00:00:00Z"}]})",
         Expect::decoding, JsonDecodingError::Kind::typeMismatch},
        {"negative UIN", R"({"accounts":[{"uin":-100001,"displayName":"A","lastUsedAt":"2026-08-09T00:00:00Z"}]})",
         Expect::decoding},
        {"active UIN with a fraction", R"({"accounts":[)" + account + R"(],"activeUIN":100001.5})", Expect::decoding},
        {"date as a number", R"({"accounts":[{"uin":100001,"displayName":"A","lastUsedAt":0}]})", Expect::decoding,
         JsonDecodingError::Kind::typeMismatch},
        {"date with a fraction of a second", withDate("2026-08-09T00:00:00.5Z"), Expect::decoding},
        {"date with an offset", withDate("2026-08-09T02:00:00+02:00"), Expect::decoding},
        {"date without a zone", withDate("2026-08-09T00:00:00"), Expect::decoding},
        {"date only", withDate("2026-08-09"), Expect::decoding},
        {"impossible day", withDate("2026-02-30T00:00:00Z"), Expect::decoding},
        {"hour 24", withDate("2026-08-09T24:00:00Z"), Expect::decoding},
        {"lower-case separators", withDate("2026-08-09t00:00:00z"), Expect::decoding},
        {"year zero", withDate("0000-01-01T00:00:00Z"), Expect::decoding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, c.contents);
        // The arguments are valid on their own, so a failure can come only from the file. They
        // include calls that would succeed on a missing file, such as clearing the active account.
        const std::function<void()> operations[] = {
            [&] { registry.load(); },
            [&] { registry.remember(100001, QStringLiteral("A"), true); },
            [&] { registry.setActive(std::nullopt); },
            [&] { registry.remove(100001); },
        };
        for (const auto& operation : operations) {
            if (c.expected == Expect::malformedState) {
                try {
                    operation();
                    ADD_FAILURE() << "no error";
                } catch (const AccountRegistryError& error) {
                    EXPECT_EQ(error, AccountRegistryError::malformedState());
                }
            } else {
                try {
                    operation();
                    ADD_FAILURE() << "no error";
                } catch (const JsonDecodingError& error) {
                    // The kind matters as well as the type: a missing key, a null, a wrong type
                    // and a bad value are reported differently.
                    EXPECT_EQ(error.kind(), c.kind) << error.what();
                }
            }
            // Checked after every operation, not once per case, so that the operation that wrote
            // to the file is the one reported.
            EXPECT_EQ(fileContents(), c.contents);
        }
    }
}

TEST_F(AccountRegistryFileTest, ReadingToleratesOtherKeysNullActiveAndAnyLayout)
{
    // The keys are out of order, two are unknown and the text breaks in the middle of an object. A
    // null activeUIN reads like an absent one.
    writeAll(path, R"({"version":3,"activeUIN":null,"accounts":[{"lastUsedAt":"2026-08-09T00:00:01Z","extra":[1,2],
        "uin":100001,"displayName":"A"}]})");
    EXPECT_EQ(registry.load(), (AccountRegistryState{std::nullopt, {{100001, QStringLiteral("A"), at(1)}}}));
}

TEST_F(AccountRegistryFileTest, AnUnreadableFileIsAReadErrorAndStays)
{
    // Makes a folder where the file belongs. Reading it fails for every user, while withdrawn
    // permissions would not stop a test run as root.
    ASSERT_TRUE(QDir().mkpath(path));
    try {
        registry.remember(100001, QStringLiteral("A"), true);
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError& error) {
        // The failure must be reported as one of reading; taking the path for a missing file would
        // lead on to a save over it.
        EXPECT_EQ(error.errorCase(), FileSystemError::Case::readFile);
        EXPECT_EQ(error.path(), path);
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(AccountRegistryFileTest, AFolderThatCannotBeCreatedFailsTheSave)
{
    // A plain file takes the folder's name, so the folder cannot be made.
    writeAll(root.filePath(QStringLiteral("Data/ZAV2")), "a file where the folder belongs");
    try {
        registry.remember(100001, QStringLiteral("A"), true);
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError& error) {
        // The error names the folder step, so looking for the registry file beneath a plain file
        // must not raise a read error of its own.
        EXPECT_EQ(error.errorCase(), FileSystemError::Case::createFolder);
    }
}

TEST(AccountRegistryDefaultPath, LiesInTheProductFolderOfTheUsersDataFolder)
{
    QTemporaryDir root;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // Two levels that do not exist yet, so the check below can tell whether the data folder was
    // created.
    const QString dataFolder = root.filePath(QStringLiteral("missing/share"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder));

    // The path and the registry both have to be obtained while the variable points into the
    // temporary folder. It is restored before the checks.
    const QString path = AccountRegistryFile::defaultFilePath();
    AccountRegistry registry;
    const QString registryPath = registry.filePath();
    qputenv("XDG_DATA_HOME", previous);

    EXPECT_EQ(path, dataFolder + QStringLiteral("/ZAV2/accounts.json"));
    EXPECT_EQ(registryPath, path);
    // Working out the default path creates the data folder but not the product folder inside it,
    // which waits for the first save.
    EXPECT_TRUE(QFileInfo(dataFolder).isDir());
    EXPECT_FALSE(QFileInfo::exists(dataFolder + QStringLiteral("/ZAV2")));
}

TEST(AccountRegistryDefaultPath, AnUncreatableDataFolderFailsConstruction)
{
    QTemporaryDir root;
    // A file in the middle of the path makes it impossible to create a folder below it.
    const QString blocker = root.filePath(QStringLiteral("blocker"));
    writeAll(blocker, "x");
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/share")));
    // The constructor itself has to throw, before any operation is asked for.
    EXPECT_THROW(AccountRegistry registry, FileSystemError);
    qputenv("XDG_DATA_HOME", previous);
}

TEST(AccountRegistryActor, RunsOperationsOneAtATimeSoNoChangeIsLost)
{
    QTemporaryDir root;
    // Atomic because the clock may be read on another thread than the test's. It is declared
    // before the registry, which refers to it, so it is also destroyed after it.
    std::atomic<qint64> tick{0};
    AccountRegistry registry(root.filePath(QStringLiteral("accounts.json")), [&tick] { return at(++tick); });

    QList<QFuture<AccountRegistryState>> pending;
    // Starts twenty saves without waiting for any. Each reads the whole file and writes it back,
    // so two that overlapped would lose one account.
    for (quint64 uin = 100001; uin <= 100020; ++uin)
        pending.append(registry.remember(uin, QString::number(uin), uin == 100007));
    for (auto& future : pending)
        future.waitForFinished();

    const AccountRegistryState state = registry.load().result();
    ASSERT_EQ(state.accounts.size(), 20);
    // Each save takes the next second, so 100020 in front and 100001 at the end show that the
    // operations ran in the order they were asked for.
    EXPECT_EQ(state.accounts.first().uin, 100020u);
    EXPECT_EQ(state.accounts.last().uin, 100001u);
    EXPECT_EQ(state.activeUIN, 100007u);
    // The last save already returns all twenty accounts, so it saw the results of those before it.
    EXPECT_EQ(pending.last().result(), state);
}

TEST(AccountRegistryActor, PassesErrorsOnWithTheirType)
{
    QTemporaryDir root;
    AccountRegistry registry(root.filePath(QStringLiteral("accounts.json")));
    // Waiting on the future throws the stored exception again, and it must arrive as the
    // registry's own error, not as a general one.
    EXPECT_THROW(registry.remember(99999, QStringLiteral("x"), true).waitForFinished(), AccountRegistryError);
    // The UIN is in range, but nothing has been saved, so it names no account.
    EXPECT_THROW(registry.setActive(100001).waitForFinished(), AccountRegistryError);
    // Removing an account and clearing the active one both succeed with no file present, and give
    // the empty state.
    EXPECT_EQ(registry.remove(100001).result(), AccountRegistryState{});
    EXPECT_EQ(registry.setActive(std::nullopt).result(), AccountRegistryState{});
}

} // namespace
} // namespace zav
