#pragma once

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace zav::test {

// The display name the program set, if any. Until one is set Qt reports the application
// name in its place, so a display name that does not follow a change of the application
// name is one the program set.
inline std::optional<QString> explicitDisplayName()
{
    const QString name = QCoreApplication::applicationName();
    const QString probe = name + QStringLiteral(".probe");
    QCoreApplication::setApplicationName(probe);
    const QString displayName = QGuiApplication::applicationDisplayName();
    QCoreApplication::setApplicationName(name);
    if (displayName == probe)
        return std::nullopt;
    return displayName;
}

// The title an X11 or Wayland desktop shows in a top-level window's title bar. The offscreen
// platform shows none, so this applies the rule of Qt's desktop platforms: a display name,
// when the program set one, follows every title that does not already end with it, after an
// em dash; an empty title shows the display name, else the application name.
inline QString windowSystemTitle(const QWidget& window)
{
    const QString title = window.windowHandle() ? window.windowHandle()->title() : window.windowTitle();
    const std::optional<QString> displayName = explicitDisplayName();
    if (displayName && !title.endsWith(*displayName))
        return title.isEmpty() ? *displayName : title + QStringLiteral(" \u2014 ") + *displayName;
    if (title.isEmpty())
        return QCoreApplication::applicationName();
    return title;
}

} // namespace zav::test
