/*
 * Registers pictures of the alerts that the application coordinator presents. Each render builds a
 * fresh coordinator on the mock service, calls one of its methods while PicturedAlerts collects
 * the alerts that come up, and picks one picture by its position. Pages share no settings or
 * accounts, because every coordinator keeps its files in its own temporary folder.
 */
#include "app/preferences/MacPreferencesStore.h"
#include "app/shell/AppCoordinator.h"
#include "app/store/ApplicationStore.h"
#include "app/windows/signin/LoginWindowController.h"
#include "platform/settings/UserDefaults.h"
#include "tools/gallery/Gallery.h"

#include <QTemporaryDir>

namespace zav::gallery {

namespace {

// A coordinator over the mock service, nobody signed in, with its files in a throwaway folder.
class MockCoordinator {
public:
    MockCoordinator()
        : m_defaults(m_folder.filePath(QStringLiteral("defaults.conf")))
    {
        ApplicationStoreServices services;
        services.bundle = BundleInfo();
        services.keychainService = QStringLiteral("net.zav2.gallery");
        services.accountRegistryPath = m_folder.filePath(QStringLiteral("accounts.json"));
        auto store = std::make_unique<ApplicationStore>(QStringList{QStringLiteral("murvale"), QStringLiteral("--mock")},
                                                        QProcessEnvironment(), services);
        m_coordinator = std::make_unique<AppCoordinator>(
            std::move(store), MacPreferencesStore(m_defaults, MacPreferencesStore::applicationNamespace), m_defaults);
        // The login window is hidden so that it doesn't stand open beside the alert being
        // pictured.
        m_coordinator->login()->hide();
    }

    AppCoordinator& operator*() { return *m_coordinator; }
    AppCoordinator* operator->() { return m_coordinator.get(); }

private:
    // The order of these members matters. The settings path is taken from the folder, so the
    // folder must be constructed first; on destruction the coordinator goes first, then the
    // settings it was given, and the folder is removed last.
    QTemporaryDir m_folder;
    UserDefaults m_defaults;
    std::unique_ptr<AppCoordinator> m_coordinator;
};

// The alert at the given place among those a dialog shows, its earlier ones answered
// with their first button.
QImage dialog(const std::function<void(AppCoordinator&)>& show, std::size_t place = 0)
{
    // The alerts object must exist before show runs, as it supplies the answers. With place 0 the
    // answer list is empty and the first picture is returned; with place 1 one answer, the first
    // button, carries the dialog on to its second alert. The pictures are read as soon as show
    // returns, and if too few alerts came up the result is a null image.
    MockCoordinator coordinator;
    PicturedAlerts alerts(std::vector<int>(place, alertFirstButtonReturn));
    show(*coordinator);
    return place < alerts.pictures.size() ? alerts.pictures[place] : QImage();
}

QList<LocalAccount> savedAccounts()
{
    return {LocalAccount{100000, QStringLiteral("Murvale User"), Date()},
            LocalAccount{123456, QStringLiteral("Ann Example"), Date()}};
}

} // namespace

void addDialogPages(Gallery& gallery)
{
    // A pointer to a member function fits here because std::function invokes it on the coordinator
    // it is passed. Methods that need further arguments are wrapped in a lambda instead.
    gallery.add(QStringLiteral("dialog-help-topics"), [] { return dialog(&AppCoordinator::presentHelpTopics); });
    gallery.add(QStringLiteral("dialog-connection-diagnostics"),
                [] { return dialog(&AppCoordinator::showConnectionDiagnostics); });
    gallery.add(QStringLiteral("dialog-change-active-user"), [] {
        return dialog([](AppCoordinator& coordinator) {
            coordinator.showChangeActiveUserDialog(StoreResult<QList<LocalAccount>>::success(savedAccounts()));
        });
    });
    gallery.add(QStringLiteral("dialog-real-service-disabled"),
                [] { return dialog(&AppCoordinator::showRealServiceDisabled); });
    gallery.add(QStringLiteral("dialog-delete-account"), [] { return dialog(&AppCoordinator::showDeleteAccountDialog); });
    // The same method as the page above, but pictured at its second alert, after the first has
    // been answered with its first button.
    gallery.add(QStringLiteral("dialog-delete-account-confirm"),
                [] { return dialog(&AppCoordinator::showDeleteAccountDialog, 1); });
    gallery.add(QStringLiteral("dialog-account-deleted"), [] {
        return dialog([](AppCoordinator& coordinator) {
            AppCoordinator::showDeletionResult(&coordinator, StoreResult<void>::success(), nullptr);
        });
    });
}

} // namespace zav::gallery
