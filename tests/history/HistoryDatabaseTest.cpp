/*
 * These tests open a history store on a database file and then look at the result from outside,
 * through a second raw SQLite connection, file modes and directory listings. Old files are built
 * in a chain, where the version 2 builder starts from the version 1 file and the version 3 builder
 * from the version 2 file, so opening the store on one exercises just the migrations still due.
 * The expected schema is held as exact text and compared with what SQLite keeps in sqlite_master.
 * Other tests check where the file may lie and who may read it, how rows come back or fail to
 * decode, and what a closed store answers.
 */
#include "domain/MessageJson.h"
#include "infrastructure/history/HistoryStore.h"
#include "platform/core/FileSystemError.h"
#include "platform/json/JsonDecodingError.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/FileMode.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace zav::test {
namespace {

// The schema texts that earlier versions of the program wrote, kept here on their own
// so the tests build old files exactly as those versions did.
const char* const versionOneSchema =
    "CREATE TABLE IF NOT EXISTS delivery_receipts(server_id TEXT PRIMARY KEY NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS schema_migrations (\n"
    "    version INTEGER PRIMARY KEY,\n"
    "    applied_at_ms INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS messages (\n"
    "    local_id TEXT PRIMARY KEY NOT NULL,\n"
    "    server_id TEXT UNIQUE,\n"
    "    peer_uin INTEGER NOT NULL,\n"
    "    outgoing INTEGER NOT NULL CHECK (outgoing IN (0, 1)),\n"
    "    body TEXT NOT NULL,\n"
    "    timestamp_ms INTEGER NOT NULL,\n"
    "    delivery TEXT NOT NULL,\n"
    "    CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 16384)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS messages_peer_time ON messages(peer_uin, timestamp_ms);\n"
    "CREATE INDEX IF NOT EXISTS messages_delivery ON messages(delivery, outgoing);\n"
    "INSERT OR IGNORE INTO schema_migrations(version, applied_at_ms) VALUES (1, 1111000);";

// SQLite cannot change a CHECK constraint in place, so the table is rebuilt: create under a
// temporary name, copy, drop the old one, rename. Dropping the old table drops its indexes too,
// hence the two CREATE INDEX statements after the rename. Old rows get '[]' as their contacts, and
// an empty body becomes legal when contacts are present. The made-up time 2222000 lets a test tell
// this record from one written by the store.
const char* const versionTwoMigration =
    "BEGIN IMMEDIATE;\n"
    "CREATE TABLE messages_i0 (\n"
    "    local_id TEXT PRIMARY KEY NOT NULL,\n"
    "    server_id TEXT UNIQUE,\n"
    "    peer_uin INTEGER NOT NULL,\n"
    "    outgoing INTEGER NOT NULL CHECK (outgoing IN (0, 1)),\n"
    "    body TEXT NOT NULL,\n"
    "    timestamp_ms INTEGER NOT NULL,\n"
    "    delivery TEXT NOT NULL,\n"
    "    shared_contacts TEXT NOT NULL DEFAULT '[]',\n"
    "    CHECK (length(CAST(body AS BLOB)) <= 16384),\n"
    "    CHECK (length(body) > 0 OR shared_contacts <> '[]')\n"
    ");\n"
    "INSERT INTO messages_i0 SELECT local_id, server_id, peer_uin, outgoing, body, timestamp_ms, "
    "delivery, '[]' FROM messages;\n"
    "DROP TABLE messages;\n"
    "ALTER TABLE messages_i0 RENAME TO messages;\n"
    "CREATE INDEX messages_peer_time ON messages(peer_uin, timestamp_ms);\n"
    "CREATE INDEX messages_delivery ON messages(delivery, outgoing);\n"
    "INSERT INTO schema_migrations(version, applied_at_ms) VALUES (2, 2222000);\n"
    "COMMIT;";

// The same rebuild under another temporary name, adding a nullable attachment that also excuses an
// empty body. The copy names the eight existing columns and supplies NULL for the ninth. The
// conversation index still ends at timestamp_ms here, which is what the version 3 test needs in
// order to see it replaced.
const char* const versionThreeMigration =
    "BEGIN IMMEDIATE;\n"
    "CREATE TABLE messages_i1 (\n"
    "    local_id TEXT PRIMARY KEY NOT NULL,\n"
    "    server_id TEXT UNIQUE,\n"
    "    peer_uin INTEGER NOT NULL,\n"
    "    outgoing INTEGER NOT NULL CHECK (outgoing IN (0, 1)),\n"
    "    body TEXT NOT NULL,\n"
    "    timestamp_ms INTEGER NOT NULL,\n"
    "    delivery TEXT NOT NULL,\n"
    "    shared_contacts TEXT NOT NULL DEFAULT '[]',\n"
    "    attachment TEXT,\n"
    "    CHECK (length(CAST(body AS BLOB)) <= 16384),\n"
    "    CHECK (length(body) > 0 OR shared_contacts <> '[]' OR attachment IS NOT NULL)\n"
    ");\n"
    "INSERT INTO messages_i1 SELECT local_id, server_id, peer_uin, outgoing, body, timestamp_ms, "
    "delivery, shared_contacts, NULL FROM messages;\n"
    "DROP TABLE messages;\n"
    "ALTER TABLE messages_i1 RENAME TO messages;\n"
    "CREATE INDEX messages_peer_time ON messages(peer_uin, timestamp_ms);\n"
    "CREATE INDEX messages_delivery ON messages(delivery, outgoing);\n"
    "INSERT INTO schema_migrations(version, applied_at_ms) VALUES (3, 3333000);\n"
    "COMMIT;";

// The text SQLite keeps for the version 1 table differs from the statement that made it: IF NOT
// EXISTS and the closing semicolon are gone. Everything from the table name on is kept literally,
// so spacing and line breaks here must match versionOneSchema.
const char* const versionOneTable =
    "CREATE TABLE messages (\n"
    "    local_id TEXT PRIMARY KEY NOT NULL,\n"
    "    server_id TEXT UNIQUE,\n"
    "    peer_uin INTEGER NOT NULL,\n"
    "    outgoing INTEGER NOT NULL CHECK (outgoing IN (0, 1)),\n"
    "    body TEXT NOT NULL,\n"
    "    timestamp_ms INTEGER NOT NULL,\n"
    "    delivery TEXT NOT NULL,\n"
    "    CHECK (length(CAST(body AS BLOB)) BETWEEN 1 AND 16384)\n"
    ")";

// What SQLite keeps as the table's text once both migrations ran (the rename quotes the
// name).
const char* const currentTable =
    "CREATE TABLE \"messages\" (\n"
    "    local_id TEXT PRIMARY KEY NOT NULL,\n"
    "    server_id TEXT UNIQUE,\n"
    "    peer_uin INTEGER NOT NULL,\n"
    "    outgoing INTEGER NOT NULL CHECK (outgoing IN (0, 1)),\n"
    "    body TEXT NOT NULL,\n"
    "    timestamp_ms INTEGER NOT NULL,\n"
    "    delivery TEXT NOT NULL,\n"
    "    shared_contacts TEXT NOT NULL DEFAULT '[]',\n"
    "    attachment TEXT,\n"
    "    CHECK (length(CAST(body AS BLOB)) <= 16384),\n"
    "    CHECK (length(body) > 0 OR shared_contacts <> '[]' OR attachment IS NOT NULL)\n"
    ")";

// Returns the stored CREATE statement word for word, so comparing it checks columns, constraints
// and layout at once, and a change of spacing alone in a migration makes the comparison fail.
QString tableText(RawDatabase& raw)
{
    return raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'messages'"));
}

QStringList versions(RawDatabase& raw)
{
    return raw.rows(QStringLiteral("SELECT version FROM schema_migrations ORDER BY version"));
}

QStringList indexes(RawDatabase& raw)
{
    // SQLite makes its own indexes for PRIMARY KEY and UNIQUE columns and stores NULL as their
    // sql. The IS NOT NULL condition drops those, leaving the indexes made by a CREATE INDEX
    // statement, in name order.
    return raw.rows(QStringLiteral(
        "SELECT name || ':' || sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
}

// Leaves three things a migration must carry over: a queued outgoing message with no server id, a
// received message whose local id equals its server id, and a delivery receipt for a server id
// that no message has.
void buildVersionOneFile(const QString& path)
{
    RawDatabase raw(path);
    raw.exec(QString::fromUtf8(versionOneSchema));
    // The inserts name no columns, so they give exactly the seven values of the version 1 table
    // and have to run before any later migration adds a column.
    raw.exec(QStringLiteral(
        "INSERT INTO messages VALUES ('local-1', NULL, 200001, 1, 'queued hello', 1000, 'queued');"
        "INSERT INTO messages VALUES ('server-2', 'server-2', 200002, 0, 'hi there', 2000, 'recipient_delivered');"
        "INSERT INTO delivery_receipts VALUES ('server-9');"));
}

// Builds on the version 1 file, so its two messages have already been through the rebuild when the
// third is added. That third row has an empty body, which the version 2 check accepts only because
// its contacts are not '[]'.
void buildVersionTwoFile(const QString& path)
{
    buildVersionOneFile(path);
    RawDatabase raw(path);
    raw.exec(QString::fromUtf8(versionTwoMigration));
    // Eight values fit the table only after versionTwoMigration has run; on the version 1 table,
    // with its seven columns, this insert would fail.
    raw.exec(QStringLiteral(
        "INSERT INTO messages VALUES ('local-3', 's-3', 200001, 1, '', 3000, 'server_accepted', "
        "'[{\"uin\":200003,\"displayName\":\"Carol\"}]');"));
}

// Adds no rows of its own, so the file holds the three messages of the earlier builders, each with
// a NULL attachment.
void buildVersionThreeFile(const QString& path)
{
    buildVersionTwoFile(path);
    RawDatabase raw(path);
    raw.exec(QString::fromUtf8(versionThreeMigration));
}

// Listed by name, the order in which indexes() returns them. The second entry ends in local_id,
// unlike the index text in the old schemas above.
const QStringList currentIndexes = {
    "messages_delivery:CREATE INDEX messages_delivery ON messages(delivery, outgoing)",
    "messages_peer_time:CREATE INDEX messages_peer_time ON messages(peer_uin, timestamp_ms, local_id)"};

// Kept as strings because the raw connection returns rows as text. A new migration must be added
// here and also in the tests that spell out versions with their times, such as "5|35" and "5|0".
const QStringList allVersions = {"1", "2", "3", "4", "5"};

// Reports the nine permission bits. stat follows symbolic links, so for a link the answer is the
// mode of its target.
mode_t permissionsOf(const QString& path)
{
    struct stat status {};
    // The mask below can yield at most 0777, so 07777 cannot be mistaken for a real mode: a
    // missing file fails a comparison with 0600 or 0700 instead of passing by accident.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 07777;
    return status.st_mode & 0777;
}

// Reads the finished schema back through a second connection while the store is still open. The
// table text is the one with the quoted name, so a new file has to end up with the very same text
// as a migrated one.
TEST(HistoryDatabase, NewFileIsCreatedAtTheCurrentSchema)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());

    RawDatabase raw(folder.databasePath());
    EXPECT_EQ(versions(raw), allVersions);
    EXPECT_EQ(tableText(raw), QString::fromUtf8(currentTable));
    EXPECT_EQ(indexes(raw), currentIndexes);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'delivery_receipts'")),
              QStringLiteral("CREATE TABLE delivery_receipts(server_id TEXT PRIMARY KEY NOT NULL)"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'unannounced_messages'")),
              QStringLiteral("CREATE TABLE unannounced_messages(local_id TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID"));
    // WAL mode is recorded in the database file itself, so this separate connection sees what the
    // store chose and not a setting of its own.
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    // Applied at the database clock's whole seconds.
    for (const QString& row : raw.rows(QStringLiteral("SELECT applied_at_ms FROM schema_migrations"))) {
        const qint64 applied = row.toLongLong();
        EXPECT_EQ(applied % 1000, 0);
        // The stored value is in milliseconds, so it is divided by 1000 before being compared with
        // the clock; 60 seconds of tolerance leaves room for a slow run.
        EXPECT_NEAR(static_cast<double>(applied) / 1000.0, Date::now().secondsSince1970(), 60.0);
    }
}

TEST(HistoryDatabase, ReopeningRunsNoMigration)
{
    HistoryFolder folder;
    {
        HistoryStore store(ownerUIN, folder.databasePath());
        store.persistOutgoing(outgoing("a", alice, "kept", 10));
    }
    {
        RawDatabase raw(folder.databasePath());
        // Replaces the real times with recognisable ones, 7 for version 1 up to 35 for version 5.
        // A migration recorded again on the second opening would write the current time and break
        // the expected list.
        raw.exec(QStringLiteral("UPDATE schema_migrations SET applied_at_ms = version * 7"));
    }
    HistoryStore store(ownerUIN, folder.databasePath());
    RawDatabase raw(folder.databasePath());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT version, applied_at_ms FROM schema_migrations ORDER BY version")),
              (QStringList{"1|7", "2|14", "3|21", "4|28", "5|35"}));
    EXPECT_EQ(store.messages(alice, 10), (QList<ChatMessage>{outgoing("a", alice, "kept", 10)}));
}

