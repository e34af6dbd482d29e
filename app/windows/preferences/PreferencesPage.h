#pragma once

#include "app/preferences/MacPreferenceOption.h"

#include <QString>

#include <array>
#include <optional>

namespace zav {

// The pages of the preferences window. The raw value (the case name) names the page's
// widget in the page container; the pages in this order are the rows of the category list.
enum class PreferencesPage {
    general,
    contactList,
    statusMode,
    connections,
    events,
    shortcuts,
    securityPrivacy,
    account,
};

inline constexpr std::array<PreferencesPage, 8> allPreferencesPages{
    PreferencesPage::general,    PreferencesPage::contactList, PreferencesPage::statusMode,
    PreferencesPage::connections, PreferencesPage::events,     PreferencesPage::shortcuts,
    PreferencesPage::securityPrivacy, PreferencesPage::account,
};

// Every page has its row, Account included: it is the only way to the account's deletion.
inline constexpr int preferencesCategoryRows = static_cast<int>(allPreferencesPages.size());

QString rawValue(PreferencesPage page);
// The title of the category row, the window's page title line and the page's tab.
QString title(PreferencesPage page);
int categoryRow(PreferencesPage page);
std::optional<PreferencesPage> pageOfCategoryRow(int row);
// Pages whose contents Restore Defaults can reset.
bool hasRestorableDefaults(PreferencesPage page);
// The page an option's checkbox is on.
PreferencesPage pageOf(MacPreferenceOption option);

} // namespace zav
