#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

class QAbstractSocket;

namespace zav {

// How far what was written to one TCP connection has got, and what the operating system
// has learnt of the path to the peer.
struct SocketDelivery {
    // Bytes the peer's end of the connection has acknowledged so far: they have left this
    // machine and the peer has room for them. Grows while the peer reads.
    qint64 delivered = 0;
    // Bytes written and not acknowledged yet, waiting in this process or in the operating
    // system.
    qint64 outstanding = 0;
    // The peer has said it has no room left: its receive window is closed, or too small for
    // one more segment, which the operating system then holds back until the peer reads.
    // Nothing when the operating system does not tell.
    std::optional<bool> peerFull;
    // How long the operating system waits for an acknowledgement before it sends a segment
    // again, from its own measure of the round trip (not lengthened by retransmissions
    // already made); zero when it does not tell.
    std::chrono::microseconds retransmissionTimeout{0};
};

// Bytes that wait in this process to be handed to the operating system: for a TLS
// connection the clear text not yet encrypted and the encrypted bytes not yet sent.
qint64 bytesWaitingIn(const QAbstractSocket& tcp);

// What the operating system tells of the connection on this descriptor, beside `waiting`,
// the bytes that still wait in this process; nothing when it cannot tell.
std::optional<SocketDelivery> deliveryOf(qintptr descriptor, qint64 waiting);

// Makes closing this connection reset it: whatever it still holds to send is thrown away,
// and the peer is told so, instead of the operating system sending it after the close.
void resetOnClose(qintptr descriptor);

} // namespace zav
