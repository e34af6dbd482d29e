#include "app/windows/preferences/LoginItems.h"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace zav {

QString autostartFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return QDir(config).filePath(QStringLiteral("autostart"));
}

void openAutostartFolder()
{
    const QString folder = autostartFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace zav
