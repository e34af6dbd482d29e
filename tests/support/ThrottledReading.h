#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>

class QAbstractSocket;

namespace zav {
class SocketReadGate;
}

namespace zav::test {

// How a slowed link carries what one side sends: no faster than a rate, and each byte no
// sooner than a delay after it reached the receiver's end.
struct SlowLink {
    qint64 bytesPerSecond = 0;
    std::chrono::milliseconds delay{0};
};

// Reads one TCP connection under a WebSocket as the far end of a slowed link would hand
// it over: at most the link's rate, and each byte only once the link's delay has passed
// since the operating system received it. What is not read yet waits in the receive
// buffer, so with a small buffer the sender's TCP is held back as by a slow uplink, and a
// delay makes every answer (a pong included) come late, as over a long round trip.
class ThrottledReading : public QObject {
public:
    ThrottledReading(QAbstractSocket* tcp, SlowLink link, QObject* parent = nullptr);
    ~ThrottledReading() override;

    ThrottledReading(const ThrottledReading&) = delete;
    ThrottledReading& operator=(const ThrottledReading&) = delete;

private:
    struct Arrival {
        qint64 atMs;
        qint64 received; // bytes the operating system had received by then
    };

    void tick();

    QPointer<QAbstractSocket> m_tcp;
    SlowLink m_link;
    SocketReadGate* m_gate;
    QTimer m_ticks;
    QElapsedTimer m_elapsed;
    qint64 m_lastTickMs = 0;
    qint64 m_consumedAtLastTick = 0;
    double m_allowance = 0;
    std::deque<Arrival> m_arrivals;
};

} // namespace zav::test