// Covers the longest path, from version 1 through all later migrations, and checks the result both
// in the raw rows and through the store's own queries.
TEST(HistoryDatabase, VersionOneFileIsMigratedKeepingItsRows)
{
    HistoryFolder folder;
    buildVersionOneFile(folder.databasePath());
    {
        RawDatabase before(folder.databasePath());
        // Guards the premise of the test: if the builder did not produce the real version 1 table,
        // a successful opening would say nothing about migrating one.
        ASSERT_EQ(tableText(before), QString::fromUtf8(versionOneTable)) << "the file is built as version 1 made it";
    }

    HistoryStore store(ownerUIN, folder.databasePath());

    RawDatabase raw(folder.databasePath());
    // The comparison in the SELECT yields 1 or 0, so the test need not know when the new
    // migrations ran. Version 1 keeps its old time and shows 1, while the four added versions show
    // 0.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT version, applied_at_ms = 1111000 FROM schema_migrations ORDER BY version")),
              (QStringList{"1|1", "2|0", "3|0", "4|0", "5|0"}));
    EXPECT_EQ(tableText(raw), QString::fromUtf8(currentTable));
    // SELECT * also fixes the column order. The two added columns stand at the end, filled with
    // '[]' and NULL for rows that had neither.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM messages ORDER BY local_id")),
              (QStringList{"local-1|<null>|200001|1|queued hello|1000|queued|[]|<null>",
                           "server-2|server-2|200002|0|hi there|2000|recipient_delivered|[]|<null>"}));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT server_id FROM delivery_receipts")), QStringList{"server-9"});
    EXPECT_EQ(store.queuedOutgoingMessages(10), (QList<ChatMessage>{outgoing("local-1", alice, "queued hello", 1000)}));
    EXPECT_EQ(store.message("server-2"), incoming("server-2", bob, "hi there", 2000));
    // A message the earlier version stored had been shown: delivered again, it only merges.
    const MergedMessage again = store.mergeIncomingReadingBack(incoming("server-2", bob, "hi there", 2000));
    EXPECT_FALSE(again.inserted);
    EXPECT_FALSE(again.unannounced);
}

