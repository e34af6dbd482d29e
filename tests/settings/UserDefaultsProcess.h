#pragma once

#include <QDataStream>
#include <QIODevice>
#include <QProcess>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

namespace zav::test {

// Reads and writes a user-defaults file from a second process, so tests see what really
// went through the file rather than what one process still holds in memory.
class UserDefaultsProcess {
public:
    explicit UserDefaultsProcess(QString filePath) : m_filePath(std::move(filePath)) {}

    QVariant read(const QString& key) const
    {
        QByteArray bytes = QByteArray::fromBase64(run({QStringLiteral("read"), m_filePath, key}));
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        QVariant value;
        stream >> value;
        return value;
    }

    void write(const QString& key, const QVariant& value) const
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << value;
        run({QStringLiteral("write"), m_filePath, key, QString::fromLatin1(bytes.toBase64())});
    }

private:
    QByteArray run(const QStringList& arguments) const
    {
        QProcess probe;
        probe.start(QStringLiteral(ZAV_USER_DEFAULTS_PROBE), arguments);
        const bool finished = probe.waitForFinished(60000);
        EXPECT_TRUE(finished && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            << probe.readAllStandardError().toStdString();
        return probe.readAllStandardOutput();
    }

    QString m_filePath;
};

} // namespace zav::test
