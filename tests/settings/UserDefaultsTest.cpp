#include "platform/settings/UserDefaults.h"
#include "tests/settings/UserDefaultsProcess.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileMode.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zav {
namespace {

class UserDefaultsTest : public testing::Test {
protected:
    QTemporaryDir folder;
    QString filePath = folder.filePath(QStringLiteral("defaults.conf"));
    test::UserDefaultsProcess otherProcess{filePath};
};

const QString recordKey = QStringLiteral("net.zav2.macos.preferences.uin.100000.v1");

QVariantMap sampleRecord()
{
    return {
        {QStringLiteral("schema"), 3},
        {QStringLiteral("flag"), true},
        {QStringLiteral("text"), QStringLiteral("true")},
        {QStringLiteral("big"), qlonglong(150000000000)},
        {QStringLiteral("list"), QStringList{QStringLiteral("one")}},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("off"), false}}},
    };
}

// Equal values of different types compare equal as QVariants; the types are the point here.
void expectSameTypes(const QVariant& actual, const QVariant& expected)
{
    ASSERT_EQ(actual.typeId(), expected.typeId()) << actual.typeName() << " vs " << expected.typeName();
    EXPECT_EQ(actual, expected);
    if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = expected.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            expectSameTypes(actual.toMap().value(it.key()), it.value());
        }
    }
}

TEST_F(UserDefaultsTest, ValuesWrittenInOneProcessReadBackWithTheirTypesInAnother)
{
    const QVariant values[] = {
        QVariant(sampleRecord()),
        QVariant(true),
        QVariant(7),
        QVariant(QStringLiteral("7")),
        QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
        QVariant(QStringList{}),
    };
    for (const QVariant& value : values) {
        SCOPED_TRACE(value.typeName());
        {
            UserDefaults defaults(filePath);
            defaults.setObject(value, recordKey);
        }
        expectSameTypes(otherProcess.read(recordKey), value);

        otherProcess.write(recordKey, value);
        UserDefaults reader(filePath);
        expectSameTypes(reader.object(recordKey), value);
    }
}

// What was read is kept until the file changes; each change by another process, the first
// and every later one, is seen once the event loop has heard of it.
TEST_F(UserDefaultsTest, SeesEachChangeAnotherProcessMakesAfterItsOwnRead)
{
    UserDefaults defaults(filePath);
    defaults.setObject(1, recordKey);
    ASSERT_EQ(defaults.object(recordKey), QVariant(1));

    for (const QVariant& written : {QVariant(sampleRecord()), QVariant(2), QVariant(3)}) {
        SCOPED_TRACE(written.typeName());
        otherProcess.write(recordKey, written);
        EXPECT_TRUE(test::processEventsUntil([&] { return defaults.object(recordKey) == written; }));
        expectSameTypes(defaults.object(recordKey), written);
    }
}