// The file already holds versions 1 and 2 with invented times. Finding 1111000 and 2222000
// unchanged shows that their records were left alone while the later versions were added.
TEST(HistoryDatabase, VersionTwoFileGetsOnlyTheLaterMigrations)
{
    HistoryFolder folder;
    buildVersionTwoFile(folder.databasePath());

    HistoryStore store(ownerUIN, folder.databasePath());

    RawDatabase raw(folder.databasePath());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT version, applied_at_ms FROM schema_migrations WHERE version < 3 ORDER BY version")),
              (QStringList{"1|1111000", "2|2222000"}));
    EXPECT_EQ(versions(raw), allVersions);
    EXPECT_EQ(tableText(raw), QString::fromUtf8(currentTable));
    ChatMessage withCard = outgoing("local-3", alice, "", 3000, DeliveryState::serverAccepted);
    withCard.serverID = "s-3";
    withCard.sharedContacts = {{carol, "Carol"}};
    EXPECT_EQ(store.message("s-3"), withCard);
    // Three rows are expected, two from the version 1 builder and one from the version 2 builder,
    // and none may have gained an attachment by being copied.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM messages WHERE attachment IS NULL")), QStringLiteral("3"));
}

// The conversation index gains the id after the time: the newest messages are then read
// straight off the index, with no sort per run of equal times.
TEST(HistoryDatabase, VersionThreeFileGainsTheConversationOrderIndexKeepingItsRows)
{
    HistoryFolder folder;
    buildVersionThreeFile(folder.databasePath());
    QStringList before;
    {
        RawDatabase raw(folder.databasePath());
        // Equal times written out of id order, so only the id can order them.
        raw.exec(QStringLiteral(
            "INSERT INTO messages VALUES ('m-c', NULL, 200001, 1, 'c', 5000, 'queued', '[]', NULL);"
            "INSERT INTO messages VALUES ('m-a', NULL, 200001, 1, 'a', 5000, 'queued', '[]', NULL);"
            "INSERT INTO messages VALUES ('m-d', NULL, 200001, 1, 'd', 4000, 'queued', '[]', NULL);"
            "INSERT INTO messages VALUES ('m-b', NULL, 200001, 1, 'b', 5000, 'queued', '[]', NULL);"));
        // Taken after the extra rows are in and before the store opens the file, so it is the
        // state the migration has to preserve.
        before = raw.snapshot();
    }

    HistoryStore store(ownerUIN, folder.databasePath());

    RawDatabase raw(folder.databasePath());
    EXPECT_EQ(raw.snapshot(), before);
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT version, applied_at_ms FROM schema_migrations WHERE version < 4 ORDER BY version")),
              (QStringList{"1|1111000", "2|2222000", "3|3333000"}));
    EXPECT_EQ(versions(raw), allVersions);
    EXPECT_EQ(indexes(raw), currentIndexes);
    EXPECT_EQ(tableText(raw), QString::fromUtf8(currentTable));

    ChatMessage withCard = outgoing("local-3", alice, "", 3000, DeliveryState::serverAccepted);
    withCard.serverID = "s-3";
    withCard.sharedContacts = {{carol, "Carol"}};
    // Oldest first: times 1000, 3000 and 4000, then the three messages at 5000 ordered by id as
    // m-a, m-b, m-c, although they were inserted as c, a, b.
    const QList<ChatMessage> conversation = {outgoing("local-1", alice, "queued hello", 1000), withCard,
                                             outgoing("m-d", alice, "d", 4000), outgoing("m-a", alice, "a", 5000),
                                             outgoing("m-b", alice, "b", 5000), outgoing("m-c", alice, "c", 5000)};
    EXPECT_EQ(store.recentMessages(alice, 10), conversation);
    // The limit picks the newest messages but the answer still runs oldest first. With six
    // messages and a limit of 2, that is mid(4), which holds m-b and then m-c.
    EXPECT_EQ(store.recentMessages(alice, 2), conversation.mid(4));
    EXPECT_EQ(store.messages(alice, 10), conversation);
    EXPECT_EQ(store.recentMessages(bob, 10), (QList<ChatMessage>{incoming("server-2", bob, "hi there", 2000)}));

    // Asks SQLite how it would run a newest-first query. With peer_uin fixed, the index is ordered
    // by time and then id, so reading it backwards gives the wanted order directly.
    const QString plan = raw.rows(QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT local_id FROM messages WHERE peer_uin = 200001 "
        "ORDER BY timestamp_ms DESC, local_id DESC LIMIT 2")).join(QLatin1Char('\n'));
    EXPECT_TRUE(plan.contains(QStringLiteral("messages_peer_time"))) << plan.toStdString();
    // SQLite reports a TEMP B-TREE when it has to sort rows itself. Without local_id in the index
    // it would need one to order messages of equal time.
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
}

