#include "infrastructure/transport/SocketReadGate.h"

#include <QAbstractSocket>
#include <QSocketNotifier>
#include <QWebSocket>

namespace zav {

QAbstractSocket* SocketReadGate::tcpSocketOf(QWebSocket* client)
{
    return client->findChild<QAbstractSocket*>();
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
    for (QSocketNotifier* notifier : m_tcp->findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Read)
            notifier->setEnabled(enabled);
    }
}

} // namespace zav
