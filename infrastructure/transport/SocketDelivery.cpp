#include "infrastructure/transport/SocketDelivery.h"

#include <QAbstractSocket>
#include <QSslSocket>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace zav {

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
        length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked ||
        ioctl(fd, SIOCOUTQ, &unacknowledged) != 0)
        return std::nullopt;
    return SocketDelivery{qint64(info.tcpi_bytes_acked), qint64(unacknowledged) + waiting};
}

} // namespace zav
