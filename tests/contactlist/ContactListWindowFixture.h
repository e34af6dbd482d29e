#pragma once

#include "app/preferences/MacPreferences.h"
#include "app/theme/ClassicTheme.h"
#include "app/windows/contactlist/ContactListModel.h"
#include "app/windows/contactlist/ContactListTableView.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "infrastructure/mock/MockMessengerService.h"
#include "platform/graphics/Appearance.h"
#include "platform/settings/UserDefaults.h"
#include "tests/contactlist/ContactListTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zav::test {

inline constexpr quint64 mockUIN = 100000;

// The signed-in state of the built-in mock account: "Friends" with Mirela (online, both
// badges), Anselm (away), Teodora (do not disturb) and Kasimir (offline).
inline ApplicationState mockState()
{
    return MockMessengerService::signedInState(mockUIN, QStringLiteral("Murvale User"));
}

inline MacPreferences preferencesWith(std::initializer_list<std::pair<MacPreferenceOption, bool>> options,
                                      MacVisualSkin skin = MacVisualSkin::murvale)
{
    MacPreferences preferences = MacPreferences::defaults();
    preferences.visualSkin = skin;
    for (const auto& [option, on] : options)
        preferences.options.insert(rawValue(option), on);
    return preferences;
}

// A contact-list window over a user-defaults file of its own, in the light appearance, with
// a scripted alert presenter in place.
class ContactListWindowFixture : public ::testing::Test {
protected:
    ContactListWindowFixture()
    {
        setAppearanceOverride(Appearance::light);
        ClassicTheme::setCurrentSkin(MacPreferences::fallback().visualSkin);
        restart();
    }
    ~ContactListWindowFixture() override { setAppearanceOverride(std::nullopt); }

    // A new window over a new user-defaults object on the same file: a restart.
    void restart()
    {
        controller.reset();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        controller = std::make_unique<ContactListWindowController>(*defaults);
    }

    QStringList shownRows() const { return describe(controller->rows()); }
    ContactListTableView& table() const { return *controller->table(); }
    const ContactListModel& model() const { return static_cast<const ContactListModel&>(*table().model()); }

    // Selects the first row whose description (see describe) is the given text.
    void select(const QString& description)
    {
        const int row = int(shownRows().indexOf(description));
        ASSERT_GE(row, 0) << description;
        table().selectRow(row);
    }
    QString selectedRow() const
    {
        const int row = table().selectedRow();
        return row < 0 ? QStringLiteral("none") : shownRows().at(row);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ContactListWindowController> controller;
    ScriptedAlertPresenter alerts;
};

} // namespace zav::test