// A migration that fails must leave no trace: version records, table text and rows are compared
// with their state before the opening. Once the obstacle is gone the same file must open and reach
// the current schema, so a failure may not leave anything behind that blocks the next attempt.
TEST(HistoryDatabase, FailedMigrationLeavesTheFileAsItWasAndIsRetried)
{
    struct Case {
        const char* name;
        bool startAtVersionTwo;
        const char* obstacle; // makes the next migration fail
        const char* removal;  // clears the obstacle again
        HistoryStoreFailure expected;
        QStringList versionsAfterFailure;
    };
    // In the first case the body is a zero byte followed by 'A'. Cast to a blob it is 2 bytes
    // long, within 1 to 16384, but length() on the text gives 0 and its contacts are '[]', so
    // copying the row breaks a constraint, code 19. In the second case the file is already at
    // version 2, and the rebuild to version 3 cannot create messages_i1 because the name exists,
    // code 1.
    const QList<Case> cases = {
        // The version-1 check counts bytes, the later one characters before the first
        // zero character, so this row passes the one and fails the other.
        {"row the new table refuses", false,
         "INSERT INTO messages VALUES ('zero', NULL, 200001, 1, CAST(x'0041' AS TEXT), 5, 'queued');",
         "DELETE FROM messages WHERE local_id = 'zero';", HistoryStoreFailure("execute", 19), {"1"}},
        {"name of the rebuilt table taken", true, "CREATE TABLE messages_i1(x);", "DROP TABLE messages_i1;",
         HistoryStoreFailure("execute", 1), {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFolder folder;
        if (c.startAtVersionTwo)
            buildVersionTwoFile(folder.databasePath());
        else
            buildVersionOneFile(folder.databasePath());
        QStringList before;
        QString tableBefore;
        {
            RawDatabase raw(folder.databasePath());
            raw.exec(QString::fromUtf8(c.obstacle));
            // Read after the obstacle is in place, so in the first case the refused row itself
            // must still be there after the failure.
            before = raw.rows(QStringLiteral("SELECT * FROM messages ORDER BY local_id"));
            tableBefore = tableText(raw);
        }

        expectFailure([&] { HistoryStore store(ownerUIN, folder.databasePath()); }, c.expected);

        {
            RawDatabase raw(folder.databasePath());
            EXPECT_EQ(versions(raw), c.versionsAfterFailure);
            EXPECT_EQ(tableText(raw), tableBefore);
            EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM messages ORDER BY local_id")), before);
            // The copy into messages_i0 fails after that table has been created, so finding no
            // such table shows that its creation was undone together with the copy.
            EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'messages_i0'")),
                      QStringLiteral("0"));
            raw.exec(QString::fromUtf8(c.removal));
        }
        // Opens the same file a second time with only the obstacle removed; there is no other
        // repair between the failure and this attempt.
        HistoryStore store(ownerUIN, folder.databasePath());
        RawDatabase raw(folder.databasePath());
        EXPECT_EQ(versions(raw), allVersions);
        EXPECT_EQ(tableText(raw), QString::fromUtf8(currentTable));
    }
}

TEST(HistoryDatabase, OwnerOutsideTheUINRangeIsRefusedBeforeAnythingIsCreated)
{
    // Valid owners run from 100000 to 150000000 inclusive. The values here are zero and the
    // nearest number outside each end, while the second loop opens a store at each end itself.
    for (const quint64 uin : {quint64(0), quint64(99999), quint64(150000001)}) {
        SCOPED_TRACE(uin);
        expectDomainError([&] { HistoryStore store(uin); }, DomainError::Case::invalidUIN);
        expectDomainError([&] { HistoryStore::deleteAccountDirectory(uin); }, DomainError::Case::invalidUIN);
        const QString accountFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                      + "/ZAV2/Accounts/" + QString::number(uin);
        // Checked after both the constructor and the deletion have been refused, so the range
        // check has to come before any folder is made for that number.
        EXPECT_FALSE(QFileInfo::exists(accountFolder));
    }
    for (const quint64 uin : {quint64(100000), quint64(150000000)}) {
        SCOPED_TRACE(uin);
        HistoryFolder folder;
        HistoryStore store(uin, folder.databasePath());
        EXPECT_TRUE(store.isOpen());
        EXPECT_EQ(store.ownerUIN(), uin);
    }
}

TEST(HistoryDatabase, DefaultFileLiesInTheOwnerOnlyAccountFolder)
{
    const quint64 uin = 123456;
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString expected = dataFolder + "/ZAV2/Accounts/123456/history.sqlite3";
    // Asking for the path also prepares the folder: no store has been opened yet, and the next two
    // checks already expect it to exist with mode 0700.
    EXPECT_EQ(HistoryStore::defaultDatabaseURL(uin), expected);
    EXPECT_TRUE(QFileInfo(dataFolder + "/ZAV2/Accounts/123456").isDir());
    EXPECT_EQ(permissionsOf(dataFolder + "/ZAV2/Accounts/123456"), 0700u);

    {
        HistoryStore store(uin);
        EXPECT_EQ(store.databaseURL(), expected);
        store.persistOutgoing(outgoing("x", alice, "hello", 1));
        store.close();
    }
    EXPECT_TRUE(QFileInfo::exists(expected));
    HistoryStore::deleteAccountDirectory(uin);
    EXPECT_FALSE(QFileInfo::exists(dataFolder + "/ZAV2/Accounts/123456"));
    // Deletion stops at the account's own folder. The Accounts folder above it stays, since it can
    // hold other accounts.
    EXPECT_TRUE(QFileInfo(dataFolder + "/ZAV2/Accounts").isDir());
}

TEST(HistoryDatabase, AnExistingAccountFolderIsMadeOwnerOnly)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/ZAV2/Accounts/123457";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // Called for its effect on the folder and not for the path it returns: it must tighten a
    // folder that already exists, not just create new ones privately.
    HistoryStore::defaultDatabaseURL(123457);
    EXPECT_EQ(permissionsOf(folder), 0700u);
    HistoryStore::deleteAccountDirectory(123457);
}

