/*
 * Ties each on/off option to the text key it is stored under and to its built-in value. The lookup
 * from text runs the forward mapping over allMacPreferenceOptions, so the two directions cannot
 * disagree. MacPreferences reads its sparse map through these keys and falls back to the built-in
 * value, and the store uses both to decide which stored entries to keep.
 */
#include "app/preferences/MacPreferenceOption.h"

namespace zav {

QString rawValue(MacPreferenceOption option)
{
    // There is no default label, so a compiler that checks enum switches can point out an option
    // added without a key.
    switch (option) {
    case MacPreferenceOption::confirmExit:
        return QStringLiteral("confirmExit");
    case MacPreferenceOption::alwaysOnTop:
        return QStringLiteral("alwaysOnTop");
    case MacPreferenceOption::popupOnMessage:
        return QStringLiteral("popupOnMessage");
    case MacPreferenceOption::userTooltips:
        return QStringLiteral("userTooltips");
    case MacPreferenceOption::sortByStatus:
        return QStringLiteral("sortByStatus");
    case MacPreferenceOption::startHidden:
        return QStringLiteral("startHidden");
    case MacPreferenceOption::eventSounds:
        return QStringLiteral("eventSounds");
    case MacPreferenceOption::messageSound:
        return QStringLiteral("messageSound");
    case MacPreferenceOption::contactOnlineSound:
        return QStringLiteral("contactOnlineSound");
    case MacPreferenceOption::authorizationSound:
        return QStringLiteral("authorizationSound");
    case MacPreferenceOption::highlightUnread:
        return QStringLiteral("highlightUnread");
    case MacPreferenceOption::suppressIdleAlerts:
        return QStringLiteral("suppressIdleAlerts");
    case MacPreferenceOption::showUnreadInMenuBar:
        return QStringLiteral("showUnreadInMenuBar");
    }
    return {};
}

std::optional<MacPreferenceOption> macPreferenceOptionFromRawValue(const QString& raw)
{
    // An option missing from the array is not found here, even when rawValue has a key for it.
    for (const MacPreferenceOption option : allMacPreferenceOptions) {
        if (rawValue(option) == raw)
            return option;
    }
    return std::nullopt;
}

bool builtInDefault(MacPreferenceOption option)
{
    // Changing an answer also changes what existing records mean: an option without an entry
    // follows the new value at once.
    switch (option) {
    case MacPreferenceOption::userTooltips:
    case MacPreferenceOption::sortByStatus:
    case MacPreferenceOption::eventSounds:
    case MacPreferenceOption::messageSound:
    case MacPreferenceOption::highlightUnread:
    case MacPreferenceOption::showUnreadInMenuBar:
        return true;
    case MacPreferenceOption::confirmExit:
    case MacPreferenceOption::alwaysOnTop:
    case MacPreferenceOption::popupOnMessage:
    case MacPreferenceOption::startHidden:
    case MacPreferenceOption::contactOnlineSound:
    case MacPreferenceOption::authorizationSound:
    case MacPreferenceOption::suppressIdleAlerts:
        return false;
    }
    return false;
}

} // namespace zav
