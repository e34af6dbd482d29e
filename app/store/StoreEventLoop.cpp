#include "app/store/ApplicationStore.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

namespace zav {

void ApplicationStore::startSessionEvents(std::shared_ptr<SessionController> controller)
{
    m_sessionEventsTask.cancel();
    m_sessionStartedAt = m_clock->now();
    const StorePointer self(this);
    m_sessionEventsTask = async::spawn(this, [self, controller](async::CancellationToken cancellation) {
        return runSessionEvents(self, controller, cancellation);
    });
}

namespace {

bool isMessage(const InboundEnvelope& envelope)
{
    return envelope.event.kind() == ServerEvent::Case::message;
}

} // namespace

// The messages shown since their acknowledgements last went out, run by run. A run's
// acknowledgements wait, in order, until the history has written that its messages were
// shown, which it does only once what was raised for them has reached the desktop; or until
// the desktop has had as long as it is given, when the messages, stored, are acknowledged
// while the history still waits to write that they were shown. Each run is released on its
// own: the runs after it need not have reached the desktop yet.
class ApplicationStore::ShownMessages {
public:
    // Where the handlers put the acknowledgement of each message they handle.
    QList<PersistedMessageAcknowledgement>* owed() { return &m_owed; }
    bool isEmpty() const { return m_owed.isEmpty(); }

    // A run has been shown; what it raised reaches the desktop once `delivered` finishes,
    // and the history holds its notes until then.
    void runShown(QFuture<void> delivered, HistoryStoreActor* history, async::Clock::TimePoint now)
    {
        const quint64 mark = history ? history->holdUntil(delivered) : 0;
        m_runs.push_back({m_owed.size(), mark, now});
        m_lastDelivered = std::move(delivered);
    }

    // Lets the history write what the runs shown first raised, as far as it has reached the
    // desktop. Returns how many of the owed acknowledgements, from the first, a write begun
    // now makes due: those of the runs written, and of the runs that have waited as long as
    // the desktop is given.
    qsizetype release(HistoryStoreActor* history, async::Clock::TimePoint now)
    {
        const quint64 delivered = history ? history->releaseDelivered() : 0;
        bool waitingForTheDesktop = false;
        while (!m_runs.empty()) {
            const Run& run = m_runs.front();
            if (history && run.heldMark > delivered) {
                if (now - run.shownAt < deliveryPatience)
                    break;
                waitingForTheDesktop = true;
            }
            m_released = run.covers;
            m_runs.pop_front();
        }
        if (waitingForTheDesktop)
            history->writeOnceDelivered();
        return m_released;
    }

    // The first `count` acknowledgements, now due: their messages are written as shown, or
    // have waited for the desktop as long as it is given.
    QList<PersistedMessageAcknowledgement> takeFirst(qsizetype count)
    {
        QList<PersistedMessageAcknowledgement> due = m_owed.first(count);
        m_owed.remove(0, count);
        m_released -= count;
        for (Run& run : m_runs)
            run.covers -= count;
        return due;
    }

    // Everything shown, for a settling that waits for the last run's delivery.
    ShownSoFar takeAll()
    {
        ShownSoFar all;
        if (m_lastDelivered && !m_lastDelivered->isFinished())
            all.delivery = m_lastDelivered;
        all.owed = std::exchange(m_owed, {});
        clear();
        return all;
    }

    // The history could not write: those messages are shown again when they come again.
    void clear()
    {
        m_owed.clear();
        m_released = 0;
        m_runs.clear();
        m_lastDelivered.reset();
    }

private:
    struct Run {
        // How many of the owed acknowledgements, from the first, are this run's or before it.
        qsizetype covers;
        // The history's mark below which this run's notes are held.
        quint64 heldMark;
        async::Clock::TimePoint shownAt;
    };

