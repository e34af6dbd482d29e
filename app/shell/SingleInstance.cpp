#include "app/shell/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace zav {

namespace {

const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");
constexpr int answerTimeoutMilliseconds = 1000;

} // namespace

QString SingleInstance::defaultServerName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/murvale.instance");
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) == reopenRequest)
                    emit reopenRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::notifyRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(answerTimeoutMilliseconds))
        return false;
    socket.write(reopenRequest);
    if (!socket.waitForBytesWritten(answerTimeoutMilliseconds))
        return false;
    // The running program closes the connection once it has read the request.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(answerTimeoutMilliseconds);
    return true;
}

bool SingleInstance::listen()
{
    // Only the owner may connect: the socket is in the user's own runtime folder as well.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_serverName))
        return true;
    if (m_server.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // Nobody answered before this call, so the socket is a leftover.
    QLocalServer::removeServer(m_serverName);
    return m_server.listen(m_serverName);
}

} // namespace zav

#include "moc_SingleInstance.cpp"
