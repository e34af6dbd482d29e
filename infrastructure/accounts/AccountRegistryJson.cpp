/*
 * Converts the registry state to indented JSON and back, keeping dates as UTC text of exactly
 * twenty characters. Both directions share the key constants, and parseDateText reads back what
 * dateText writes; only fractions of a second are lost. A date that cannot be written or read
 * fails the whole conversion. Whether the UINs are valid and the active one is saved is checked by
 * AccountRegistryFile::load, not here.
 */
#include "infrastructure/accounts/AccountRegistryJson.h"

#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace zav::account_registry_json {

namespace {

const QString accountsKey = QStringLiteral("accounts");
const QString activeUINKey = QStringLiteral("activeUIN");
const QString displayNameKey = QStringLiteral("displayName");
const QString lastUsedAtKey = QStringLiteral("lastUsedAt");
const QString uinKey = QStringLiteral("uin");

// Parses exactly `digits` decimal digits at `position`; -1 when they are not there.
int digitsAt(const QString& text, qsizetype position, int digits)
{
    int value = 0;
    for (int index = 0; index < digits; ++index) {
        // The caller must have checked the length first, since at() requires a position inside the
        // text.
        const char16_t c = text.at(position + index).unicode();
        // Only ASCII digits pass; a sign or a space, which QString::toInt would accept, gives -1.
        if (c < u'0' || c > u'9')
            return -1;
        // For "2026" the value grows through 2, 20 and 202 to 2026.
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The ISO 8601 text of a date; nothing when it has none with a four-digit year.
std::optional<QString> dateText(Date date)
{
    // Rounds down also before 1970: -0.5 becomes -1, the last second of 1969, where a plain cast
    // would give 0.
    const double seconds = std::floor(date.secondsSince1970());
    // Four-digit years only: 0001-01-01 to 9999-12-31.
    constexpr double earliest = -62135596800.0;
    constexpr double latest = 253402300799.0;
    // The finite test is needed for NaN, which compares false with both bounds and would otherwise
    // reach the integer cast.
    if (!std::isfinite(seconds) || seconds < earliest || seconds > latest)
        return std::nullopt;
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc());
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<Date> parseDateText(const QString& text)
{
    // Exactly yyyy-MM-ddTHH:mm:ssZ: UTC, whole seconds.
    if (text.size() != 20 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u'T' ||
        text.at(13) != u':' || text.at(16) != u':' || text.at(19) != u'Z')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    // Catches the -1 of digitsAt and also year 0000, which dateText never writes. A month or day
    // of 00 passes here and is refused by the calendar check below.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate calendarDay(year, month, day);
    const QTime time(hour, minute, second);
    // Refuses well-formed but impossible values such as 2026-02-29 or a second of 60.
    if (!calendarDay.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment(calendarDay, time, QTimeZone::utc());
    return Date::fromSecondsSince1970(double(moment.toSecsSinceEpoch()));
}

} // namespace

QByteArray encode(const AccountRegistryState& state)
{
    QJsonArray accounts;
    // Written in list order, which matters because AccountRegistryFile::remove makes the first
    // remaining account active.
    for (const LocalAccount& account : state.accounts) {
        const std::optional<QString> lastUsedAt = dateText(account.lastUsedAt);
        if (!lastUsedAt)
            throw JsonEncodingError();
        accounts.append(QJsonObject{
            {displayNameKey, account.displayName},
            {lastUsedAtKey, *lastUsedAt},
            {uinKey, json::unsignedValue(account.uin)},
        });
    }
    QJsonObject root{{accountsKey, accounts}};
    // With no active account the key is left out, which optionalUInt64 in decode allows for.
    if (state.activeUIN)
        root.insert(activeUINKey, json::unsignedValue(*state.activeUIN));
    // QJsonObject keeps its keys sorted, so every object is written in ascending key order.
    return json::documentText(root, QJsonDocument::Indented);
}

AccountRegistryState decode(const QByteArray& document)
{
    const json::ObjectReader root(json::parseObject(document));
    AccountRegistryState state;
    state.activeUIN = root.optionalUInt64(activeUINKey);
    state.accounts = root.objects<LocalAccount>(accountsKey, [](const json::ObjectReader& reader) {
        LocalAccount account;
        account.uin = reader.uint64(uinKey);
        account.displayName = reader.string(displayNameKey);
        const std::optional<Date> lastUsedAt = parseDateText(reader.string(lastUsedAtKey));
        // The dereference that follows relies on failCorrupted leaving by an exception.
        if (!lastUsedAt)
            reader.failCorrupted(lastUsedAtKey);
        account.lastUsedAt = *lastUsedAt;
        return account;
    });
    return state;
}

} // namespace zav::account_registry_json
