#pragma once

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace zav::test {

// A loopback port that refuses every connection for as long as this object lives.
//
// The port stays bound without listening, so nothing else can start listening on it in
// the meantime. Opening a server and closing it again to find a free port leaves that
// gap: a test program running beside this one may bind the port for its own double, and
// a request meant to be refused then lands there as an extra request.
class RefusingPort {
public:
    RefusingPort()
    {
        if (!m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
            qFatal("refusing port: cannot bind on 127.0.0.1");
    }

    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    quint16 port() const { return m_socket.localPort(); }
    // "http://127.0.0.1:<port>"
    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()), QUrl::StrictMode); }

private:
    QTcpSocket m_socket;
};

} // namespace zav::test
