#include "tests/support/ThrottledReading.h"

#include "infrastructure/transport/SocketReadGate.h"

#include <QAbstractSocket>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>

namespace zav::test {
namespace {

constexpr std::chrono::milliseconds tickInterval(5);

struct Received {
    qint64 received = 0; // bytes the operating system received on the connection
    qint64 consumed = 0; // of them, those read out of it
};

std::optional<Received> receivedOn(const QAbstractSocket& tcp)
{
    const int fd = int(tcp.socketDescriptor());
    tcp_info info{};
    socklen_t length = sizeof info;
    int unread = 0;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || ioctl(fd, SIOCINQ, &unread) != 0)
        return std::nullopt;
    return Received{qint64(info.tcpi_bytes_received), qint64(info.tcpi_bytes_received) - unread};
}

} // namespace

ThrottledReading::ThrottledReading(QAbstractSocket* tcp, SlowLink link, QObject* parent)
    : QObject(parent), m_tcp(tcp), m_link(link), m_gate(new SocketReadGate(tcp, this))
{
    m_gate->close();
    // One read a tick: the gate opens for it and closes once the WebSocket has taken it.
    QObject::connect(tcp, &QAbstractSocket::readyRead, this, [this] { m_gate->close(); });
    QObject::connect(&m_ticks, &QTimer::timeout, this, &ThrottledReading::tick);
    m_elapsed.start();
    m_ticks.start(tickInterval);
}

ThrottledReading::~ThrottledReading()
{
    if (m_tcp)
        m_tcp->setReadBufferSize(0);
}

void ThrottledReading::tick()
{
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState)
        return;
    const std::optional<Received> now = receivedOn(*m_tcp);
    if (!now)
        return;
    const qint64 nowMs = m_elapsed.elapsed();

    // The rate: an allowance that grows with time and shrinks with what was read, never
    // saved up beyond a few ticks' worth.
    const double rate = double(m_link.bytesPerSecond) / 1000.0;
    m_allowance += rate * double(nowMs - m_lastTickMs) - double(now->consumed - m_consumedAtLastTick);
    m_allowance = std::min(m_allowance, std::max(rate * 4 * double(tickInterval.count()), 1.0));
    m_lastTickMs = nowMs;
    m_consumedAtLastTick = now->consumed;

    // The delay: only what had arrived by that long ago has come out of the link.
    m_arrivals.push_back({nowMs, now->received});
    const qint64 departed = nowMs - m_link.delay.count();
    while (m_arrivals.size() > 1 && m_arrivals[1].atMs <= departed)
        m_arrivals.pop_front();
    const qint64 delivered = m_arrivals.front().atMs <= departed ? m_arrivals.front().received : now->consumed;

    const qint64 readable = std::min(qint64(m_allowance), delivered - now->consumed);
    if (readable <= 0)
        return;
    // The WebSocket leaves a frame's first part in the socket's buffer until the rest has
    // come, so the buffer may take that much more.
    m_tcp->setReadBufferSize(m_tcp->bytesAvailable() + readable);
    m_gate->open();
}

} // namespace zav::test
