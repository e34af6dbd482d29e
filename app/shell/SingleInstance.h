#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zav {

// One running program per user: a later start hands its turn to the running one, which
// comes forward, and then ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The local socket in the user's runtime folder.
    static QString defaultServerName();

    explicit SingleInstance(QString serverName, QObject* parent = nullptr);

    // Asks a running program to come forward; true when one answered.
    bool notifyRunningInstance();
    // Starts listening for later starts. A socket left behind by a program that ended
    // without closing it is replaced.
    bool listen();

    const QString& serverName() const { return m_serverName; }

signals:
    void reopenRequested();

private:
    QString m_serverName;
    QLocalServer m_server;
};

} // namespace zav
