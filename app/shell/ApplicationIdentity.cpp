#include "app/shell/ApplicationIdentity.h"

#include <QApplication>
#include <QIcon>

namespace zav {

void applyApplicationIdentity()
{
    // The name also titles the windows that have no title of their own, such as alerts.
    QCoreApplication::setApplicationName(QStringLiteral("Murvale"));
    QGuiApplication::setDesktopFileName(QStringLiteral("murvale"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/murvale/murvale.png")));
}

} // namespace zav