TEST(HistoryDatabase, DeletingAnAccountFolderRemovesEverythingInIt)
{
    const quint64 uin = 123458;
    QString folder;
    {
        HistoryStore store(uin);
        store.persistOutgoing(outgoing("x", alice, "hello", 1));
        folder = QFileInfo(store.databaseURL()).absolutePath();
        // A file two levels down makes sure the deletion is recursive, since a folder that still
        // has contents cannot be removed by itself.
        QDir().mkpath(folder + "/Staging/abc");
        QFile staged(folder + "/Staging/abc/part");
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
        staged.write("bytes");
        staged.close();
        store.close();
    }
    HistoryStore::deleteAccountDirectory(uin);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // An account that never had a folder.
    HistoryStore::deleteAccountDirectory(123459);
    // Deleting an account with no folder must pass quietly and must not create one either. The
    // parent path is worked out from the text of the path, so it is still available although the
    // folder has been removed.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder).absolutePath() + "/123459"));
}

TEST(HistoryDatabase, DatabaseAndJournalFilesAreOwnerOnlyWhateverTheUmask)
{
    // A umask of 0 takes no bits away from a new file's mode, so the 0600 expected below has to
    // come from the store itself and not from the environment of the test run.
    const UmaskScope permissive(0);
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    store.persistOutgoing(outgoing("a", alice, "secret text", 1));

    EXPECT_EQ(permissionsOf(folder.databasePath()), 0600u);
    // The checks run while the store is open, because SQLite normally removes the -wal and -shm
    // files when the last connection closes.
    ASSERT_TRUE(QFileInfo::exists(folder.databasePath() + "-wal"));
    ASSERT_TRUE(QFileInfo::exists(folder.databasePath() + "-shm"));
    EXPECT_EQ(permissionsOf(folder.databasePath() + "-wal"), 0600u);
    EXPECT_EQ(permissionsOf(folder.databasePath() + "-shm"), 0600u);
}

TEST(HistoryDatabase, ExistingReadableFilesAreMadeOwnerOnly)
{
    HistoryFolder folder;
    {
        HistoryStore store(ownerUIN, folder.databasePath());
        store.persistOutgoing(outgoing("a", alice, "secret text", 1));
        store.close();
    }
    const QByteArray path = QFile::encodeName(folder.databasePath());
    // Loosens the database file while no store has it open, so the next opening meets an existing
    // file with the wrong mode.
    ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    {
        // A journal left readable by an earlier run.
        QFile wal(folder.databasePath() + "-wal");
        // The journal is written by hand, since closing the store normally takes the real one
        // away. It stays empty, so it holds no changes for SQLite to apply.
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
        wal.close();
        ASSERT_EQ(::chmod(QFile::encodeName(wal.fileName()).constData(), 0644), 0);
    }
    HistoryStore store(ownerUIN, folder.databasePath());
    store.persistOutgoing(outgoing("b", alice, "more", 2));
    EXPECT_EQ(permissionsOf(folder.databasePath()), 0600u);
    EXPECT_EQ(permissionsOf(folder.databasePath() + "-wal"), 0600u);
    EXPECT_EQ(permissionsOf(folder.databasePath() + "-shm"), 0600u);
}

