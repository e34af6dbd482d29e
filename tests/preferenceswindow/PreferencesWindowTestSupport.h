/*
 * Gives the preferences window tests a fixture with a window on its own temporary settings file,
 * lookups of its controls by object name, and a signed-in state to pass to update(). The lookups
 * go through control(), which throws when nothing matches, so a test can use the reference without
 * a null check.
 */
#pragma once

#include "app/preferences/MacPreferencesStore.h"
#include "app/theme/ClassicOptionButton.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "platform/settings/UserDefaults.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zav::test {

inline constexpr quint64 ownerUIN = 100000;

template<class Control = QWidget>
Control& control(const QWidget& window, const QString& name)
{
    // Searches all descendants. A child with the right name but another type counts as not found.
    auto* found = window.findChild<Control*>(name);
    if (!found)
        throw std::runtime_error("no control named " + name.toStdString());
    return *found;
}

inline ApplicationState signedInState(quint64 uin = ownerUIN)
{
    ApplicationState state;
    state.activeUIN = uin;
    state.displayName = QStringLiteral("Ann");
    return state;
}

// A window on a private preferences file, signed in as ownerUIN unless a test says otherwise.
class PreferencesWindowFixture : public testing::Test {
public: // table-driven cases reach the fixture from lambdas
    // Declaration order matters: defaults needs the folder's path, store needs defaults and window
    // needs store. They are destroyed in reverse, so the window goes before the store and the
    // folder last.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    MacPreferencesStore store{defaults, MacPreferencesStore::applicationNamespace};
    ScriptedAlertPresenter alerts;
    // With true the ZAV skin can be chosen; the skin test covers false as well.
    PreferencesWindowController window{store, true};

    ClassicOptionButton& option(MacPreferenceOption which)
    {
        return control<ClassicOptionButton>(window, QStringLiteral("preference.") + rawValue(which));
    }
    ClassicOptionButton& box(const char* name) { return control<ClassicOptionButton>(window, QLatin1String(name)); }
    QAbstractButton& button(const char* name) { return control<QAbstractButton>(window, QLatin1String(name)); }
    bool applyEnabled() { return button("applyButton").isEnabled(); }
    bool restoreEnabled() { return button("restoreButton").isEnabled(); }
};

} // namespace zav::test
