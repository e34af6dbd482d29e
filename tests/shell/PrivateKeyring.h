/*
 * Runs a gnome-keyring-daemon on the given bus for as long as the object lives, with its home in a
 * temporary folder, away from the user's own keyrings.
 */
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace zav::test {

// An unlocked Secret Service on the given bus, in a folder of its own.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const QString& busAddress)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_DATA_HOME", m_home.filePath(".local/share"));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        // With --unlock the daemon reads the password from standard input until it closes.
        m_daemon.write("test");
        m_daemon.closeWriteChannel();
    }
    ~PrivateKeyring()
    {
        // Waiting lets the daemon finish before m_home is removed.
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

private:
    QTemporaryDir m_home;
    QProcess m_daemon;
};

} // namespace zav::test
