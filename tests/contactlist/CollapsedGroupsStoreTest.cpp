/*
 * Checks how the set of collapsed contact list groups is saved per account number and read back.
 * The store writes a sorted list of names through UserDefaults, under a key that contains the
 * account number, and load turns it into a set again. The tests work on a file in a temporary
 * folder and also put values under the key directly, to see how load treats unexpected types.
 */
#include "app/windows/contactlist/CollapsedGroupsStore.h"
#include "platform/settings/UserDefaults.h"
#include "tests/contactlist/ContactListTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zav::test {
namespace {

class CollapsedGroupsStoreTest : public ::testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("defaults.conf")); }

    // The order of these members matters: the path needs the folder, and the store is built on the
    // defaults. Destruction runs in reverse, so the folder goes last.
    QTemporaryDir folder;
    UserDefaults defaults{path()};
    CollapsedGroupsStore store{defaults};
};

TEST_F(CollapsedGroupsStoreTest, SavesSortedNamesPerAccountAndReadsThemBackAfterARestart)
{
    store.save({QStringLiteral("Work"), QStringLiteral("General"), QStringLiteral("\U0001F600 fun"),
                QStringLiteral("\uFF21 wide")},
               100001);
    store.save({QStringLiteral("Family")}, 100002);

    // Code point order: U+FF21 sorts before U+1F600, although its UTF-16 unit is larger.
    EXPECT_EQ(defaults.object(QStringLiteral("net.zav2.macos.collapsed-groups.100001")).toStringList(),
              (QStringList{"General", "Work", "\uFF21 wide", "\U0001F600 fun"}));

    // A second object on the same path stands in for a restart, so the names have to come from
    // what was saved and not from the first object's memory.
    UserDefaults reopened(path());
    const CollapsedGroupsStore afterRestart(reopened);
    EXPECT_EQ(afterRestart.load(100001), (QSet<QString>{"Work", "General", "\U0001F600 fun", "\uFF21 wide"}));
    EXPECT_EQ(afterRestart.load(100002), (QSet<QString>{"Family"}));
    EXPECT_TRUE(afterRestart.load(100003).isEmpty());
}

TEST_F(CollapsedGroupsStoreTest, AnEmptySetIsWrittenAsAnEmptyArray)
{
    store.save({QStringLiteral("Work")}, 100001);
    store.save({}, 100001);
    const QVariant stored = defaults.object(CollapsedGroupsStore::key(100001));
    // The type check tells a stored empty list from a missing value, since toStringList() is empty
    // for both.
    EXPECT_EQ(stored.typeId(), QMetaType::QStringList);
    EXPECT_TRUE(stored.toStringList().isEmpty());
    EXPECT_TRUE(store.load(100001).isEmpty());
}

TEST_F(CollapsedGroupsStoreTest, AValueThatIsNotAnArrayOfStringsReadsAsNothingCollapsed)
{
    const QString key = CollapsedGroupsStore::key(100001);
    // One wrong element spoils the whole list: {"Work", 7} gives an empty set, not a set with
    // "Work".
    const QVariant values[] = {
        QVariant(QStringLiteral("Work")),
        QVariant(42),
        QVariant(QVariantList{QStringLiteral("Work"), 7}),
        QVariant(QVariantMap{{QStringLiteral("Work"), true}}),
    };
    for (const QVariant& value : values) {
        defaults.setObject(value, key);
        EXPECT_TRUE(store.load(100001).isEmpty()) << value.typeName();
    }
    // A generic list is accepted when all its elements are strings, although save stores a
    // QStringList.
    defaults.setObject(QVariantList{QStringLiteral("Work"), QStringLiteral("Home")}, key);
    EXPECT_EQ(store.load(100001), (QSet<QString>{"Work", "Home"}));
}

} // namespace
} // namespace zav::test
