/*
 * Maps each preferences page to its identifier, its title and its row in the category list, and
 * each option to the page it belongs to. The window uses these to name its pages and to decide
 * what Restore Defaults resets.
 */
#include "app/windows/preferences/PreferencesPage.h"

namespace zav {

QString rawValue(PreferencesPage page)
{
    switch (page) {
    case PreferencesPage::general:
        return QStringLiteral("general");
    case PreferencesPage::contactList:
        return QStringLiteral("contactList");
    case PreferencesPage::statusMode:
        return QStringLiteral("statusMode");
    case PreferencesPage::connections:
        return QStringLiteral("connections");
    case PreferencesPage::events:
        return QStringLiteral("events");
    case PreferencesPage::shortcuts:
        return QStringLiteral("shortcuts");
    case PreferencesPage::securityPrivacy:
        return QStringLiteral("securityPrivacy");
    case PreferencesPage::account:
        return QStringLiteral("account");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so
    // compilers can warn when a new page is left out.
    return {};
}

QString title(PreferencesPage page)
{
    switch (page) {
    case PreferencesPage::general:
        return QStringLiteral("General");
    case PreferencesPage::contactList:
        return QStringLiteral("Contact List");
    case PreferencesPage::statusMode:
        return QStringLiteral("Status Mode");
    case PreferencesPage::connections:
        return QStringLiteral("Connections");
    case PreferencesPage::events:
        return QStringLiteral("Events");
    case PreferencesPage::shortcuts:
        return QStringLiteral("Shortcuts");
    case PreferencesPage::securityPrivacy:
        return QStringLiteral("Security & Privacy");
    case PreferencesPage::account:
        return QStringLiteral("Account");
    }
    return {};
}

int categoryRow(PreferencesPage page)
{
    // Relies on the enumerators and allPreferencesPages having the same order: events is 4 here,
    // and allPreferencesPages[4] is events. Reordering only one of them would make rows open the
    // wrong pages.
    return static_cast<int>(page);
}

std::optional<PreferencesPage> pageOfCategoryRow(int row)
{
    // Rejects a list's "no row" value of -1 and anything past the last page before the row is used
    // as an index.
    if (row < 0 || row >= preferencesCategoryRows)
        return std::nullopt;
    return allPreferencesPages[static_cast<std::size_t>(row)];
}

bool hasRestorableDefaults(PreferencesPage page)
{
    // Shortcuts holds only text and Account only summaries and an action, so neither has a value
    // to reset.
    return page != PreferencesPage::shortcuts && page != PreferencesPage::account;
}

PreferencesPage pageOf(MacPreferenceOption option)
{
    // Must agree with the page whose make method adds the option's checkbox; otherwise Restore
    // Defaults would reset an option on a page the user is not looking at. The server privacy
    // choices are not options, so no case returns securityPrivacy.
    switch (option) {
    case MacPreferenceOption::confirmExit:
        return PreferencesPage::general;
    case MacPreferenceOption::alwaysOnTop:
    case MacPreferenceOption::popupOnMessage:
    case MacPreferenceOption::userTooltips:
    case MacPreferenceOption::sortByStatus:
        return PreferencesPage::contactList;
    case MacPreferenceOption::startHidden:
        return PreferencesPage::connections;
    case MacPreferenceOption::eventSounds:
    case MacPreferenceOption::messageSound:
    case MacPreferenceOption::contactOnlineSound:
    case MacPreferenceOption::authorizationSound:
    case MacPreferenceOption::highlightUnread:
        return PreferencesPage::events;
    case MacPreferenceOption::suppressIdleAlerts:
    case MacPreferenceOption::showUnreadInMenuBar:
        return PreferencesPage::statusMode;
    }
    return PreferencesPage::general;
}

} // namespace zav
