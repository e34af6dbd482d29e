#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zav {

// Identifiers of the menu items whose enabling follows the signed-in state; the menus
// recognise their items again by these texts.
enum class MacMenuIdentifier {
    preferences,
    accountDetails,
    activeSessions,
    securityPrivacy,
    notifications,
    messageArchive,
    changePassword,
    changeActiveUser,
    signOut,
    presence,
};

inline constexpr std::array<MacMenuIdentifier, 10> allMacMenuIdentifiers{
    MacMenuIdentifier::preferences,     MacMenuIdentifier::accountDetails, MacMenuIdentifier::activeSessions,
    MacMenuIdentifier::securityPrivacy, MacMenuIdentifier::notifications,  MacMenuIdentifier::messageArchive,
    MacMenuIdentifier::changePassword,  MacMenuIdentifier::changeActiveUser, MacMenuIdentifier::signOut,
    MacMenuIdentifier::presence,
};

QString rawValue(MacMenuIdentifier identifier);

// Exactly the raw values, case-sensitive; any other text names no identifier.
std::optional<MacMenuIdentifier> macMenuIdentifierFromRawValue(const QString& raw);

} // namespace zav
