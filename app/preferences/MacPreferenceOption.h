#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zav {

// The on/off options of an account's local preferences. The raw value (the case name) is
// the key the option is stored under; the order is the one every page and loop walks.
enum class MacPreferenceOption {
    confirmExit,
    alwaysOnTop,
    popupOnMessage,
    userTooltips,
    sortByStatus,
    startHidden,
    eventSounds,
    messageSound,
    contactOnlineSound,
    authorizationSound,
    highlightUnread,
    suppressIdleAlerts,
    showUnreadInMenuBar,
};

inline constexpr std::array<MacPreferenceOption, 13> allMacPreferenceOptions{
    MacPreferenceOption::confirmExit,        MacPreferenceOption::alwaysOnTop,
    MacPreferenceOption::popupOnMessage,     MacPreferenceOption::userTooltips,
    MacPreferenceOption::sortByStatus,       MacPreferenceOption::startHidden,
    MacPreferenceOption::eventSounds,        MacPreferenceOption::messageSound,
    MacPreferenceOption::contactOnlineSound, MacPreferenceOption::authorizationSound,
    MacPreferenceOption::highlightUnread,    MacPreferenceOption::suppressIdleAlerts,
    MacPreferenceOption::showUnreadInMenuBar,
};

QString rawValue(MacPreferenceOption option);
// Exactly the thirteen raw values, case-sensitive; any other text names no option.
std::optional<MacPreferenceOption> macPreferenceOptionFromRawValue(const QString& raw);
// What an option is when the preferences hold no value for it.
bool builtInDefault(MacPreferenceOption option);

} // namespace zav
