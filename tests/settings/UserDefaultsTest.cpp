#include "platform/settings/UserDefaults.h"
#include "tests/settings/UserDefaultsProcess.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST_F(UserDefaultsTest, SeesWhatAnotherProcessWroteAfterItsOwnRead)
{
    UserDefaults defaults(filePath);
    defaults.setObject(1, recordKey);
    ASSERT_EQ(defaults.object(recordKey), QVariant(1));

    otherProcess.write(recordKey, QVariant(sampleRecord()));

    expectSameTypes(defaults.object(recordKey), sampleRecord());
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

} // namespace
} // namespace zav