// Places another user could read or swap: each is refused before a byte of history is
// written into it, and nothing of anyone else's is changed.
TEST(HistoryDatabase, PlacesThatAreNotTheUsersOwnAreRefused)
{
    constexpr uid_t someoneElse = 65534;
    // Giving a file to another owner needs superuser rights, so the cases that depend on it run
    // only when the effective user id is 0.
    const bool canActAsSomeoneElse = ::geteuid() == 0;
    // lchown changes the named entry itself and does not follow a link. ASSERT_EQ leaves the
    // function it stands in and needs that function to return nothing, so in these helpers a
    // failed step ends the helper and not the whole test.
    const auto chownTo = [](const QString& path, uid_t owner) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, owner), 0) << qPrintable(path);
    };
    const auto chmodTo = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
    };
    const auto writeFile = [](const QString& path, const QByteArray& contents) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    };
    const auto link = [](const QString& target, const QString& path) {
        ASSERT_TRUE(QFile::link(target, path)) << qPrintable(path);
    };

    // The preparation is a function and not plain data because each case needs a different mix of
    // files, links and owners. The lambdas capture the helpers above by reference, so these must
    // outlive the table.
    struct Case {
        const char* name;
        bool needsAnotherUser;
        // Prepares the place in `root` and names the database path to open there.
        std::function<QString(const QString& root, const QString& elsewhere)> prepare;
    };
    const Case cases[] = {
        {"a folder open to others", false,
         [&](const QString& root, const QString&) {
             QDir(root).mkdir("shared");
             // The mode is set after mkdir because the umask affects the mode a new folder gets,
             // and the case depends on it being exactly 0755.
             chmodTo(root + "/shared", 0755);
             return root + "/shared/history.sqlite3";
         }},
        {"a folder that is a symbolic link", false,
         [&](const QString& root, const QString& elsewhere) {
             link(elsewhere, root + "/linked");
             return root + "/linked/history.sqlite3";
         }},
        {"a database file that is a symbolic link", false,
         [&](const QString& root, const QString& elsewhere) {
             // The link's target is an empty file outside the root. If the store wrote through the
             // link, the target's size would change in the listing taken afterwards.
             writeFile(elsewhere + "/target", "");
             link(elsewhere + "/target", root + "/history.sqlite3");
             return root + "/history.sqlite3";
         }},
        {"a journal file that is a symbolic link", false,
         [&](const QString& root, const QString& elsewhere) {
             // Here the database file does not exist yet and only its journal name is taken by a
             // link. The check must therefore cover the companion files, and no database file may
             // be left behind by the refusal.
             writeFile(elsewhere + "/target", "");
             link(elsewhere + "/target", root + "/history.sqlite3-wal");
             return root + "/history.sqlite3";
         }},
        {"a world-readable database file of another user", true,
         [&](const QString& root, const QString&) {
             writeFile(root + "/history.sqlite3", "");
             chmodTo(root + "/history.sqlite3", 0666);
             chownTo(root + "/history.sqlite3", someoneElse);
             return root + "/history.sqlite3";
         }},
        {"a journal file of another user", true,
         [&](const QString& root, const QString&) {
             writeFile(root + "/history.sqlite3-wal", "");
             chmodTo(root + "/history.sqlite3-wal", 0600);
             chownTo(root + "/history.sqlite3-wal", someoneElse);
             return root + "/history.sqlite3";
         }},
        {"a private folder of another user", true,
         [&](const QString& root, const QString&) {
             QDir(root).mkdir("theirs");
             chmodTo(root + "/theirs", 0777);
             chownTo(root + "/theirs", someoneElse);
             // The final mode is 0700, which on its own would pass as private. That leaves the
             // owner as the only thing wrong with the folder, so the case fails unless ownership
             // is checked too.
             chmodTo(root + "/theirs", 0700);
             return root + "/theirs/history.sqlite3";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsAnotherUser && !canActAsSomeoneElse)
            continue; // only a superuser can hand a file to someone else
        // A fresh pair of folders for each case: root holds the place to open, elsewhere holds
        // what links point to. QTemporaryDir creates them for the current user alone, so root
        // itself is no reason for a refusal.
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        const QString databasePath = c.prepare(root.path(), elsewhere.path());
        // Describes each entry below both folders by path, size, octal mode and owner. Comparing
        // two such texts reveals a file that was added, removed, written to, re-moded or handed to
        // someone else. The list is sorted because QDirIterator promises no order.
        const auto contents = [&] {
            QStringList listing;
            for (const QString& folder : {root.path(), elsewhere.path()}) {
                QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                     QDirIterator::Subdirectories);
                while (entries.hasNext()) {
                    const QFileInfo entry(entries.next());
                    listing.append(entry.filePath() + " " + QString::number(entry.size()) + " " +
                                   QString::number(permissionsOf(entry.filePath()), 8) + " " +
                                   QString::number(entry.ownerId()));
                }
            }
            listing.sort();
            return listing.join(u'\n').toStdString();
        };
        // Taken after the case has been prepared, so the preparation's own files do not count as
        // changes.
        const std::string before = contents();
        try {
            HistoryStore store(ownerUIN, databasePath);
            ADD_FAILURE() << "opened";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.errorCase(), FileSystemError::Case::notPrivate) << error.what();
        }
        // The refusal alone is not enough: a store that created the database or tightened a mode
        // before giving up would throw the right error and still fail here.
        EXPECT_EQ(contents(), before);
    }
}

TEST(HistoryDatabase, EveryFolderOfTheDataTreeIsOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir root;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // Neither fresh nor share exists yet, so the store has to create the data folder as well as
    // the levels below it.
    const QString dataFolder = root.filePath("fresh/share");
    // Qt takes the generic data location from XDG_DATA_HOME on Linux, so this redirects the
    // default path into the temporary folder. The old value is kept because other tests in this
    // process use the same location.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder));
    {
        const UmaskScope permissive(0);
        HistoryStore store(ownerUIN);
        store.close();
    }
    // Runs from the data folder down to the account folder. The data folder is included in the
    // first round because the store made it itself here and must then make it private.
    const QString tree[] = {dataFolder, dataFolder + "/ZAV2", dataFolder + "/ZAV2/Accounts",
                            dataFolder + "/ZAV2/Accounts/" + QString::number(ownerUIN)};
    for (const QString& folder : tree)
        EXPECT_EQ(permissionsOf(folder), 0700u) << qPrintable(folder);

    // A tree an earlier version made with the umask's permissions is closed to others.
    for (const QString& folder : tree)
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // Now the whole tree exists with mode 0755. The data folder must keep that mode, while ZAV2,
    // Accounts and the account folder go back to 0700. The same folder is thus treated differently
    // depending on whether the store created it.
    HistoryStore::defaultDatabaseURL(ownerUIN);
    qputenv("XDG_DATA_HOME", previous);
    EXPECT_EQ(permissionsOf(dataFolder), 0755u) << "the user's own data folder is not ours to change";
    for (const QString& folder : {tree[1], tree[2], tree[3]})
        EXPECT_EQ(permissionsOf(folder), 0700u) << qPrintable(folder);
}

