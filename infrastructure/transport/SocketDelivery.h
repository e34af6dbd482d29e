#pragma once

#include <QtGlobal>

#include <optional>

class QAbstractSocket;

namespace zav {

// How far what was written to one TCP connection has got.
struct SocketDelivery {
    // Bytes the peer's end of the connection has acknowledged so far: they have left this
    // machine and the peer has room for them. Grows while the peer reads.
    qint64 delivered = 0;
    // Bytes written and not acknowledged yet, waiting in this process or in the operating
    // system.
    qint64 outstanding = 0;
};

// Bytes that wait in this process to be handed to the operating system: for a TLS
// connection the clear text not yet encrypted and the encrypted bytes not yet sent.
qint64 bytesWaitingIn(const QAbstractSocket& tcp);

// What the operating system tells of the connection on this descriptor, beside `waiting`,
// the bytes that still wait in this process; nothing when it cannot tell.
std::optional<SocketDelivery> deliveryOf(qintptr descriptor, qint64 waiting);

} // namespace zav
