/*
 * Writes a bus configuration and service files into a temporary folder, starts dbus-daemon on them
 * and opens named connections to it. The constructor gives up at the first step that fails and
 * leaves the address empty, which isRunning reports as false, so a test checks that before it
 * connects. The destructor closes the connections before it stops the daemon.
 */
#include "tests/conversation/PrivateSessionBus.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace zav::test {

namespace {

// Both %1 become the temporary folder. With unix:dir the daemon picks the socket's name itself, so
// the address has to be read from its output.
const char* const configuration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%1/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateSessionBus::PrivateSessionBus(const QList<ActivatableService>& activatable)
{
    const QString services = m_folder.filePath(QStringLiteral("services"));
    if (!QDir().mkdir(services))
        return;
    for (const ActivatableService& service : activatable) {
        QFile file(services + QLatin1Char('/') + service.name + QStringLiteral(".service"));
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The two-argument arg replaces both markers in one pass, so a "%2" inside the name would
        // not be filled in by mistake.
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(service.name, service.program).toUtf8());
    }
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromLatin1(configuration).arg(m_folder.path()).toUtf8());
    // Flushes the buffered text to disk before the daemon reads the file.
    config.close();

    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--config-file=") + config.fileName()});
    // The daemon prints its address once it listens; reading it is the readiness signal.
    if (!m_daemon.waitForStarted(10000))
        return;
    // Output may arrive in pieces, so this waits for a full line. The ten seconds apply to each
    // wait, not to the loop as a whole.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000))
            return;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Qt keeps connections by name for the whole process. The suffix keeps two buses, or two
    // callers asking for the same name, from sharing one.
    const QString unique = name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_connections.append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}

} // namespace zav::test
