#include "app/store/ApplicationStore.h"

namespace zav {

// One envelope of the current session. The branches apply their changes; the ending tells
// the observers once, unless the world moved on while the envelope was handled.
QCoro::Task<void> ApplicationStore::handleEnvelope(StorePointer self, InboundEnvelope envelope,
                                                   std::shared_ptr<SessionController> controller)
{
    if (!self || self->m_session != controller)
        co_return;
    const quint64 generation = self->m_sessionGeneration;

    switch (envelope.event.kind()) {
    case ServerEvent::Case::hello: {
        QCoro::Task<bool> greeting = handleGreeting(self, controller, generation);
        const bool goesOn = co_await greeting;
        if (!goesOn)
            co_return;
        break;
    }
    case ServerEvent::Case::heartbeat:
        break;
    case ServerEvent::Case::sessions:
        try {
            self->apply(ApplicationAction::replaceSessions(envelope.event.as<ServerEvent::Sessions>()->sessions));
        } catch (...) {
            abandonSession(self, controller);
            co_return;
        }
        break;
    default:
        break;
    }

    if (!self || !self->isCurrentSession(generation, controller))
        co_return;
    self->notifyObservers();
}

void ApplicationStore::abandonSession(const StorePointer& self, const std::shared_ptr<SessionController>& controller)
{
    controller->disconnect();
    if (self)
        self->handleSessionLoss(controller);
}

} // namespace zav
