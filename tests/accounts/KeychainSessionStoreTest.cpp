/*
 * Exercises token storage at three distances from the real keychain. The fixture tests drive
 * KeychainSessionStore against a running Secret Service and look past it, through
 * SecretServiceKeychain or plain D-Bus, to see what was really stored. The argument and failure
 * tests swap in InMemoryKeychain, which lets them check both the error and the exact sequence of
 * keychain calls. The last test starts a child process with no reachable session bus and searches
 * its home directory for the token. Store methods return futures, so each test has to wait for one
 * before it relies on the effect.
 */
#include "infrastructure/accounts/KeychainSessionStore.h"
#include "infrastructure/accounts/SecretServiceKeychain.h"
#include "platform/core/Uuid.h"
#include "tests/accounts/InMemoryKeychain.h"
#include "tests/support/TestKeychainService.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace zav {
namespace {

// Turns a thrown store error into a value that can be compared with EXPECT_EQ. The operation has
// to wait for its future itself, because an exception held in a QFuture is rethrown only when
// someone waits for it or asks for its result.
std::optional<SessionStoreError> errorOf(const std::function<void()>& operation)
{
    return test::thrownBy<SessionStoreError>(operation);
}

using SecretAttributes = QMap<QString, QString>;

// The attributes of every item in the Secret Service that names this service, read over
// D-Bus past the store and its keychain library: shows how many items there really are.
QList<SecretAttributes> secretServiceItemsNaming(const QString& service)
{
    // QtDBus cannot marshal this map type until it is registered, so this has to come before the
    // map is first used as an argument.
    qDBusRegisterMetaType<SecretAttributes>();
    // The empty map sets no search condition. The selection is made below on attribute values, so
    // it does not depend on the attribute names that the keychain library picks.
    const QDBusMessage search =
        test::callSecretService(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                          QStringLiteral("SearchItems"), {QVariant::fromValue(SecretAttributes{})});
    // The reply has to carry two lists of paths. Anything else is recorded as a test failure
    // before the empty list is returned, so a caller that expects no items cannot pass because the
    // search broke.
    if (search.type() != QDBusMessage::ReplyMessage || search.arguments().size() != 2) {
        ADD_FAILURE() << "SearchItems failed: " << search.errorMessage().toStdString();
        return {};
    }
    QList<SecretAttributes> found;
    for (const QVariant& paths : search.arguments()) { // unlocked items, then locked ones
        for (const QDBusObjectPath& item : qdbus_cast<QList<QDBusObjectPath>>(paths)) {
            const QDBusMessage property = test::callSecretService(
                item.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Attributes")});
            // Tests running beside this one remove their own items at any moment.
            if (property.type() != QDBusMessage::ReplyMessage || property.arguments().isEmpty())
                continue;
            // Get returns the property wrapped in a variant, so the QDBusVariant is opened first
            // and the map is taken from inside it.
            const auto attributes =
                qdbus_cast<SecretAttributes>(qdbus_cast<QDBusVariant>(property.arguments().first()).variant());
            // This compares whole values: an attribute that merely contains the service name as
            // part of a longer text does not count.
            if (attributes.values().contains(service))
                found.append(attributes);
        }
    }
    return found;
}

// Against the desktop Secret Service that scripts/with-keyring.sh provides. Every test
// uses a service name of its own, so tests running side by side never meet, and removes
// what it stored.
class SecretServiceStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // On a service name made for this test the only right answer is itemNotFound. Any other
        // status means the keychain cannot be used, and the fatal assertion then keeps the test
        // body from running.
        const KeychainBackend::ReadResult probe = secretService.read(service, QStringLiteral("100000"));
        ASSERT_EQ(probe.status, keychain_status::itemNotFound)
            << "No usable Secret Service (status " << probe.status << ": "
            << keychain_status::description(probe.status)
            << "). Run the tests through scripts/with-keyring.sh inside dbus-run-session.";
    }

    void TearDown() override
    {
        // Goes through every listed UIN under both service names and ignores the statuses, since a
        // single test stores only some of these items and may already have deleted them.
        for (quint64 uin : usedUINs) {
            secretService.remove(service, QString::number(uin));
            secretService.remove(otherService, QString::number(uin));
        }
    }

    // The raw data of an item, read past the store.
    KeychainBackend::ReadResult rawItem(quint64 uin, const QString& serviceName)
    {
        return secretService.read(serviceName, QString::number(uin));
    }