TEST(HistoryDatabase, FileThatCannotBeOpenedIsReported)
{
    HistoryFolder folder;
    // A folder where the file should be.
    ASSERT_TRUE(QDir(folder.path()).mkdir("history.sqlite3"));
    // A folder lets the path exist while SQLite cannot open it as a database, so the failure comes
    // from the open step with SQLite's own code.
    expectFailure([&] { HistoryStore store(ownerUIN, folder.databasePath()); },
                  HistoryStoreFailure("open", 14)); // SQLITE_CANTOPEN

    // A file where a folder should be.
    QFile blocker(folder.path() + "/plain");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // This time the missing folder inner cannot be made below a plain file. The error is a file
    // system error and not a history failure, because it arises before there is any database to
    // open.
    try {
        HistoryStore store(ownerUIN, folder.path() + "/plain/inner/history.sqlite3");
        ADD_FAILURE() << "opened a database below a file";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.errorCase(), FileSystemError::Case::createFolder);
    }
}

TEST(HistoryDatabase, StoredMessagesReadBackUnchanged)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());

    // The text mixes two-byte, three-byte and four-byte UTF-8 characters, and the time ends in 123
    // milliseconds, so a loss of characters or rounding to whole seconds would show.
    ChatMessage full = outgoing("full", alice, "Grüße, 世界 👋", 1700000000123, DeliveryState::serverAccepted);
    full.serverID = "server-full";
    full.sharedContacts = {{bob, "Bob \"B\" Builder"}, {carol, "Carol"}};
    full.attachment = attachment("att-1");
    // A negative, fractional value, 12.5 seconds before the reference date, checks that the expiry
    // keeps both its sign and its fraction.
    full.attachment->expiresAt = Date::fromSecondsSinceReferenceDate(-12.5);
    const ChatMessage plain = outgoing("plain", alice, "no extras", 1500);

    store.persistOutgoing(full);
    store.persistOutgoing(plain);

    // plain was stored second but comes first: its time is 1500 against 1700000000123, so the
    // order follows the timestamp and not the insertion.
    EXPECT_EQ(store.messages(alice, 10), (QList<ChatMessage>{plain, full}));
    const QList<ChatMessage> read = store.messages(alice, 10);
    // A missing server id or attachment must come back as no value, not as an empty one. The raw
    // query further down checks that both are NULL in the file as well.
    EXPECT_FALSE(read[0].serverID.has_value());
    EXPECT_FALSE(read[0].attachment.has_value());
    EXPECT_EQ(read[0].timestamp.secondsSince1970(), 1.5);

    RawDatabase raw(folder.databasePath());
    EXPECT_EQ(raw.value("SELECT shared_contacts FROM messages WHERE local_id = 'plain'"), QStringLiteral("[]"));
    EXPECT_EQ(raw.value("SELECT server_id IS NULL AND attachment IS NULL FROM messages WHERE local_id = 'plain'"),
              QStringLiteral("1"));
}

TEST(HistoryDatabase, TextsHoldingZeroCharactersAreStoredWhole)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    // Built from a QChar so that the string has length 1. Joined into the ids and bodies below, it
    // would cut them short wherever a text is handled as a C string.
    const QString zero(QChar(u'\0'));

    ChatMessage message = outgoing("id" + zero + "tail", alice, "before" + zero + "after", 1);
    store.persistOutgoing(message);
    // Two server ids that differ only after a zero character are two messages.
    const ChatMessage first = incoming("srv" + zero + "1", bob, "one", 2);
    const ChatMessage second = incoming("srv" + zero + "2", bob, "two", 3);
    EXPECT_TRUE(store.mergeIncoming(first));
    EXPECT_TRUE(store.mergeIncoming(second));
    // Merging the same message again reports false, which shows that the true for it above came
    // from its id being distinct from the first one and not from a missing duplicate check.
    EXPECT_FALSE(store.mergeIncoming(second));

    EXPECT_EQ(store.messages(alice, 10), QList<ChatMessage>{message});
    EXPECT_EQ(store.message("srv" + zero + "2"), second);
    EXPECT_EQ(store.messages(bob, 10), (QList<ChatMessage>{first, second}));
    // Looking up the part before the zero character finds nothing, so neither the stored ids nor
    // the search value are cut there.
    EXPECT_EQ(store.message("srv"), std::nullopt);
    store.markServerAccepted("id" + zero + "tail", "sent" + zero + "x");
    EXPECT_EQ(store.message("sent" + zero + "x")->id, "id" + zero + "tail");

    RawDatabase raw(folder.databasePath());
    // "before" is 6 bytes, the zero 1 and "after" 5, which makes 12. The cast to a blob is needed
    // because length() on a text stops at the first zero and would give 6.
    EXPECT_EQ(raw.value("SELECT length(CAST(body AS BLOB)) FROM messages WHERE peer_uin = 200001"),
              QStringLiteral("12"));
}

