/*
 * Builds each of the seven account windows in turn and fails with the list of overlaps found in
 * it. The test pairs a readable name with a factory, makes the window, hands it to the shared
 * overlap search and destroys it before the next one is made. The windows get no state and are not
 * shown here, so the search starts from what their constructors leave.
 */
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "app/windows/account/MessageArchiveWindowController.h"
#include "app/windows/account/ProfileWindowController.h"
#include "app/windows/account/SessionsWindowController.h"
#include "tests/accountwindows/AccountWindowTestSupport.h"

#include <functional>
#include <memory>

namespace zav {
namespace {

// No control of an account window covers another, on any of its pages; in the directory and
// profile windows the left column's fields end before the right column's labels begin.
TEST(AccountWindowLayoutTest, NoControlCoversAnother)
{
    // Factories rather than finished windows, so one window exists at a time. A further account
    // window is covered once it has an entry here.
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> windows[] = {
        {"authorization requests", [] { return std::make_unique<AuthorizationRequestsWindowController>(); }},
        {"blocked users", [] { return std::make_unique<BlockedUsersWindowController>(); }},
        {"change password", [] { return std::make_unique<ChangePasswordWindowController>(); }},
        {"directory", [] { return std::make_unique<GlobalDirectoryWindowController>(); }},
        {"message archive", [] { return std::make_unique<MessageArchiveWindowController>(); }},
        {"profile", [] { return std::make_unique<ProfileWindowController>(); }},
        {"sessions", [] { return std::make_unique<SessionsWindowController>(); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> window = make();
        const QStringList overlaps = test::overlappingControls(*window);
        EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(QStringLiteral("; ")).toStdString();
    }
}

} // namespace
} // namespace zav