    // A failed read is rethrown by result(), so std::nullopt from here means that there is no
    // item, not that the keychain could not be asked.
    std::optional<QString> tokenOf(KeychainSessionStore& of, quint64 uin) { return of.token(uin).result(); }

    // TearDown cleans up only these UINs. A test that stores under another one has to add it here,
    // or its item stays in the keychain.
    const QList<quint64> usedUINs{100001, 100002, 100003, 42};
    // GoogleTest builds a new fixture object for each test, so each test gets fresh names.
    const QString service = QStringLiteral("net.zav2.test.") + makeLowercaseUuid();
    const QString otherService = QStringLiteral("net.zav2.test.") + makeLowercaseUuid();
    SecretServiceKeychain secretService;
    // Has to stay below the service name, because members are initialised in declaration order and
    // the store is built from that name.
    KeychainSessionStore store{service};
};

TEST_F(SecretServiceStoreTest, SavedTokenIsReadBackAndASecondSaveReplacesIt)
{
    store.save(QStringLiteral("first-token"), 100001).waitForFinished();
    EXPECT_EQ(tokenOf(store, 100001), QStringLiteral("first-token"));

    store.save(QStringLiteral("second-token"), 100001).waitForFinished();
    EXPECT_EQ(tokenOf(store, 100001), QStringLiteral("second-token"));
    // The raw read shows that the item holds just the bytes of the token, with nothing wrapped
    // around them.
    EXPECT_EQ(rawItem(100001, service).data, QByteArray("second-token"));

    // One item only: after one delete nothing of the account is left.
    store.delete_(100001).waitForFinished();
    EXPECT_EQ(tokenOf(store, 100001), std::nullopt);
    EXPECT_EQ(rawItem(100001, service).status, keychain_status::itemNotFound);
}

TEST_F(SecretServiceStoreTest, EachUINHasOneItemNamingTheServiceAndTheUINInDecimal)
{
    store.save(QStringLiteral("first-token"), 100001).waitForFinished();
    store.save(QStringLiteral("second-token"), 100001).waitForFinished();
    store.save(QStringLiteral("token"), 42).waitForFinished();

    const QList<SecretAttributes> items = secretServiceItemsNaming(service);
    // Three saves for two UINs must leave two items. A count of three would mean that the second
    // save for 100001 added an item beside the first one instead of replacing it.
    ASSERT_EQ(items.size(), 2);
    QStringList accounts;
    for (const SecretAttributes& attributes : items) {
        for (const QString& uin : {QStringLiteral("100001"), QStringLiteral("42")}) {
            if (attributes.values().contains(uin))
                accounts.append(uin);
        }
    }
    // The search promises no order, so the accounts are sorted before the comparison. They sort as
    // text, which puts "100001" before "42" because '1' comes before '4'.
    accounts.sort();
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("100001"), QStringLiteral("42")}));

    store.delete_(100001).waitForFinished();
    store.delete_(42).waitForFinished();
    EXPECT_TRUE(secretServiceItemsNaming(service).isEmpty());
}

TEST_F(SecretServiceStoreTest, ItemIsKeyedByServiceAndDecimalUINAndHoldsUtf8)
{
    // Mixes characters of one, two, three and four bytes in UTF-8. The last one is a surrogate
    // pair in the QString, so 8 UTF-16 units become 13 bytes, and a conversion that handled only
    // the basic plane would not survive the round trip.
    const QString token = QStringLiteral("t\u00f6k\u20acn-\U0001D11E");
    store.save(token, 100002).waitForFinished();

    const KeychainBackend::ReadResult raw = rawItem(100002, service);
    ASSERT_EQ(raw.status, keychain_status::success);
    EXPECT_EQ(raw.data, token.toUtf8());
    EXPECT_EQ(tokenOf(store, 100002), token);
    EXPECT_EQ(tokenOf(store, 100001), std::nullopt);
}

// Shows the accepted side of the limit: a UIN as short as 42 can be saved, read and deleted. The
// refusal of zero is covered by the argument tests below.
TEST_F(SecretServiceStoreTest, OnlyUINZeroIsRefused)
{
    store.save(QStringLiteral("token"), 42).waitForFinished();
    EXPECT_EQ(tokenOf(store, 42), QStringLiteral("token"));
    store.delete_(42).waitForFinished();
    EXPECT_EQ(tokenOf(store, 42), std::nullopt);
}

