/*
 * Turns a failed operation's case, path and reason into one message, composed in the constructor
 * so that what() can hand out a pointer without allocating.
 */
#include "platform/core/FileSystemError.h"

namespace zav {

namespace {

const char* verb(FileSystemError::Case errorCase)
{
    switch (errorCase) {
    case FileSystemError::Case::locateFolder:
        return "could not locate folder";
    case FileSystemError::Case::createFolder:
        return "could not create folder";
    case FileSystemError::Case::readFile:
        return "could not read file";
    case FileSystemError::Case::writeFile:
        return "could not write file";
    case FileSystemError::Case::removeItem:
        return "could not remove";
    case FileSystemError::Case::notPrivate:
        return "refused, not private to this user:";
    }
    return "file system operation failed";
}

} // namespace

FileSystemError::FileSystemError(Case errorCase, QString path, QString reason)
    : m_case(errorCase)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
    // The members are used here because the parameters were moved from above. An empty reason
    // leaves out the colon: "could not remove /a/b".
    m_description = QByteArray(verb(errorCase)) + ' ' + m_path.toUtf8();
    if (!m_reason.isEmpty())
        m_description += ": " + m_reason.toUtf8();
}

} // namespace zav
