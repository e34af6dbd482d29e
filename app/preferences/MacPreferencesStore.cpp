/*
 * Reads and writes one dictionary per account. Loading checks the UIN, the schema and the
 * notifications flag, and gives up the whole record if one of them fails; the skin and the options
 * are then repaired separately. Saving writes the record and compares it with what loading
 * returns, so the rules of load also decide what save accepts.
 */
#include "app/preferences/MacPreferencesStore.h"

#include "app/preferences/MacPreferencesStoreError.h"
#include "domain/Limits.h"
#include "platform/settings/UserDefaults.h"

#include <QVariantMap>

namespace zav {
namespace {

const QString schemaKey = QStringLiteral("schema");
const QString notificationsKey = QStringLiteral("show_message_notifications");
const QString skinKey = QStringLiteral("visual_skin");
const QString optionsKey = QStringLiteral("options");

// Raising this number also widens what isReadableSchema accepts. A record with schema 4 is refused
// today and loads as the fallback.
constexpr int writtenSchema = 3;

// An integer from 1 to the schema this program writes; every such record reads the same way.
bool isReadableSchema(const QVariant& value)
{
    // The type is tested before the number because QVariant would also convert text such as "2". A
    // missing key gives an invalid variant and ends in the default branch.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong() >= 1 && value.toLongLong() <= writtenSchema;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong() >= 1 && value.toULongLong() <= writtenSchema;
    default:
        return false;
    }
}

// The stored options as a whole, or nothing when any entry is not a Boolean.
QMap<QString, bool> storedOptions(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    QMap<QString, bool> options;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One bad entry discards the good ones too: alwaysOnTop = true beside startHidden =
        // integer 1 gives an empty map, so both options return to their built-in values.
        if (it.value().typeId() != QMetaType::Bool)
            return {};
        options.insert(it.key(), it.value().toBool());
    }
    return options;
}

} // namespace

MacPreferencesStore::MacPreferencesStore(UserDefaults& defaults, QString namespace_)
    : m_defaults(defaults)
    , m_namespace(std::move(namespace_))
{
}

QString MacPreferencesStore::recordKey(quint64 uin) const
{
    return m_namespace + QStringLiteral(".uin.") + QString::number(uin) + QStringLiteral(".v1");
}

MacPreferences MacPreferencesStore::load(quint64 uin) const
{
    if (!ZAV2Limits::isValidUIN(uin))
        return MacPreferences::fallback();
    const std::optional<QVariantMap> record = m_defaults.dictionary(recordKey(uin));
    if (!record || !isReadableSchema(record->value(schemaKey)))
        return MacPreferences::fallback();
    const QVariant notifications = record->value(notificationsKey);
    if (notifications.typeId() != QMetaType::Bool)
        return MacPreferences::fallback();

    MacPreferences preferences;
    preferences.showMessageNotifications = notifications.toBool();

    const QVariant skin = record->value(skinKey);
    const std::optional<MacVisualSkin> storedSkin = skin.typeId() == QMetaType::QString
        ? macVisualSkinFromRawValue(skin.toString())
        : std::nullopt;
    // An unknown skin takes the one from defaults(), murvale, and not the oldStyleLegacy of
    // fallback(), because the rest of the record is still used.
    preferences.visualSkin = storedSkin.value_or(MacPreferences::defaults().visualSkin);

    const QMap<QString, bool> stored = storedOptions(record->value(optionsKey));
    // Walking the known options drops stored keys that name none. Entries equal to the built-in
    // value go as well: userTooltips = true is left out, userTooltips = false is kept.
    for (const MacPreferenceOption option : allMacPreferenceOptions) {
        const auto entry = stored.constFind(rawValue(option));
        if (entry != stored.cend() && *entry != builtInDefault(option))
            preferences.options.insert(rawValue(option), *entry);
    }
    return preferences;
}

void MacPreferencesStore::save(const MacPreferences& preferences, quint64 uin)
{
    if (!ZAV2Limits::isValidUIN(uin))
        throw MacPreferencesStoreError::invalidOwner();

    QVariantMap options;
    // Entries are copied unfiltered. With alwaysOnTop = false in the map, the record is written,
    // load drops the entry as equal to its default, the comparison differs and save throws.
    for (auto it = preferences.options.cbegin(); it != preferences.options.cend(); ++it)
        options.insert(it.key(), it.value());
    const QVariantMap record{
        {schemaKey, writtenSchema},
        {notificationsKey, preferences.showMessageNotifications},
        {skinKey, rawValue(preferences.visualSkin)},
        {optionsKey, options},
    };
    const bool written = m_defaults.setObject(record, recordKey(uin));

    // Loading normalises the options, so a value that breaks their rule fails here too.
    if (!written || load(uin) != preferences)
        throw MacPreferencesStoreError::readbackFailed();
}

} // namespace zav