TEST_F(SecretServiceStoreTest, ItemsOfAnotherServiceAreNeitherReadNorChanged)
{
    KeychainSessionStore other(otherService);
    other.save(QStringLiteral("other-token"), 100001).waitForFinished();

    EXPECT_EQ(tokenOf(store, 100001), std::nullopt);
    // Passes the very token that the other service holds for the same UIN. If the lookup ignored
    // the service name, the values would match and the other item would be deleted.
    store.deleteIfMatches(100001, QStringLiteral("other-token")).waitForFinished();
    store.delete_(100001).waitForFinished();
    store.save(QStringLiteral("own-token"), 100001).waitForFinished();

    EXPECT_EQ(tokenOf(other, 100001), QStringLiteral("other-token"));
    EXPECT_EQ(tokenOf(store, 100001), QStringLiteral("own-token"));
}

TEST_F(SecretServiceStoreTest, DeletingAMissingItemSucceeds)
{
    EXPECT_NO_THROW(store.delete_(100003).waitForFinished());
    // With no item there is nothing to compare the token with, and that too has to end without an
    // error.
    EXPECT_NO_THROW(store.deleteIfMatches(100003, QStringLiteral("anything")).waitForFinished());
    EXPECT_EQ(tokenOf(store, 100003), std::nullopt);
}

