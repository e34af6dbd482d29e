/*
 * Checks how preferences are kept per account in a settings file: the key they are stored under,
 * which owners are accepted, how damaged records load, and what a save guarantees. The tests write
 * raw records straight into the settings to reach states that a save would not produce, then load
 * them through the store. In the other direction they save through the store and inspect the raw
 * record, once from a second process. The fixture gives each test its own temporary file, so no
 * record carries over.
 */
#include "app/preferences/MacPreferencesStore.h"
#include "app/preferences/MacPreferencesStoreError.h"
#include "platform/settings/UserDefaults.h"
#include "tests/settings/UserDefaultsProcess.h"
#include "tests/support/Thrown.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zav {
namespace {

// The lowest owner number the store accepts; 99999 is already refused.
constexpr quint64 uin = 100000;

class MacPreferencesStoreTest : public testing::Test {
protected:
    // The order of these members matters: each initialiser uses the one before it, and destruction
    // in reverse order removes the folder only after the store and the settings are gone.
    QTemporaryDir folder;
    QString filePath = folder.filePath(QStringLiteral("defaults.conf"));
    UserDefaults defaults{filePath};
    MacPreferencesStore store{defaults, MacPreferencesStore::applicationNamespace};

    // Writes under the store's own key but past its checks, so a test can plant a malformed record
    // or one for an owner that save() refuses.
    void storeRecord(const QVariant& record, quint64 owner = uin)
    {
        defaults.setObject(record, store.recordKey(owner));
    }

