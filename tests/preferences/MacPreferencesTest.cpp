/*
 * Checks the preferences value type by itself, without storage: the names and built-in defaults of
 * its options, its two ready-made values and its equality. An option is looked up in a map that
 * holds the user's choices, and the built-in default answers when the map has no entry for it.
 */
#include "app/preferences/MacPreferences.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

TEST(MacPreferencesTest, OptionsKnowTheirRawValuesAndDefaults)
{
    // The rows stand in the order of allMacPreferenceOptions, because the loop compares the two by
    // index.
    const struct {
        MacPreferenceOption option;
        const char* raw;
        bool defaultValue;
    } cases[] = {
        {MacPreferenceOption::confirmExit, "confirmExit", false},
        {MacPreferenceOption::alwaysOnTop, "alwaysOnTop", false},
        {MacPreferenceOption::popupOnMessage, "popupOnMessage", false},
        {MacPreferenceOption::userTooltips, "userTooltips", true},
        {MacPreferenceOption::sortByStatus, "sortByStatus", true},
        {MacPreferenceOption::startHidden, "startHidden", false},
        {MacPreferenceOption::eventSounds, "eventSounds", true},
        {MacPreferenceOption::messageSound, "messageSound", true},
        {MacPreferenceOption::contactOnlineSound, "contactOnlineSound", false},
        {MacPreferenceOption::authorizationSound, "authorizationSound", false},
        {MacPreferenceOption::highlightUnread, "highlightUnread", true},
        {MacPreferenceOption::suppressIdleAlerts, "suppressIdleAlerts", false},
        {MacPreferenceOption::showUnreadInMenuBar, "showUnreadInMenuBar", true},
    };
    // Stops the test when the sizes differ, which keeps the indexing below in bounds and makes a
    // new option need a row here.
    ASSERT_EQ(std::size(cases), allMacPreferenceOptions.size());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allMacPreferenceOptions[index], c.option);
        EXPECT_EQ(rawValue(c.option), QLatin1String(c.raw));
        EXPECT_EQ(macPreferenceOptionFromRawValue(QLatin1String(c.raw)), c.option);
        EXPECT_EQ(builtInDefault(c.option), c.defaultValue);
        // Empty options answer with the built-in default; a stored value wins.
        EXPECT_EQ(MacPreferences::defaults().isEnabled(c.option), c.defaultValue);
        // Storing the opposite of the default tells the two sources apart: confirmExit is off by
        // default, so a stored true must read as true.
        MacPreferences flipped;
        flipped.options.insert(QLatin1String(c.raw), !c.defaultValue);
        EXPECT_EQ(flipped.isEnabled(c.option), !c.defaultValue);
    }
    // Names match exactly: another letter case, an empty name or a trailing space finds no option.
    for (const char* other : {"ConfirmExit", "confirmexit", "", "confirmExit "})
        EXPECT_EQ(macPreferenceOptionFromRawValue(QLatin1String(other)), std::nullopt) << other;
}

TEST(MacPreferencesTest, DefaultsAndFallbackDifferOnlyInTheSkin)
{
    EXPECT_EQ(MacPreferences::defaults(), (MacPreferences{true, MacVisualSkin::murvale, {}}));
    EXPECT_EQ(MacPreferences::fallback(), (MacPreferences{true, MacVisualSkin::oldStyleLegacy, {}}));
    EXPECT_NE(MacPreferences::defaults(), MacPreferences::fallback());
}

TEST(MacPreferencesTest, EqualWhenEveryFieldIsEqual)
{
    const MacPreferences base{true, MacVisualSkin::murvale, {{QStringLiteral("confirmExit"), true}}};
    MacPreferences other = base;
    EXPECT_EQ(other, base);
    // The key stays and its value changes, so equality has to compare values too. Each later step
    // starts again from base, so that a single field is responsible for the inequality.
    other.options[QStringLiteral("confirmExit")] = false;
    EXPECT_NE(other, base);
    other = base;
    other.showMessageNotifications = false;
    EXPECT_NE(other, base);
    other = base;
    other.visualSkin = MacVisualSkin::oldStyleLegacy;
    EXPECT_NE(other, base);
}

} // namespace
} // namespace zav
