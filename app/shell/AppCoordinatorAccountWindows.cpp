/*
 * Builds, fills, shows and closes the windows that belong to the signed-in account. Accessors such
 * as directory() and sessions() create a window on first use and set its callbacks, which forward
 * requests to the store. The show methods open a window only while the store has an active UIN,
 * and showStateWindow fills it from the current state before it appears. Afterwards
 * updateStateWindows passes later states on to the windows that exist, and closeStateWindows
 * closes them without destroying them.
 */
#include "app/shell/AppCoordinator.h"

#include "app/shell/LaterTurn.h"
#include "app/store/StoreErrors.h"
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "app/windows/account/MessageArchiveWindowController.h"
#include "app/windows/account/ProfileWindowController.h"
#include "app/windows/account/SessionsWindowController.h"

namespace zav {

namespace {

// Shows the window in front as the active one; centred the first time it appears.
void bringForward(WindowBase& window)
{
    // Qt sets this attribute once the widget's native window exists, and showing the window
    // creates it. The test must therefore come before showAndActivate(); made afterwards it would
    // find the attribute set on the first showing too, and the window would not be centred.
    const bool firstShowing = !window.testAttribute(Qt::WA_WState_Created);
    window.showAndActivate();
    if (firstShowing)
        window.centerOnScreen();
}

} // namespace

GlobalDirectoryWindowController& AppCoordinator::directory()
{
    // The window is built and wired once, and later calls return the same object. The other
    // accessors below work the same way.
    if (!m_directory) {
        m_directory.reset(new GlobalDirectoryWindowController);
        GlobalDirectoryWindowController& window = *m_directory;
        window.onSearch = [self = self()](DirectoryQuery query, StoreCompletion<void> completion) {
            if (self)
                self->m_store->searchDirectory(std::move(query), std::move(completion));
        };
        window.onAddUser = [self = self()](quint64 uin, QString message, StoreCompletion<void> completion) {
            if (self)
                self->m_store->addUser(uin, std::move(message), std::move(completion));
        };
        // Comes after the callbacks are assigned, so the buttons are worked out with the window
        // fully wired.
        window.updateButtons();
    }
    return *m_directory;
}

SessionsWindowController& AppCoordinator::sessions()
{
    if (!m_sessions) {
        m_sessions.reset(new SessionsWindowController);
        m_sessions->onRefresh = [self = self()](StoreCompletion<void> completion) {
            if (self)
                self->m_store->refreshSessions(std::move(completion));
        };
        m_sessions->onRevoke = [self = self()](QString sessionID, StoreCompletion<void> completion) {
            if (self)
                self->m_store->revokeSession(std::move(sessionID), std::move(completion));
        };
        m_sessions->updateButtons();
    }
    return *m_sessions;
}

BlockedUsersWindowController& AppCoordinator::blockedUsers()
{
    if (!m_blockedUsers) {
        m_blockedUsers.reset(new BlockedUsersWindowController);
        m_blockedUsers->onUnblock = [self = self()](quint64 uin, StoreCompletion<void> completion) {
            if (self)
                self->m_store->unblock(uin, std::move(completion));
        };
        m_blockedUsers->updateUnblockButton();
    }
    return *m_blockedUsers;
}

AuthorizationRequestsWindowController& AppCoordinator::authorizationRequests()
{
    if (!m_authorizationRequests) {
        m_authorizationRequests.reset(new AuthorizationRequestsWindowController);
        m_authorizationRequests->onDecision = [self = self()](QString requestID, bool accept,
                                                              StoreCompletion<void> completion) {
            if (self)
                self->m_store->decideAuthorization(std::move(requestID), accept, std::move(completion));
        };
        m_authorizationRequests->updateControls();
    }
    return *m_authorizationRequests;
}

void AppCoordinator::updateStateWindows(const ApplicationState& state)
{
    // Tests the pointers instead of calling directory() and its like, which would build a window
    // for each state change even if the user had never opened it.
    if (m_directory)
        m_directory->update(state);
    if (m_profile)
        m_profile->update(state, m_store->ownProfileDocument());
    if (m_sessions)
        m_sessions->update(state);
    if (m_blockedUsers)
        m_blockedUsers->update(state);
    if (m_authorizationRequests)
        m_authorizationRequests->update(state);
    // Another account's archive must not stay listed.
    if (m_archive)
        m_archive->followAccount(state);
}

void AppCoordinator::closeStateWindows()
{
    // The list holds a null entry for each window not yet built, hence the test in the loop. Its
    // element type is spelled out because the pointers have different classes and share only the
    // base WindowBase. The controllers stay in their members, so a later show reuses them.
    for (WindowBase* window : std::initializer_list<WindowBase*>{m_archive.get(), m_directory.get(), m_profile.get(),
                                                                 m_sessions.get(), m_blockedUsers.get(),
                                                                 m_authorizationRequests.get()}) {
        if (window)
            window->close();
    }
}

template<class Window>
void AppCoordinator::showStateWindow(Window& window)
{
    if (!m_store->state().activeUIN)
        return;
    // Filling comes before showing, so a window that missed no updates and one that was just built
    // both appear with the present state.
    window.update(m_store->state());
    bringForward(window);
}

void AppCoordinator::showDirectory()
{
    // The UIN is tested here as well as in showStateWindow, because evaluating directory() as the
    // argument would already build the window.
    if (m_store->state().activeUIN)
        showStateWindow(directory());
}

void AppCoordinator::showAuthorizationRequests()
{
    if (m_store->state().activeUIN)
        showStateWindow(authorizationRequests());
}

void AppCoordinator::showBlockedUsers()
{
    if (m_store->state().activeUIN)
        showStateWindow(blockedUsers());
}

void AppCoordinator::showContactInfo(quint64 uin)
{
    // Without an active UIN this returns before building anything; the directory() call below then
    // creates the window if needed, so the search has an object to run on.
    showDirectory();
    // The search starts even when the window could not be shown.
    directory().search(uin);
}

void AppCoordinator::showSessions()
{
    const ApplicationState& state = m_store->state();
    if (!state.activeUIN)
        return;
    // sessions() has built the window by the time this returns, so m_sessions can be used without
    // a test in the offline branch below.
    showStateWindow(sessions());
    // In mock mode the window shows what the state holds, with neither a refresh nor an error.
    if (state.mockMode)
        return;
    // A refresh needs both an online connection and a session object. If either is missing, the
    // window stays open with the last known list and shows the offline error itself.
    if (state.connection.kind() != ConnectionState::Case::online || !m_store->session()) {
        m_sessions->showError(std::make_exception_ptr(DirectoryOperationError::offline()));
        return;
    }
    // The list itself arrives later as a sessions event.
    async::spawn(this, [session = m_store->session(),
                        refreshed = forThisAccount<void>([](AppCoordinator& self, const StoreResult<void>& result) {
                            // The result comes later, so the window is looked up again through the
                            // coordinator. Success needs no action here.
                            if (self.m_sessions && !result.succeeded())
                                self.m_sessions->showError(result.error());
                        })] { return ApplicationStore::refreshSessionsTask(session, refreshed); });
}

void AppCoordinator::showChangePassword()
{
    if (!m_store->state().activeUIN)
        return;
    if (!m_changePassword)
        m_changePassword.reset(new ChangePasswordWindowController);
    // Set on each call, not only when the window is built; the new callback simply replaces an
    // equal one.
    m_changePassword->onChange = [self = self()](QString current, QString next,
                                                 StoreCompletion<PasswordChangeResult> completion) {
        if (self)
            self->m_store->changePassword(std::move(current), std::move(next), std::move(completion));
    };
    m_changePassword->showWindow();
    m_changePassword->showAndActivate();
}

} // namespace zav
