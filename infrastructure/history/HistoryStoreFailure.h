#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace zav {

// A failed step of the message history database: which step (a short lower-case label)
// and the SQLite result code it gave, or a fixed code where SQLite reported nothing.
class HistoryStoreFailure : public std::exception {
public:
    HistoryStoreFailure(QString operation, int sqliteCode);

    const QString& operation() const { return m_operation; }
    int sqliteCode() const { return m_sqliteCode; }

    const char* what() const noexcept override { return m_description.constData(); }

    friend bool operator==(const HistoryStoreFailure& a, const HistoryStoreFailure& b)
    {
        return a.m_operation == b.m_operation && a.m_sqliteCode == b.m_sqliteCode;
    }

private:
    QString m_operation;
    int m_sqliteCode;
    QByteArray m_description;
};

} // namespace zav