// A tool that rewrites the file where it is, instead of replacing it.
TEST_F(UserDefaultsTest, SeesTheFileRewrittenInPlace)
{
    UserDefaults defaults(filePath);
    defaults.setObject(1, recordKey);
    ASSERT_EQ(defaults.object(recordKey), QVariant(1));
    QFile file(filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray withOne = file.readAll();
    file.close();
    otherProcess.write(recordKey, 2);
    ASSERT_TRUE(test::processEventsUntil([&] { return defaults.object(recordKey) == QVariant(2); }));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(withOne);
    file.close();

    EXPECT_TRUE(test::processEventsUntil([&] { return defaults.object(recordKey) == QVariant(1); }));
}

// Nobody has written the file yet, not even its folder, when the first read finds nothing.
TEST_F(UserDefaultsTest, SeesAFileAnotherProcessCreatesInAFolderThatDidNotExist)
{
    const QString laterPath = folder.filePath(QStringLiteral("later/settings/defaults.conf"));
    UserDefaults defaults(laterPath);
    ASSERT_FALSE(defaults.object(recordKey).isValid());

    test::UserDefaultsProcess(laterPath).write(recordKey, 7);

    EXPECT_TRUE(test::processEventsUntil([&] { return defaults.object(recordKey) == QVariant(7); }));
}

// Another store of this process on the same file: seen at once, without the event loop.
TEST_F(UserDefaultsTest, SeesAWriteOfThisProcessAtOnce)
{
    UserDefaults reader(filePath);
    UserDefaults writer(filePath);
    writer.setObject(1, recordKey);
    ASSERT_EQ(reader.object(recordKey), QVariant(1));

    writer.setObject(2, recordKey);
    EXPECT_EQ(reader.object(recordKey), QVariant(2));
    writer.removeObject(recordKey);
    EXPECT_FALSE(reader.object(recordKey).isValid());
}

TEST_F(UserDefaultsTest, DictionaryOnlyForDictionaries)
{
    UserDefaults defaults(filePath);
    EXPECT_FALSE(defaults.object(recordKey).isValid());
    EXPECT_FALSE(defaults.dictionary(recordKey).has_value());

    defaults.setObject(QStringLiteral("not a record"), recordKey);
    EXPECT_FALSE(defaults.dictionary(recordKey).has_value());

    defaults.setObject(sampleRecord(), recordKey);
    EXPECT_EQ(defaults.dictionary(recordKey), sampleRecord());

    defaults.removeObject(recordKey);
    EXPECT_FALSE(defaults.object(recordKey).isValid());
}

// A folder where the file should be: nothing can be written there, whoever runs the test.
TEST_F(UserDefaultsTest, AWriteThatCannotReachTheFileIsReportedAndNotReadBack)
{
    UserDefaults defaults(filePath);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("defaults.conf")));

    EXPECT_FALSE(defaults.setObject(sampleRecord(), recordKey));
    EXPECT_FALSE(defaults.object(recordKey).isValid());

    // Once the file can be written again, the next write is told apart from the failed one,
    // and only what was written reaches the file.
    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("defaults.conf")));
    const QString otherKey = QStringLiteral("other");
    EXPECT_TRUE(defaults.setObject(7, otherKey));
    UserDefaults restarted(filePath);
    EXPECT_EQ(restarted.object(otherKey), QVariant(7));
    EXPECT_FALSE(restarted.object(recordKey).isValid());
}

TEST_F(UserDefaultsTest, AValueWrittenByAnotherToolAsPlainTextReadsAsNothing)
{
    {
        QSettings foreign(filePath, QSettings::IniFormat);
        foreign.setValue(recordKey, QStringLiteral("true"));
    }
    UserDefaults defaults(filePath);
    EXPECT_FALSE(defaults.object(recordKey).isValid());
}

// The program's settings hold preferences keyed by account: only their owner may read or
// change them, whatever the umask. The configuration folder is the user's, not the
// program's: where it exists, its permissions are left as they are.
TEST(UserDefaultsFileModeTest, TheSettingsAreTheOwnersAloneWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        SCOPED_TRACE(mask);
        const test::UmaskScope umask(mask);
        QTemporaryDir home;

        const QString missingConfig = home.filePath(QStringLiteral("missing/.config"));
        UserDefaults created(missingConfig + QStringLiteral("/Murvale/user-defaults.conf"));
        ASSERT_TRUE(created.setObject(1, recordKey));
        ASSERT_TRUE(created.setObject(2, recordKey)); // the file is replaced
        EXPECT_EQ(test::modeOf(missingConfig), 0700u);
        EXPECT_EQ(test::modeOf(missingConfig + QStringLiteral("/Murvale")), 0700u);
        EXPECT_EQ(test::modeOf(created.filePath()), 0600u);

        const QString config = home.filePath(QStringLiteral(".config"));
        ASSERT_TRUE(QDir().mkdir(config));
        ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0755), 0);
        UserDefaults inExisting(config + QStringLiteral("/Murvale/user-defaults.conf"));
        ASSERT_TRUE(inExisting.setObject(1, recordKey));
        EXPECT_EQ(test::modeOf(config), 0755u);
        EXPECT_EQ(test::modeOf(config + QStringLiteral("/Murvale")), 0700u);
        EXPECT_EQ(test::modeOf(inExisting.filePath()), 0600u);
    }
}

// An earlier version wrote the folder and the file with the umask's permissions.
TEST(UserDefaultsFileModeTest, SettingsLeftOpenByAnEarlierVersionAreClosed)
{
    const test::UmaskScope umask(022);
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Murvale"));
    const QString path = folder + QStringLiteral("/user-defaults.conf");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    {
        QSettings earlier(path, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("other"), 1);
    }
    ASSERT_EQ(test::modeOf(path), 0644u);

    UserDefaults defaults(path);

    EXPECT_EQ(test::modeOf(folder), 0700u);
    EXPECT_EQ(test::modeOf(path), 0600u);
}

} // namespace
} // namespace zav