TEST_F(SecretServiceStoreTest, DeleteIfMatchesRemovesOnlyTheSameToken)
{
    struct Case {
        const char* name;
        QString given;
        bool removed;
    };
    // Only an exact match may delete. The other texts probe looser comparisons: by prefix, without
    // regard to case, or with empty text taken as matching anything. None of them is an error; the
    // item just stays.
    const Case cases[] = {
        {"same token", QStringLiteral("session-token"), true},
        {"another token", QStringLiteral("newer-token"), false},
        {"a prefix of it", QStringLiteral("session"), false},
        {"different letter case", QStringLiteral("SESSION-TOKEN"), false},
        {"empty text", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved again in each round, because the first case deletes the item.
        store.save(QStringLiteral("session-token"), 100001).waitForFinished();
        store.deleteIfMatches(100001, c.given).waitForFinished();
        EXPECT_EQ(tokenOf(store, 100001),
                  c.removed ? std::nullopt : std::optional<QString>(QStringLiteral("session-token")));
    }
}

TEST_F(SecretServiceStoreTest, UnusableStoredValueIsMalformedAndStaysUntilReplaced)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    // Each value breaks decoding in its own way. The explicit length of 4 is needed because the
    // literal contains a zero byte, at which the constructor would otherwise stop. The bytes e2 82
    // begin a three-byte sequence whose last byte is missing, and ed a0 80 would decode to the
    // surrogate U+D800, which UTF-8 does not allow.
    const Case cases[] = {
        {"empty data", QByteArray()},
        {"not UTF-8", QByteArray("\xff\xfe\x00\x41", 4)},
        {"truncated UTF-8 sequence", QByteArray("abc\xe2\x82")},
        {"encoded surrogate", QByteArray("\xed\xa0\x80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight to the keychain, because the store refuses an empty token and encodes
        // text itself, so it could not produce these values.
        ASSERT_EQ(secretService.add(service, QStringLiteral("100001"), c.data), keychain_status::success);

        EXPECT_EQ(errorOf([&] { store.token(100001).waitForFinished(); }), SessionStoreError::malformedValue());
        // A value that cannot be decoded cannot be compared either, so the conditional delete has
        // to report it and leave the bytes untouched, as the raw read below confirms.
        EXPECT_EQ(errorOf([&] { store.deleteIfMatches(100001, QStringLiteral("x")).waitForFinished(); }),
                  SessionStoreError::malformedValue());
        const KeychainBackend::ReadResult raw = rawItem(100001, service);
        EXPECT_EQ(raw.status, keychain_status::success);
        EXPECT_EQ(raw.data, c.data);

        store.save(QStringLiteral("fresh-token"), 100001).waitForFinished();
        EXPECT_EQ(tokenOf(store, 100001), QStringLiteral("fresh-token"));
        // Removes the item so that the next case adds its data to an empty place.
        store.delete_(100001).waitForFinished();
    }
}

TEST_F(SecretServiceStoreTest, ConcurrentCallsRunOneAtATime)
{
    // Queued without waiting: the executor keeps their order, so the last save wins and
    // the read queued after it sees it.
    QList<QFuture<void>> saves;
    for (int index = 0; index < 5; ++index)
        saves.append(store.save(QStringLiteral("token-%1").arg(index), 100001));
    QFuture<std::optional<QString>> read = store.token(100001);
    // Waiting also rethrows the error of a failed save, which would otherwise stay unnoticed in
    // its future.
    for (QFuture<void>& save : saves)
        save.waitForFinished();
    EXPECT_EQ(read.result(), QStringLiteral("token-4"));
}

// Argument checks come before any keychain call, so they are shown on a keychain that
// records its calls.
TEST(SessionStoreArguments, AreRefusedBeforeTheKeychainIsCalled)
{
    struct Case {
        const char* name;
        std::function<void(KeychainSessionStore&)> operation;
        SessionStoreError expected;
    };
    // The first case breaks both rules at once and so fixes their order: the token is checked
    // before the UIN. The remaining cases break one rule each.
    const Case cases[] = {
        {"save: empty token and UIN 0", [](auto& s) { s.save(QString(), 0).waitForFinished(); },
         SessionStoreError::invalidToken()},
        {"save: empty token", [](auto& s) { s.save(QString(), 100001).waitForFinished(); },
         SessionStoreError::invalidToken()},
        {"save: UIN 0", [](auto& s) { s.save(QStringLiteral("t"), 0).waitForFinished(); },
         SessionStoreError::invalidUIN()},
        {"token: UIN 0", [](auto& s) { s.token(0).waitForFinished(); }, SessionStoreError::invalidUIN()},
        {"delete: UIN 0", [](auto& s) { s.delete_(0).waitForFinished(); }, SessionStoreError::invalidUIN()},
        {"deleteIfMatches: UIN 0", [](auto& s) { s.deleteIfMatches(0, QStringLiteral("t")).waitForFinished(); },
         SessionStoreError::invalidUIN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new keychain for each case keeps calls of an earlier case out of the list checked
        // below.
        auto keychain = std::make_shared<test::InMemoryKeychain>();
        KeychainSessionStore store(QStringLiteral("svc"), keychain);
        EXPECT_EQ(errorOf([&] { c.operation(store); }), c.expected);
        EXPECT_TRUE(keychain->calls.isEmpty()) << keychain->calls.join(u',').toStdString();
    }
}

TEST(SessionStoreKeychainFailures, CarryTheStatusUnchanged)
{
    using test::InMemoryKeychain;
    // These cases use SessionTokenKeychain directly. Its calls do their work before they return,
    // so the errors arrive without a future in between.
    struct Case {
        const char* name;
        std::function<void(InMemoryKeychain&)> arrange;
        std::function<void(SessionTokenKeychain&)> operation;
        SessionStoreError expected;
        QStringList expectedCalls;
    };
    const auto save = [](SessionTokenKeychain& k) { k.save(QStringLiteral("tok"), 100001); };
    const auto read = [](SessionTokenKeychain& k) { k.token(100001); };
    const auto remove = [](SessionTokenKeychain& k) { k.delete_(100001); };
    const auto removeIfSame = [](SessionTokenKeychain& k) { k.deleteIfMatches(100001, QStringLiteral("tok")); };
    // A save starts with an update and goes on to an add only when the update reports
    // itemNotFound. In the second case no update status is set, so the empty map itself gives that
    // answer and the forced status is met by the add. In the first and third cases the update
    // fails in another way, and the expected list ends there.
    const Case cases[] = {
        {"update fails: no add is tried", [](auto& k) { k.updateStatus = keychain_status::accessDenied; }, save,
         SessionStoreError::keychain(keychain_status::accessDenied), {"update svc/100001"}},
        {"add fails after a missing item", [](auto& k) { k.addStatus = keychain_status::otherError; }, save,
         SessionStoreError::keychain(keychain_status::otherError), {"update svc/100001", "add svc/100001"}},
        {"unknown status is passed on", [](auto& k) { k.updateStatus = -25308; }, save,
         SessionStoreError::keychain(-25308), {"update svc/100001"}},
        {"read fails", [](auto& k) { k.readStatus = keychain_status::noBackendAvailable; }, read,
         SessionStoreError::keychain(keychain_status::noBackendAvailable), {"read svc/100001"}},
        {"delete fails", [](auto& k) { k.removeStatus = keychain_status::couldNotDelete; }, remove,
         SessionStoreError::keychain(keychain_status::couldNotDelete), {"remove svc/100001"}},
        {"deleteIfMatches: the read's failure, nothing deleted",
         [](auto& k) { k.readStatus = keychain_status::accessDeniedByUser; }, removeIfSame,
         SessionStoreError::keychain(keychain_status::accessDeniedByUser), {"read svc/100001"}},
        {"deleteIfMatches: the delete's failure",
         [](auto& k) {
             // The item has to exist with the same token. Otherwise deleteIfMatches would finish
             // after the read and never reach the remove that is meant to fail.
             k.items.insert({QStringLiteral("svc"), QStringLiteral("100001")}, "tok");
             k.removeStatus = keychain_status::otherError;
         },
         removeIfSame, SessionStoreError::keychain(keychain_status::otherError),
         {"read svc/100001", "remove svc/100001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto keychain = std::make_shared<InMemoryKeychain>();
        c.arrange(*keychain);
        SessionTokenKeychain tokens(QStringLiteral("svc"), keychain);
        const std::optional<SessionStoreError> error = errorOf([&] { c.operation(tokens); });
        EXPECT_EQ(error, c.expected);
        // Comparing the whole list also catches extra calls, such as a retry or a delete after a
        // failed read.
        EXPECT_EQ(keychain->calls, c.expectedCalls);
    }
}

TEST(SessionStoreKeychainFailures, MissingItemOnDeleteIsSuccessAndSaveAddsAfterUpdateMisses)
{
    auto keychain = std::make_shared<test::InMemoryKeychain>();
    // Forces the answer for a missing item, which the delete has to treat as success while passing
    // other statuses on as errors.
    keychain->removeStatus = keychain_status::itemNotFound;
    SessionTokenKeychain tokens(QStringLiteral("svc"), keychain);
    EXPECT_NO_THROW(tokens.delete_(100001));

    // The map is empty, so this update misses and an add follows. The next save finds the item and
    // its update replaces "tok" with "tok2", which is why the expected list has two updates but
    // one add.
    tokens.save(QStringLiteral("tok"), 100001);
    tokens.save(QStringLiteral("tok2"), 100001);
    EXPECT_EQ(keychain->calls, (QStringList{"remove svc/100001", "update svc/100001", "add svc/100001",
                                            "update svc/100001"}));
    EXPECT_EQ(keychain->items.value({QStringLiteral("svc"), QStringLiteral("100001")}), QByteArray("tok2"));
}

TEST(SessionStoreErrorText, NamesTheStatusAndComparesByValue)
{
    // The text carries both the number and its description, so a change to the wording for status
    // 5 has to be matched here.
    EXPECT_STREQ(SessionStoreError::keychain(5).what(),
                 "keychain call failed with status 5 (no Secret Service available)");
    EXPECT_EQ(SessionStoreError::keychain(5), SessionStoreError::keychain(5));
    EXPECT_NE(SessionStoreError::keychain(5), SessionStoreError::keychain(7));
    EXPECT_NE(SessionStoreError::invalidUIN(), SessionStoreError::invalidToken());
    EXPECT_EQ(SessionStoreError::keychain(7).errorCase(), SessionStoreError::Case::keychain);
    EXPECT_EQ(SessionStoreError::keychain(7).status(), 7);
}

// Without any Secret Service, saving must fail and leave the token nowhere: no plain-text
// fallback file. Shown in a child process whose session bus cannot be reached.
TEST(SessionStoreWithoutSecretService, SaveFailsAndStoresTheTokenNowhere)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points to a socket path inside the new, empty directory, so connecting fails. Merely
    // unsetting the variable could let the D-Bus library look for a bus on its own.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    // D-Bus can also find a session bus through the X display, so the child gets no display
    // either.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The XDG directories take precedence over HOME. If they stayed set, a fallback file could
    // land in the real user directories, where the search below would not see it.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home.path());

    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(ZAV_KEYCHAIN_PROBE), {QStringLiteral("plain-text-canary-token")});
    // Also false if the probe could not be started, so the checks below always concern a process
    // that has ended.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    // The probe returns 2 for a wrong argument count and 3 for a store error of another kind. It
    // returns 0 both after a save and after a keychain failure, so the start of its output has to
    // tell those two apart.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(output.startsWith("keychain ")) << output.toStdString();
    // The probe prints the error text, so this shows that the message does not give the token
    // away.
    EXPECT_FALSE(output.contains("plain-text-canary-token"));

    // Hidden has to be included, because data and configuration under a home directory usually sit
    // in folders whose names start with a dot.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened fails the test instead of being passed over unchecked.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains("plain-text-canary-token")) << file.fileName().toStdString();
    }
}

} // namespace
} // namespace zav
