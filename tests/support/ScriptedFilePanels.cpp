/*
 * Finds the private temporary folder from the runtime folder's path and lists its files, hidden
 * ones included, without subfolders.
 */
#include "tests/support/ScriptedFilePanels.h"

#include "platform/core/PrivateTemporaryFolder.h"

#include <QDir>

namespace zav::test {

QStringList TemporaryRuntimeFolder::privateFiles() const
{
    return QDir(PrivateTemporaryFolder(m_folder.path()).path()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace zav::test
