#include "app/store/ApplicationStore.h"

#include "domain/DomainError.h"

namespace zav {

void ApplicationStore::setPresence(PresenceStatus presence)
{
    try {
        apply(ApplicationAction::selectPresence(presence));
    } catch (const DomainError&) {
        return;
    }
    notifyObservers();

    if (m_state.mockMode) {
        try {
            apply(ApplicationAction::connected(presence));
        } catch (const DomainError&) {
        }
        notifyObservers();
        return;
    }
    // Without a session the next greeting announces the selected presence.
    if (!m_session)
        return;
    const StorePointer self(this);
    async::spawn(this, [self, session = m_session, presence] { return setPresenceTask(self, session, presence); });
}

QCoro::Task<void> ApplicationStore::setPresenceTask(StorePointer self, std::shared_ptr<SessionController> session,
                                                    PresenceStatus presence)
{
    // A session still waiting for its hello announces the selected presence when it is
    // greeted; sending now could only fail and would cost the session.
    if (!session->acceptedServerHello())
        co_return;
    bool failed = false;
    try {
        QCoro::Task<void> sending = session->updatePresence(presence);
        co_await sending;
    } catch (...) {
        failed = true;
    }
    if (!failed)
        co_return;
    session->disconnect();
    if (self && self->m_session == session)
        self->handleSessionLoss(session);
}

} // namespace zav
