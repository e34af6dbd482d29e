#include "infrastructure/transport/SocketReadGate.h"

#include <QAbstractSocket>
#include <QSocketNotifier>
#include <QWebSocket>
#include <QtGlobal>

#include <atomic>

namespace zav {
namespace {

// The gate leans on how the socket library builds its connection. Should a later version
// build it otherwise, the gate holds nothing back and a fast peer is read without limit
// again: that must not pass unnoticed, nor flood the terminal, so it is said once.
void warnOnceThatTheGateCannotHold(const char* what)
{
    static std::atomic_flag warned = ATOMIC_FLAG_INIT;
    if (!warned.test_and_set())
        qWarning("Murvale: %s; a server that sends faster than the program reads is not held back", what);
}

} // namespace

QAbstractSocket* SocketReadGate::tcpSocketOf(QWebSocket* client)
{
    QAbstractSocket* tcp = client->findChild<QAbstractSocket*>();
    if (tcp == nullptr)
        warnOnceThatTheGateCannotHold("the WebSocket connection has no TCP socket to hold back");
    return tcp;
}

SocketReadGate::SocketReadGate(QAbstractSocket* tcp, QObject* parent) : QObject(parent), m_tcp(tcp)
{
    if (!m_tcp)
        return;
    // Connected after the library's own handler, so this runs once the library has read
    // what this notification brought, and the read that emptied the socket's buffer has
    // turned notifications back on.
    QObject::connect(m_tcp, &QAbstractSocket::readyRead, this, [this] {
        if (m_closed)
            setReadNotifications(false);
    });
}

void SocketReadGate::close()
{
    m_closed = true;
    setReadNotifications(false);
}

void SocketReadGate::open()
{
    if (!m_closed)
        return;
    m_closed = false;
    // Whatever arrived meanwhile waits in the operating system's buffer; the notification
    // that follows reads it.
    setReadNotifications(true);
}

void SocketReadGate::setReadNotifications(bool enabled)
{
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState)
        return;
    bool found = false;
    for (QSocketNotifier* notifier : m_tcp->findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Read) {
            notifier->setEnabled(enabled);
            found = true;
        }
    }
    if (!found)
        warnOnceThatTheGateCannotHold("the TCP socket under the WebSocket connection has no read notifier");
}

} // namespace zav
