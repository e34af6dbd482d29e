#pragma once

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace zav::test {

// A D-Bus daemon of the test's own: nothing else owns a name on it and nothing is
// started on demand but what the test installs, so a test decides exactly which services
// exist.
class PrivateSessionBus {
public:
    // A service the bus starts when a call names it: it runs the program, which is to take
    // the name.
    struct ActivatableService {
        QString name;
        QString program;
    };

    explicit PrivateSessionBus(const QList<ActivatableService>& activatable = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

    // A new connection to the bus under a name unique to this bus.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace zav::test
