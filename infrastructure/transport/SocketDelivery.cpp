#include "infrastructure/transport/SocketDelivery.h"

#include <QAbstractSocket>
#include <QSslSocket>

#include <cstddef>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace zav {
namespace {

// Whether the kernel filled the record up to and including the field at this offset.
constexpr bool filledUpTo(socklen_t length, std::size_t offset, std::size_t size)
{
    return length >= offset + size;
}

} // namespace

qint64 bytesWaitingIn(const QAbstractSocket& tcp)
{
    if (const auto* tls = qobject_cast<const QSslSocket*>(&tcp))
        return tls->bytesToWrite() + tls->encryptedBytesToWrite();
    return tcp.bytesToWrite();
}

std::optional<SocketDelivery> deliveryOf(qintptr descriptor, qint64 waiting)
{
    if (descriptor < 0)
        return std::nullopt;
    const int fd = int(descriptor);
    tcp_info info{};
    socklen_t length = sizeof info;
    int unacknowledged = 0;
    // Kernels before 4.1 fill a shorter record, without the acknowledged count.
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        !filledUpTo(length, offsetof(tcp_info, tcpi_bytes_acked), sizeof info.tcpi_bytes_acked) ||
        ioctl(fd, SIOCOUTQ, &unacknowledged) != 0)
        return std::nullopt;
    SocketDelivery delivery;
    delivery.delivered = qint64(info.tcpi_bytes_acked);
    delivery.outstanding = qint64(unacknowledged) + waiting;
    // Told since Linux 5.4.
    if (filledUpTo(length, offsetof(tcp_info, tcpi_snd_wnd), sizeof info.tcpi_snd_wnd))
        delivery.peerFull = info.tcpi_snd_wnd < info.tcpi_snd_mss;
    // Each timeout doubles the timer and counts one back-off; undone, it is the timer as
    // the round trip alone sets it.
    const unsigned backoff = info.tcpi_backoff;
    delivery.retransmissionTimeout = std::chrono::microseconds(backoff < 32 ? info.tcpi_rto >> backoff : 0);
    return delivery;
}

void resetOnClose(qintptr descriptor)
{
    if (descriptor < 0)
        return;
    const linger immediately{1, 0};
    setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
}

} // namespace zav