    QList<PersistedMessageAcknowledgement> m_owed;
    qsizetype m_released = 0;
    std::deque<Run> m_runs;
    std::optional<QFuture<void>> m_lastDelivered;
};

// Takes the session's envelopes one at a time; the next is taken only when the handler of
// the previous one has finished. Incoming messages that are already waiting behind one
// another are stored together first, in one transaction, and then shown one by one, each
// envelope told to the observers on its own. Each run's acknowledgements go out together,
// in one write, once the history has written that its messages were shown: with a later
// run's transaction when more runs follow and what it raised has reached the desktop, else
// in a write of their own before the loop waits or takes an envelope of another kind. A run
// the desktop has held up as long as it is given goes out without that write: the history
// writes its messages as shown only once their notifications reach the desktop.
QCoro::Task<void> ApplicationStore::runSessionEvents(StorePointer self, std::shared_ptr<SessionController> controller,
                                                     async::CancellationToken cancellation)
{
    const async::EventStream<InboundEnvelope> events = controller->events();
    // The session's own: a sign-out the server forces lets a handler finish inside this loop
    // while the store may already hold the next account's history.
    const std::shared_ptr<HistoryStoreActor> history = self->m_history;
    // An envelope taken while gathering messages, handled right after them.
    std::optional<InboundEnvelope> taken;
    ShownMessages shown;
    bool listedAnnounced = false;
    while (true) {
        std::optional<InboundEnvelope> envelope = std::exchange(taken, std::nullopt);
        if (!envelope) {
            if (!shown.isEmpty() && events.bufferedCount() == 0) {
                QCoro::Task<bool> settling = settleShown(self, controller, history, shown.takeAll(), cancellation);
                if (!co_await settling)
                    co_return;
            }
            try {
                auto next = events.next(cancellation);
                envelope = co_await next;
            } catch (const async::CancelledError&) {
                co_return;
            }
            if (!self)
                co_return;
            if (!envelope) {
                if (!cancellation.isCancelled())
                    self->handleSessionLoss(controller);
                co_return;
            }
        }

        if (!isMessage(*envelope)) {
            if (!shown.isEmpty()) {
                QCoro::Task<bool> settling = settleShown(self, controller, history, shown.takeAll(), cancellation);
                if (!co_await settling)
                    co_return;
            }
            const bool contacts = envelope->event.kind() == ServerEvent::Case::contacts;
            QCoro::Task<void> handling = handleEnvelope(self, std::move(*envelope), controller);
            co_await handling;
            if (!self || cancellation.isCancelled())
                co_return;
            // Messages a handling that ended early (or a crash) left unshown wait for the
            // contact list, which would set their unread counts back.
            if (contacts && !listedAnnounced && self->m_session == controller) {
                listedAnnounced = true;
                QCoro::Task<void> announcing = announceUnannounced(self, controller);
                co_await announcing;
                if (!self || cancellation.isCancelled())
                    co_return;
            }
            continue;
        }

        std::vector<InboundEnvelope> run;
        run.reserve(std::min(events.bufferedCount() + 1, std::size_t(maximumMessagesStoredTogether)));
        run.push_back(std::move(*envelope));
        // Only what is buffered: taking it never waits.
        while (qsizetype(run.size()) < maximumMessagesStoredTogether && events.bufferedCount() > 0) {
            std::optional<InboundEnvelope> following;
            try {
                auto next = events.next(cancellation);
                following = co_await next;
            } catch (const async::CancelledError&) {
                co_return;
            }
            if (!following)
                break;
            if (!isMessage(*following)) {
                taken = std::move(following);
                break;
            }
            run.push_back(std::move(*following));
        }

        QList<WireMessage> messages;
        messages.reserve(qsizetype(run.size()));
        for (const InboundEnvelope& message : run)
            messages.append(message.event.as<ServerEvent::Message>()->message);
        // The run's transaction also writes that the messages of the runs shown before it
        // were shown, as far as what they raised has reached the desktop.
        const qsizetype riding = shown.release(history.get(), self->m_clock->now());
        QCoro::Task<StoredRun> storing = storeAhead(self, std::move(messages), controller);
        StoredRun stored = co_await storing;
        if (!self || cancellation.isCancelled())
            co_return;
        if (!stored.written && self->m_session != controller) {
            // Given up elsewhere meanwhile: what was shown is still written once it has
            // reached the desktop, and nothing more is taken from this session.
            QCoro::Task<bool> settling = settleShown(self, controller, history, shown.takeAll(), cancellation);
            co_await settling;
            co_return;
        }
        if (!stored.written) {
            shown.clear();
        } else if (riding > 0) {
            QCoro::Task<bool> acknowledging = acknowledgeShown(self, controller, history, shown.takeFirst(riding));
            if (!co_await acknowledging || !self || cancellation.isCancelled())
                co_return;
        }
        for (qsizetype i = 0; i < qsizetype(run.size()); ++i) {
            std::optional<IncomingDelivery> delivery;
            if (i < stored.messages.size())
                delivery = IncomingDelivery{std::move(stored.messages[i]), shown.owed()};
            // The messages shown before one that gives the session up are acknowledged first.
            if ((!delivery || !delivery->stored.persisted) && !shown.isEmpty()) {
                shown.runShown(self->announcementsDelivered(), history.get(), self->m_clock->now());
                QCoro::Task<bool> settling =
                    settleShown(self, controller, history, shown.takeAll(), cancellation);
                if (!co_await settling)
                    co_return;
            }
            QCoro::Task<void> handling =
                handleEnvelope(self, std::move(run[std::size_t(i)]), controller, std::move(delivery));
            co_await handling;
            if (!self || cancellation.isCancelled())
                co_return;
        }
        shown.runShown(self->announcementsDelivered(), history.get(), self->m_clock->now());
    }
}

QCoro::Task<bool> ApplicationStore::settleShown(StorePointer self, std::shared_ptr<SessionController> controller,
                                                std::shared_ptr<HistoryStoreActor> history, ShownSoFar shown,
                                                async::CancellationToken cancellation)
{
    // A sign-out, a switch or the program's end closes the history itself, writing what
    // reached the user; nothing more goes out.
    if (!self || cancellation.isCancelled())
        co_return false;
    if (shown.delivery) {
        QCoro::Task<void> delivering = awaitDelivery(self, *shown.delivery, cancellation);
        co_await delivering;
        if (!self || cancellation.isCancelled())
            co_return false;
    }
    // What has not reached the desktop yet is written as shown once it has; the messages are
    // stored, so their acknowledgements go out now.
    if (history) {
        history->releaseDelivered();
        history->writeOnceDelivered();
    }
    // A session given up elsewhere meanwhile (a failed send, a lost connection) still has
    // its shown messages written as shown, or the server's next delivery would show them
    // again; only their acknowledgements are left to that delivery.
    const bool current = self->m_session == controller;
    if (!current)
        shown.owed.clear();
    QCoro::Task<bool> acknowledging = acknowledgeShown(self, controller, history, std::move(shown.owed));
    const bool acknowledged = co_await acknowledging;
    co_return acknowledged && current && self && !cancellation.isCancelled();
}

void ApplicationStore::handleSessionLoss(const std::shared_ptr<SessionController>& lost)
{
    if (!lost || m_session != lost)
        return;
    // A download is asked for on one session; no later one carries it on.
    failPendingAttachmentDownloads(std::make_exception_ptr(ClientModeError::authenticatedSessionUnavailable()));
    finishPrivacyRequest(StoreResult<ServerPrivacy>::failure(PrivacyUpdateError::connectionChanged()));
    if (!m_reconnectAllowed || !m_state.activeUIN || m_session != lost || !m_sessionConfiguration)
        return;
    const SessionConfiguration configuration = *m_sessionConfiguration;

    // A session that ends soon after it was opened (a message the history refuses and the
    // server redelivers, a greeting that fails) must not bring the back-off back to its
    // first, shortest delay: the client would reconnect about once a second for ever.
    qint64 firstAttempt = 1;
    if (m_sessionStartedAtAttempt > 0 && m_clock->now() - m_sessionStartedAt < stableSessionDuration)
        firstAttempt = m_sessionStartedAtAttempt + 1;

    m_session = nullptr;
    m_sessionEventsTask = {};
    m_reconnectTask.cancel();
    const StorePointer self(this);
    m_reconnectTask =
        async::spawn(this, [self, configuration, firstAttempt](async::CancellationToken cancellation) {
            return reconnectLoop(self, configuration, firstAttempt, cancellation);
        });
}

QCoro::Task<void> ApplicationStore::reconnectLoop(StorePointer self, SessionConfiguration configuration,
                                                  qint64 firstAttempt, async::CancellationToken cancellation)
{
    qint64 attempt = firstAttempt;
    while (self && self->m_reconnectAllowed && !cancellation.isCancelled()) {
        const double delay = self->m_reconnectPolicy.delay(attempt, self->drawRandomUnit());
        const Date retryAt = Date::fromSecondsSinceReferenceDate(self->m_now().secondsSinceReferenceDate() + delay);
        try {
            self->apply(ApplicationAction::connectionLost(attempt, retryAt));
        } catch (...) {
        }
        self->notifyObservers();
        if (!self || cancellation.isCancelled())
            co_return;

        async::Clock& clock = *self->m_clock;
        try {
            const auto wait = std::chrono::duration_cast<async::Clock::Duration>(std::chrono::duration<double>(delay));
            QCoro::Task<void> sleeping = async::sleep(wait, cancellation, clock);
            co_await sleeping;
        } catch (const async::CancelledError&) {
            co_return;
        }
        if (!self || cancellation.isCancelled())
            co_return;

        try {
            self->apply(ApplicationAction::connecting(attempt));
        } catch (...) {
        }
        self->notifyObservers();
        if (!self || cancellation.isCancelled() || !self->m_reconnectAllowed)
            co_return;

        enum class Outcome { connected, failed, cancelled };
        Outcome outcome = Outcome::failed;
        std::shared_ptr<SessionController> controller;
        try {
            controller = self->makeController(configuration);
            self->m_session = controller;
            QCoro::Task<void> connecting = controller->connect();
            co_await connecting;
            outcome = cancellation.isCancelled() ? Outcome::cancelled : Outcome::connected;
        } catch (const async::CancelledError&) {
            outcome = Outcome::cancelled;
        } catch (...) {
            outcome = Outcome::failed;
        }

        if (outcome == Outcome::connected && self) {
            // Hand over only while this is still the account and the session wanted.
            if (self->m_reconnectAllowed && self->m_state.activeUIN &&
                *self->m_state.activeUIN == configuration.expectedUIN && self->m_session == controller) {
                self->m_reconnectTask = {};
                self->m_sessionStartedAtAttempt = attempt;
                self->startSessionEvents(controller);
                co_return;
            }
            outcome = Outcome::cancelled; // given up: no further attempt
        }
        if (controller) {
            controller->disconnect();
            if (self && self->m_session == controller)
                self->m_session = nullptr;
        }
        if (outcome == Outcome::cancelled || !self)
            co_return;
        ++attempt;
    }
}

} // namespace zav