    // Gives the error case that save() throws, or nullopt when it throws nothing, so success is
    // checked by comparing with nullopt.
    std::optional<MacPreferencesStoreError::Case> saveFailure(const MacPreferences& preferences, quint64 owner)
    {
        return test::caseThrownBy<MacPreferencesStoreError>([&] { store.save(preferences, owner); },
                                                            &MacPreferencesStoreError::errorCase);
    }
};

// Notifications are off and one option is set, both unlike the fallback, so a load that wrongly
// gave up on this record would show.
QVariantMap validRecord()
{
    return {
        {QStringLiteral("schema"), 3},
        {QStringLiteral("show_message_notifications"), false},
        {QStringLiteral("visual_skin"), QStringLiteral("Old style legacy")},
        {QStringLiteral("options"), QVariantMap{{QStringLiteral("confirmExit"), true}}},
    };
}

// An invalid QVariant removes the key instead of storing an empty value. The record is taken by
// value, so the caller's copy stays as it was.
QVariantMap with(QVariantMap record, const QString& key, const QVariant& value)
{
    if (value.isValid())
        record.insert(key, value);
    else
        record.remove(key);
    return record;
}

// What validRecord() must load as; a change to one needs the same change in the other.
const MacPreferences validLoaded{false, MacVisualSkin::oldStyleLegacy, {{QStringLiteral("confirmExit"), true}}};

TEST_F(MacPreferencesStoreTest, RecordKeyJoinsNamespaceUINAndVersion)
{
    EXPECT_EQ(store.recordKey(100000), QStringLiteral("net.zav2.macos.preferences.uin.100000.v1"));
    EXPECT_EQ(MacPreferencesStore(defaults, QStringLiteral("x")).recordKey(150000000),
              QStringLiteral("x.uin.150000000.v1"));
}

TEST_F(MacPreferencesStoreTest, AnAccountWithoutARecordGetsTheFallback)
{
    EXPECT_EQ(store.load(uin), MacPreferences::fallback());
    EXPECT_EQ(store.load(uin).visualSkin, MacVisualSkin::oldStyleLegacy);
}

TEST_F(MacPreferencesStoreTest, UINsOutsideTheRangeLoadTheFallbackAndSaveNothing)
{
    const MacPreferences preferences{false, MacVisualSkin::murvale, {}};
    // Zero and the two numbers just outside the range of 100000 to 150000000.
    for (const quint64 owner : {quint64(0), quint64(99999), quint64(150000001)}) {
        SCOPED_TRACE(owner);
        // A perfectly valid record is planted first, so getting the fallback proves that the owner
        // is refused and not that the record is absent.
        storeRecord(validRecord(), owner);
        EXPECT_EQ(store.load(owner), MacPreferences::fallback());

        // The planted record has to go, or the last check could not tell whether the refused save
        // wrote something.
        defaults.removeObject(store.recordKey(owner));
        EXPECT_EQ(saveFailure(preferences, owner), MacPreferencesStoreError::Case::invalidOwner);
        EXPECT_FALSE(defaults.object(store.recordKey(owner)).isValid());
    }
    // Both ends of the range belong to it.
    for (const quint64 owner : {quint64(100000), quint64(150000000)}) {
        SCOPED_TRACE(owner);
        EXPECT_EQ(saveFailure(preferences, owner), std::nullopt);
        EXPECT_EQ(store.load(owner), preferences);
    }
}

TEST_F(MacPreferencesStoreTest, LoadsStoredRecordsByTheirRules)
{
    // A default-constructed QVariant is invalid, which makes with() drop the key.
    const QVariant missing;
    const QString schema = QStringLiteral("schema");
    const QString notifications = QStringLiteral("show_message_notifications");
    const QString skin = QStringLiteral("visual_skin");
    const QString options = QStringLiteral("options");
    // A missing or unreadable skin becomes Murvale, not the legacy skin of the fallback, while the
    // other fields keep their stored values.
    MacPreferences murvaleSkin = validLoaded;
    murvaleSkin.visualSkin = MacVisualSkin::murvale;
    // Options that cannot be read are emptied as a whole: one number among the Booleans also
    // discards the valid confirmExit beside it.
    MacPreferences noOptions = validLoaded;
    noOptions.options.clear();

    // Damage has three degrees. A bad schema or notifications value rejects the whole record, a
    // bad skin or options value replaces just that field, and unknown or default options are
    // dropped one by one. Types are strict: schema 3 is accepted as a 32-bit or 64-bit integer,
    // but not as "3", true or 3.0.
    const struct {
        const char* name;
        QVariant record;
        MacPreferences expected;
    } cases[] = {
        {"valid", validRecord(), validLoaded},
        {"schema 1", with(validRecord(), schema, 1), validLoaded},
        {"schema 2", with(validRecord(), schema, 2), validLoaded},
        {"schema as a 64-bit integer", with(validRecord(), schema, qlonglong(3)), validLoaded},
        {"schema 0", with(validRecord(), schema, 0), MacPreferences::fallback()},
        {"schema 4", with(validRecord(), schema, 4), MacPreferences::fallback()},
        {"schema as text", with(validRecord(), schema, QStringLiteral("3")), MacPreferences::fallback()},
        {"schema as a Boolean", with(validRecord(), schema, true), MacPreferences::fallback()},
        {"schema as a fraction", with(validRecord(), schema, 3.0), MacPreferences::fallback()},
        {"schema missing", with(validRecord(), schema, missing), MacPreferences::fallback()},
        {"notifications missing", with(validRecord(), notifications, missing), MacPreferences::fallback()},
        {"notifications as text", with(validRecord(), notifications, QStringLiteral("false")),
         MacPreferences::fallback()},
        {"notifications as a number", with(validRecord(), notifications, 0), MacPreferences::fallback()},
        {"skin missing", with(validRecord(), skin, missing), murvaleSkin},
        {"skin in another letter case", with(validRecord(), skin, QStringLiteral("old style legacy")), murvaleSkin},
        {"skin unknown", with(validRecord(), skin, QStringLiteral("Blue")), murvaleSkin},
        {"skin not text", with(validRecord(), skin, 1), murvaleSkin},
        {"skin Murvale", with(validRecord(), skin, QStringLiteral("Murvale")), murvaleSkin},
        {"options missing", with(validRecord(), options, missing), noOptions},
        {"options not a dictionary", with(validRecord(), options, QStringList{QStringLiteral("confirmExit")}),
         noOptions},
        {"options with one non-Boolean value",
         with(validRecord(), options,
              QVariantMap{{QStringLiteral("confirmExit"), true}, {QStringLiteral("alwaysOnTop"), 1}}),
         noOptions},
        {"options at their defaults and unknown keys are dropped",
         with(validRecord(), options,
              QVariantMap{{QStringLiteral("eventSounds"), true},
                          {QStringLiteral("confirmExit"), true},
                          {QStringLiteral("sortByStatus"), false},
                          {QStringLiteral("noSuchOption"), true}}),
         MacPreferences{false,
                        MacVisualSkin::oldStyleLegacy,
                        {{QStringLiteral("confirmExit"), true}, {QStringLiteral("sortByStatus"), false}}}},
        {"not a dictionary", QVariant(QStringLiteral("record")), MacPreferences::fallback()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row overwrites the record of the row before, under the same key.
        storeRecord(c.record);
        EXPECT_EQ(store.load(uin), c.expected);
    }
}

TEST_F(MacPreferencesStoreTest, SavedValuesLoadEqualAndAreWrittenWithSchema3)
{
    const MacPreferences values[] = {
        MacPreferences::defaults(),
        MacPreferences::fallback(),
        {false, MacVisualSkin::murvale, {{QStringLiteral("confirmExit"), true}}},
        {true,
         MacVisualSkin::oldStyleLegacy,
         {{QStringLiteral("eventSounds"), false},
          {QStringLiteral("showUnreadInMenuBar"), false},
          {QStringLiteral("suppressIdleAlerts"), true}}},
    };
    for (const MacPreferences& preferences : values) {
        // A record with schema 1 is there beforehand, so finding 3 afterwards shows that the save
        // replaced it.
        storeRecord(with(validRecord(), QStringLiteral("schema"), 1));
        EXPECT_EQ(saveFailure(preferences, uin), std::nullopt);
        EXPECT_EQ(store.load(uin), preferences);
        EXPECT_EQ(defaults.dictionary(store.recordKey(uin))->value(QStringLiteral("schema")), QVariant(3));
    }
}

TEST_F(MacPreferencesStoreTest, AValueBreakingTheOptionsRuleIsWrittenButFailsTheReadBack)
{
    // Loading drops both of these options, so what is read back has fewer entries than what was
    // saved. For eventSounds, which is on by default, {eventSounds, alwaysOnTop} comes back as
    // {alwaysOnTop}, and the save reports the difference.
    const struct {
        const char* name;
        QMap<QString, bool> options;
    } cases[] = {
        {"an option at its default", {{QStringLiteral("eventSounds"), true}}},
        {"a key that is no option", {{QStringLiteral("noSuchOption"), true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MacPreferences preferences{false, MacVisualSkin::murvale, c.options};
        // A legitimate option beside the bad one: it is still there after the failure, which shows
        // that the record was written before the check and is not rolled back.
        preferences.options.insert(QStringLiteral("alwaysOnTop"), true);

        EXPECT_EQ(saveFailure(preferences, uin), MacPreferencesStoreError::Case::readbackFailed);

        EXPECT_EQ(store.load(uin),
                  (MacPreferences{false, MacVisualSkin::murvale, {{QStringLiteral("alwaysOnTop"), true}}}));
    }
}

TEST_F(MacPreferencesStoreTest, PreferencesSavedInOneProcessLoadIdenticallyInAnother)
{
    // Works on the same file, so it sees what has reached the disk and not what this process holds
    // in memory.
    const test::UserDefaultsProcess otherProcess(filePath);
    const MacPreferences preferences{false, MacVisualSkin::murvale, {{QStringLiteral("confirmExit"), true}}};
    store.save(preferences, uin);

    const QVariant written = otherProcess.read(store.recordKey(uin));
    ASSERT_EQ(written.typeId(), QMetaType::QVariantMap);
    const QVariantMap record = written.toMap();
    EXPECT_EQ(record.size(), 4);
    // The types must survive the file format as well as the values, since loading refuses a schema
    // or a notifications flag of another type.
    EXPECT_EQ(record.value(QStringLiteral("schema")).typeId(), QMetaType::Int);
    EXPECT_EQ(record.value(QStringLiteral("show_message_notifications")).typeId(), QMetaType::Bool);
    EXPECT_EQ(record.value(QStringLiteral("visual_skin")), QVariant(QStringLiteral("Murvale")));
    EXPECT_EQ(record.value(QStringLiteral("options")).toMap().value(QStringLiteral("confirmExit")).typeId(),
              QMetaType::Bool);

    // And back: what the other process writes, this one loads.
    otherProcess.write(store.recordKey(uin + 1), validRecord());
    // A new object on the same file, and an owner this test has not used before, keep earlier
    // state in this process out of the result.
    UserDefaults freshDefaults(filePath);
    EXPECT_EQ(MacPreferencesStore(freshDefaults, MacPreferencesStore::applicationNamespace).load(uin + 1),
              validLoaded);
}

} // namespace
} // namespace zav
