/*
 * Builds an AppCoordinator over a real ApplicationStore for the shell tests, with its settings and
 * account registry in a temporary folder. A test may first save preferences through the shared
 * defaults, then calls make, then signIn, which goes through the login window's own handler and
 * runs the event loop until the store has an active account. Beside the fixture are helpers that
 * capture event sounds and search a window's labels.
 */
#pragma once

#include "app/preferences/MacPreferencesStore.h"
#include "app/shell/AppCoordinator.h"
#include "app/shell/NotificationCenter.h"
#include "app/windows/signin/LoginWindowController.h"
#include "app/shell/SystemSound.h"
#include "app/store/ApplicationStore.h"
#include "platform/settings/UserDefaults.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestKeychainService.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zav {

// Records the event sounds instead of playing them.
class SoundRecorder {
public:
    // The hook captures this, so a recorder must stay where it was built. played is declared
    // before m_previous and so exists before a sound can reach it.
    SoundRecorder() : m_previous(setSystemSoundHook([this](const QString& name) { played.append(name); })) {}
    ~SoundRecorder() { setSystemSoundHook(std::move(m_previous)); }
    QStringList played;

private:
    SystemSoundHook m_previous;
};

// Compares the whole text, case included, over labels at any depth; a hidden label counts as well.
inline bool labelShows(const QWidget* window, const QString& text)
{
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

// A coordinator over a real store (mock mode unless asked otherwise), with its files in a
// private folder.
class AppCoordinatorTest : public testing::Test {
protected:
    AppCoordinatorTest() : defaults(folder.filePath("defaults.conf")) {}

    std::unique_ptr<AppCoordinator> make(QStringList arguments = {"murvale", "--mock"},
                                         QProcessEnvironment environment = {},
                                         std::unique_ptr<NotificationCenter> notificationCenter = nullptr)
    {
        ApplicationStoreServices services;
        services.bundle = BundleInfo();
        services.keychainService = test::uniqueKeychainService();
        services.accountRegistryPath = folder.filePath("accounts.json");
        auto store = std::make_unique<ApplicationStore>(arguments, environment, services);
        return std::make_unique<AppCoordinator>(std::move(store), preferencesStore(), defaults,
                                                std::move(notificationCenter));
    }

    MacPreferencesStore preferencesStore() { return MacPreferencesStore(defaults, MacPreferencesStore::applicationNamespace); }

    // A failed ASSERT here returns from this helper only, so the calling test carries on after it.
    void signIn(AppCoordinator& coordinator)
    {
        ASSERT_NE(coordinator.login(), nullptr);
        bool done = false;
        coordinator.login()->onSignIn("user@example.com", "password", [&](StoreResult<void> result) {
            EXPECT_TRUE(result.succeeded());
            done = true;
        });
        // A refused sign-in sets done too, but without an active account the wait still fails.
        ASSERT_TRUE(test::processEventsUntil([&] { return done && coordinator.state().activeUIN.has_value(); }));
        // The windows follow the store's changes within a frame; the tests look at them at once.
        coordinator.renderPendingChanges();
    }

    // Must stay declared before defaults, whose file path the constructor takes from it.
    QTemporaryDir folder;
    UserDefaults defaults;
};

} // namespace zav
