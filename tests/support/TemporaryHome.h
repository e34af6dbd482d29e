#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace zav::test {

// Points HOME and the XDG folders at a fresh private folder for as long as it lives,
// so no test reads or writes the real user's files.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return m_directory.path(); }

private:
    QTemporaryDir m_directory;
    QList<QPair<QByteArray, QByteArray>> m_previous;
};

} // namespace zav::test
