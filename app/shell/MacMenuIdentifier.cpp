/*
 * Translates menu identifiers to their texts and back. The switch holds the only table of texts,
 * and the reverse lookup searches it through allMacMenuIdentifiers, so a new identifier needs both
 * a case here and an entry in that array.
 */
#include "app/shell/MacMenuIdentifier.h"

namespace zav {

QString rawValue(MacMenuIdentifier identifier)
{
    switch (identifier) {
    case MacMenuIdentifier::preferences:
        return QStringLiteral("preferences");
    case MacMenuIdentifier::accountDetails:
        return QStringLiteral("accountDetails");
    case MacMenuIdentifier::activeSessions:
        return QStringLiteral("activeSessions");
    case MacMenuIdentifier::securityPrivacy:
        return QStringLiteral("securityPrivacy");
    case MacMenuIdentifier::notifications:
        return QStringLiteral("notifications");
    case MacMenuIdentifier::messageArchive:
        return QStringLiteral("messageArchive");
    case MacMenuIdentifier::changePassword:
        return QStringLiteral("changePassword");
    case MacMenuIdentifier::changeActiveUser:
        return QStringLiteral("changeActiveUser");
    case MacMenuIdentifier::signOut:
        return QStringLiteral("signOut");
    case MacMenuIdentifier::presence:
        return QStringLiteral("presence");
    }
    return {};
}

// Compares the texts one by one; an identifier left out of the array would never be found, even
// with a text of its own.
std::optional<MacMenuIdentifier> macMenuIdentifierFromRawValue(const QString& raw)
{
    for (const MacMenuIdentifier identifier : allMacMenuIdentifiers) {
        if (rawValue(identifier) == raw)
            return identifier;
    }
    return std::nullopt;
}

} // namespace zav
