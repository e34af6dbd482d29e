#include "app/store/ApplicationStore.h"

namespace zav {

// The server's greeting on a newly connected session: the account goes online and the
// server is asked for the account's lists and told the selected presence. A failing step
// gives the session up. Returns whether the envelope's handling goes on to its ending.
QCoro::Task<bool> ApplicationStore::handleGreeting(StorePointer self, std::shared_ptr<SessionController> controller,
                                                   quint64 generation)
{
    const PresenceStatus presence = self->m_state.selectedPresence;
    bool failed = false;
    try {
        self->apply(ApplicationAction::connected(presence));
        QCoro::Task<void> requesting = controller->requestInitialState();
        co_await requesting;
        if (!self || !self->isCurrentSession(generation, controller))
            co_return false;
        QCoro::Task<void> announcing = controller->updatePresence(presence);
        co_await announcing;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        abandonSession(self, controller);
        co_return false;
    }
    co_return true;
}

} // namespace zav
