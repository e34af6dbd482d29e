/*
 * Shows the signed-in account's profile and message archive, each in a window made on first use
 * and kept for later calls. Both need an active account and do nothing without one. Each window is
 * shown before its store request is answered, so the results arrive in callbacks that check that
 * the window is still there.
 */
#include "app/shell/AppCoordinator.h"

#include "app/shell/LaterTurn.h"
#include "app/windows/account/MessageArchiveWindowController.h"
#include "app/windows/account/ProfileWindowController.h"

namespace zav {

// The callbacks are connected once, when the window is made; later calls return the same window.
ProfileWindowController& AppCoordinator::profile()
{
    if (!m_profile) {
        m_profile.reset(new ProfileWindowController);
        m_profile->onReload = [self = self()](StoreCompletion<void> completion) {
            if (self)
                self->m_store->reloadOwnProfile(std::move(completion));
        };
        m_profile->onSave = [self = self()](UserProfileDocument document, ProfileVisibility visibility,
                                            StoreCompletion<void> completion) {
            if (self)
                self->m_store->saveOwnProfile(std::move(document), visibility, std::move(completion));
        };
    }
    return *m_profile;
}

MessageArchiveWindowController& AppCoordinator::archive()
{
    if (!m_archive) {
        m_archive.reset(new MessageArchiveWindowController);
        m_archive->onOpenConversation = [self = self()](quint64 uin) {
            if (self)
                self->openConversation(uin);
        };
    }
    return *m_archive;
}

void AppCoordinator::showProfile()
{
    if (!m_store->state().activeUIN)
        return;
    ProfileWindowController& window = profile();
    // The window opens with the document the store already holds, so it need not wait for the
    // reload below.
    window.update(m_store->state(), m_store->ownProfileDocument());
    window.showAndActivate();
    // The profile itself arrives with a later state.
    m_store->reloadOwnProfile(forThisAccount<void>([](AppCoordinator& self, const StoreResult<void>& result) {
        // Success needs no action here; only a failure is passed to the window.
        if (self.m_profile && !result.succeeded())
            self.m_profile->showError(result.error());
    }));
}

void AppCoordinator::showArchive()
{
    const ApplicationState& state = m_store->state();
    if (!state.activeUIN)
        return;
    MessageArchiveWindowController& window = archive();
    window.showWindow();
    // Mock mode has its entries at hand and fills the window at once, without a load.
    if (state.mockMode) {
        window.update(state, m_store->localArchiveEntries());
        return;
    }
    // Without a history there is nothing to read, so the archive is shown empty and not as a
    // failed load.
    if (!m_store->history()) {
        window.update(state, {});
        return;
    }
    m_store->loadMessageArchive(m_store->history(), forThisAccount<QList<MessageArchiveEntry>>(
                                                        [](AppCoordinator& self,
                                                           const StoreResult<QList<MessageArchiveEntry>>& result) {
                                                            self.archiveLoaded(result);
                                                        }));
}

void AppCoordinator::archiveLoaded(const StoreResult<QList<MessageArchiveEntry>>& result)
{
    // Tested directly, because archive() would make a new window for an answer that came too late.
    if (!m_archive)
        return;
    // A failed read is shown as such rather than as an empty archive.
    if (result.succeeded())
        m_archive->update(m_store->state(), result.value());
    else
        m_archive->showLoadError(m_store->state());
}

void AppCoordinator::showContactHistory(quint64 uin)
{
    // Set before showArchive, which in mock mode updates the window within the call and would
    // otherwise do so without the wanted peer.
    archive().preferredPeerUIN = uin;
    showArchive();
}

} // namespace zav
