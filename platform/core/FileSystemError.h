#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace zav {

// A failed operation of the local file system: what was tried, on which path, and the
// system's own reason (for diagnostics only).
class FileSystemError : public std::exception {
public:
    enum class Case {
        locateFolder, // a standard folder of the user is not known
        createFolder,
        readFile,
        writeFile,
        removeItem,
        notPrivate, // a symbolic link, someone else's, or open to other users: not used
    };

    FileSystemError(Case errorCase, QString path, QString reason);

    static FileSystemError locateFolder(QString path, QString reason)
    {
        return FileSystemError(Case::locateFolder, std::move(path), std::move(reason));
    }
    static FileSystemError createFolder(QString path, QString reason)
    {
        return FileSystemError(Case::createFolder, std::move(path), std::move(reason));
    }
    static FileSystemError readFile(QString path, QString reason)
    {
        return FileSystemError(Case::readFile, std::move(path), std::move(reason));
    }
    static FileSystemError writeFile(QString path, QString reason)
    {
        return FileSystemError(Case::writeFile, std::move(path), std::move(reason));
    }
    static FileSystemError removeItem(QString path, QString reason)
    {
        return FileSystemError(Case::removeItem, std::move(path), std::move(reason));
    }
    static FileSystemError notPrivate(QString path, QString reason)
    {
        return FileSystemError(Case::notPrivate, std::move(path), std::move(reason));
    }

    Case errorCase() const { return m_case; }
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }

    const char* what() const noexcept override { return m_description.constData(); }

    friend bool operator==(const FileSystemError& a, const FileSystemError& b)
    {
        return a.m_case == b.m_case && a.m_path == b.m_path && a.m_reason == b.m_reason;
    }

private:
    Case m_case;
    QString m_path;
    QString m_reason;
    QByteArray m_description;
};

} // namespace zav