// Broken rows are written past the store, by the raw connection, and must make a read fail instead
// of being skipped or returned half filled. Column values that cannot be accepted give a history
// failure, while broken JSON in the contacts or attachment column gives a JSON error.
TEST(HistoryDatabase, RowsThatCannotBeDecodedFailTheirQueriesWithTypedErrors)
{
    struct Case {
        const char* name;
        const char* values; // one row with server id 'bad'
        std::optional<HistoryStoreFailure> failure; // else a JSON decoding error
    };
    // Delivery texts must match exactly, including letter case. Where delivery and peer are both
    // bad, the operation name decode-row shows which check spoke first, since the code is 20 for
    // both.
    const QList<Case> cases = {
        {"delivery display label", "('bad', 'bad', 200001, 0, 'x', 1, 'Sent', '[]', NULL)",
         HistoryStoreFailure("decode-row", 20)},
        {"delivery in other letter case", "('bad', 'bad', 200001, 0, 'x', 1, 'QUEUED', '[]', NULL)",
         HistoryStoreFailure("decode-row", 20)},
        {"peer below the range", "('bad', 'bad', 42, 0, 'x', 1, 'queued', '[]', NULL)",
         HistoryStoreFailure("decode-peer-uin", 20)},
        // The delivery text is checked before the peer.
        {"bad delivery and bad peer", "('bad', 'bad', 42, 0, 'x', 1, 'Sent', '[]', NULL)",
         HistoryStoreFailure("decode-row", 20)},
        {"negative peer", "('bad', 'bad', -200001, 0, 'x', 1, 'queued', '[]', NULL)",
         HistoryStoreFailure("decode-peer-uin", 20)},
        {"shared contacts not JSON", "('bad', 'bad', 200001, 0, 'x', 1, 'queued', 'nope', NULL)", std::nullopt},
        {"shared contact without name", "('bad', 'bad', 200001, 0, 'x', 1, 'queued', '[{\"uin\":200002}]', NULL)",
         std::nullopt},
        {"attachment object incomplete", "('bad', 'bad', 200001, 0, 'x', 1, 'queued', '[]', '{\"id\":\"a\"}')",
         std::nullopt},
        {"attachment kind out of range",
         "('bad', 'bad', 200001, 0, 'x', 1, 'queued', '[]', '{\"id\":\"a\",\"kind\":4,\"filename\":\"f\","
         "\"mediaType\":\"m\",\"byteLength\":1,\"sha256\":\"\",\"durationMilliseconds\":0,\"unavailable\":false}')",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFolder folder;
        HistoryStore store(ownerUIN, folder.databasePath());
        store.persistOutgoing(outgoing("good", alice, "fine", 0));
        RawDatabase(folder.databasePath()).exec(QStringLiteral("INSERT INTO messages VALUES ") + c.values);

        // The bad row is reached in two ways, once among all messages through a search with an
        // empty text and once by its server id, and both must give the same error.
        const QList<std::function<void()>> reads = {
            [&] { store.search("", 100); },
            [&] { store.message("bad"); },
        };
        for (const auto& read : reads) {
            if (c.failure)
                expectFailure(read, *c.failure);
            else
                EXPECT_THROW(read(), JsonDecodingError);
        }
        // Queries that do not reach the row still work.
        EXPECT_EQ(store.queuedOutgoingMessages(10).size(), 1);
    }
}

// A file whose messages table lacks the NOT NULL constraints but claims the current
// version, so opening leaves it as it is.
TEST(HistoryDatabase, NullWhereTextIsRequiredFailsTheRowDecoding)
{
    // Each row has one NULL in a column that the real schema declares NOT NULL; the server id
    // stays 'bad' so that the lookup still finds the row.
    const struct {
        const char* column;
        const char* values; // one row with server id 'bad'
    } cases[] = {
        {"local_id", "(NULL, 'bad', 200001, 0, 'x', 1, 'queued', '[]', NULL)"},
        {"body", "('bad', 'bad', 200001, 0, NULL, 1, 'queued', '[]', NULL)"},
        {"delivery", "('bad', 'bad', 200001, 0, 'x', 1, NULL, '[]', NULL)"},
        {"shared_contacts", "('bad', 'bad', 200001, 0, 'x', 1, 'queued', NULL, NULL)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        HistoryFolder folder;
        {
            RawDatabase raw(folder.databasePath());
            // Versions 1 to 3 are recorded as applied, so the migrations that rebuild the messages
            // table do not run. A rebuild would copy the rows into a table with NOT NULL columns,
            // and the opening would fail before any row could be decoded.
            raw.exec("CREATE TABLE schema_migrations(version INTEGER PRIMARY KEY, applied_at_ms INTEGER NOT NULL);"
                     "INSERT INTO schema_migrations VALUES (1, 0), (2, 0), (3, 0);"
                     "CREATE TABLE messages(local_id TEXT, server_id TEXT UNIQUE, peer_uin INTEGER, outgoing INTEGER,"
                     " body TEXT, timestamp_ms INTEGER, delivery TEXT, shared_contacts TEXT, attachment TEXT);");
            raw.exec(QStringLiteral("INSERT INTO messages VALUES ") + c.values);
        }
        HistoryStore store(ownerUIN, folder.databasePath());
        expectFailure([&] { store.message("bad"); }, HistoryStoreFailure("decode-row", 20));
    }
}

// A peer of 42 lies below the valid range. The summary query reports it under its own operation
// name, unlike the message reads, which report decode-peer-uin for the same fault.
TEST(HistoryDatabase, SummaryOfAnUndecodablePeerFailsWithATypedError)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    RawDatabase(folder.databasePath())
        .exec("INSERT INTO messages VALUES ('bad', 'bad', 42, 0, 'x', 1, 'queued', '[]', NULL)");
    expectFailure([&] { store.conversationSummaries(10); }, HistoryStoreFailure("decode-conversation-summary", 20));
}

TEST(HistoryDatabase, ClosedStoreFailsEveryOperationWithMisuse)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    store.persistOutgoing(outgoing("a", alice, "hi", 1));
    store.close();
    // Closing twice is deliberate: the second call must have no effect and must not throw.
    store.close();
    EXPECT_FALSE(store.isOpen());
    // The owner and the path stay readable after closing, since neither needs the database.
    EXPECT_EQ(store.ownerUIN(), ownerUIN);
    EXPECT_EQ(store.databaseURL(), folder.databasePath());

    // Pairs each call with the operation name its failure must carry. Several calls share a name:
    // the message reads all report query, while merging and marking as delivered report execute,
    // the same name a failed migration gives.
    const struct {
        const char* operation;
        std::function<void()> call;
    } cases[] = {
        {"query", [&] { store.messages(alice, 10); }},
        {"query", [&] { store.queuedOutgoingMessages(10); }},
        {"query", [&] { store.message("s"); }},
        {"query", [&] { store.recentMessages(alice, 10); }},
        {"query", [&] { store.search("h", 10); }},
        {"conversation-summaries", [&] { store.conversationSummaries(10); }},
        {HistoryStore::insertOperation, [&] { store.persistOutgoing(outgoing("b", alice, "hi", 2)); }},
        {"execute", [&] { store.mergeIncoming(incoming("s", alice, "hi", 2)); }},
        {"execute", [&] { store.markRecipientDelivered("s"); }},
        {"mark-server-accepted", [&] { store.markServerAccepted("a", "s"); }},
        {"complete-outgoing-attachment", [&] { store.completeOutgoingAttachment("a", "s", attachment("x")); }},
        {"mark-failed", [&] { store.markPermanentlyFailed("a"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // The code is 21, SQLite's misuse result, for reads and writes alike, so a caller can
        // recognise a closed store from the code without knowing which operation failed.
        expectFailure(c.call, HistoryStoreFailure(c.operation, 21));
    }
}

} // namespace
} // namespace zav::test
