#pragma once

// The service double on a thread of its own, as a server runs on a machine of its own, so
// that the program's main thread does the program's work only. It counts the
// acknowledgements it receives and wakes the main thread once a number of them has arrived.

#include "tests/support/MessengerServiceDouble.h"

#include <QEventLoop>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <limits>
#include <memory>
#include <mutex>

namespace zav::bench {

namespace wire = zav::protocol::v1;

class RemoteService {
public:
    // One account the double signs in.
    struct Account {
        QString email;
        QString password;
        quint64 uin = 0;
        QString displayName;
        QString token;
    };

    explicit RemoteService(const Account& account)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([this, account] {
            m_service = std::make_unique<test::MessengerServiceDouble>();
            m_service->addAccount(account.email, account.password, account.uin, account.displayName, account.token);
            m_service->session().setRecordsEnvelopes(false);
            QObject::connect(&m_service->session(), &test::SessionServiceDouble::envelopeReceived, &m_context,
                             [this](const test::RecordedEnvelope& received) {
                                 if (received.payloadCase() == wire::Envelope::kAcknowledgement)
                                     acknowledged();
                             });
        });
    }

    ~RemoteService()
    {
        run([this] { m_service.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    RemoteService(const RemoteService&) = delete;
    RemoteService& operator=(const RemoteService&) = delete;

    QUrl baseURL()
    {
        QUrl url;
        run([&] { url = m_service->baseURL(); });
        return url;
    }

    // Sends one envelope from the double's thread and waits until it is sent.
    void push(const wire::Envelope& envelope)
    {
        run([&] { m_service->session().push(envelope); });
    }

    // Sends the frames from the double's thread without waiting: all at once, each once the
    // one before it is acknowledged (a server that has one message at a time), or keeping at
    // most a window of them unacknowledged (a server that holds back what the client has not
    // taken yet).
    enum class Pace { atOnce, eachAfterAcknowledgement };
    void push(QList<QByteArray> frames, Pace pace)
    {
        push(std::move(frames), pace == Pace::atOnce ? std::numeric_limits<int>::max() : 1);
    }
    void push(QList<QByteArray> frames, int window)
    {
        QMetaObject::invokeMethod(&m_context, [this, frames = std::move(frames), window] {
            m_following.assign(frames.begin(), frames.end());
            m_window = window;
            m_unacknowledged = 0;
            sendFollowing();
        });
    }

    int acknowledgements()
    {
        const std::lock_guard lock(m_mutex);
        return m_acknowledgements;
    }

    // Runs the main thread's event loop until that many acknowledgements have arrived; false
    // when they did not all arrive within the timeout. The main thread sleeps in the loop
    // between its own events, as the program does; the double's thread wakes it once the
    // last acknowledgement has arrived.
    bool waitFor(int target, int timeoutMilliseconds = 30000)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_acknowledgements >= target)
                return true;
            m_target = target;
        }
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &m_waiting, &QEventLoop::quit);
        timeout.start(timeoutMilliseconds);
        m_waiting.exec();
        return acknowledgements() >= target;
    }

private:
    // Runs fn on the double's thread and waits for it.
    template<class F>
    void run(F fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }

    // On the double's thread.
    void acknowledged()
    {
        if (m_unacknowledged > 0)
            --m_unacknowledged;
        sendFollowing();
        const std::lock_guard lock(m_mutex);
        if (++m_acknowledgements == m_target)
            QMetaObject::invokeMethod(&m_waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }

    void sendFollowing()
    {
        while (!m_following.empty() && m_unacknowledged < m_window) {
            m_service->session().sendBinary(m_following.front());
            m_following.pop_front();
            ++m_unacknowledged;
        }
    }

    QThread m_thread;
    QObject m_context; // lives on the double's thread
    std::unique_ptr<test::MessengerServiceDouble> m_service;
    // On the double's thread.
    std::deque<QByteArray> m_following;
    int m_window = 1;
    int m_unacknowledged = 0;
    QEventLoop m_waiting;
    std::mutex m_mutex;
    int m_acknowledgements = 0;
    int m_target = 0;
};

} // namespace zav::bench
