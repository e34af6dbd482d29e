/*
 * Tries the candidates in list order, passing over those that do not exist, fail to load or lack
 * the entry.
 */
#include "platform/core/ProgramModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace zav {

QFunctionPointer resolveProgramModule(const QStringList& paths, const char* entry)
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    for (const QString& path : paths) {
        const QString absolute = programFolder.filePath(path);
        if (!QFileInfo::exists(absolute))
            continue;
        // Destroying a QLibrary does not unload its module, so the returned pointer stays valid.
        QLibrary module(absolute);
        if (const QFunctionPointer resolved = module.resolve(entry))
            return resolved;
    }
    return nullptr;
}

} // namespace zav
