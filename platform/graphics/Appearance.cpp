#include "platform/graphics/Appearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace zav {

namespace {

std::optional<Appearance>& overrideSlot()
{
    static std::optional<Appearance> slot;
    return slot;
}

} // namespace

Appearance appearanceOfPalette(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? Appearance::dark
                                                                                : Appearance::light;
}

Appearance currentAppearance()
{
    if (const std::optional<Appearance> pinned = overrideSlot())
        return *pinned;
    return appearanceOfPalette(QGuiApplication::palette());
}

void setAppearanceOverride(std::optional<Appearance> appearance)
{
    overrideSlot() = appearance;
    emit AppearanceWatcher::instance().appearanceChanged();
}

std::optional<Appearance> appearanceOverride()
{
    return overrideSlot();
}

AppearanceWatcher& AppearanceWatcher::instance()
{
    static AppearanceWatcher* watcher = new AppearanceWatcher;
    return *watcher;
}

AppearanceWatcher::AppearanceWatcher()
{
    // Lives for the whole process; the palette change reaches the application object itself.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool AppearanceWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        emit appearanceChanged();
    return false;
}

} // namespace zav
