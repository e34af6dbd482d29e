/*
 * Decides whether the program draws light or dark and signals when that may have changed. A
 * process-wide optional override is consulted first and the application palette second. Setting
 * the override emits the watcher's signal directly, while palette changes reach the same signal
 * through an event filter on the application object.
 */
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
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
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
    watcher->watchApplication();
    return *watcher;
}

AppearanceWatcher::AppearanceWatcher() = default;

void AppearanceWatcher::watchApplication()
{
    // The watcher lives for the whole process; it may be asked for before the application
    // object exists, so it starts watching the first time one does.
    QCoreApplication* application = QCoreApplication::instance();
    // The same application is not filtered twice. The QPointer turns null when its object is
    // destroyed, so a later application is picked up.
    if (!application || application == m_watched)
        return;
    application->installEventFilter(this);
    m_watched = application;
}

bool AppearanceWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        emit appearanceChanged();
    // Returning false lets the event go on to its normal handling.
    return false;
}

} // namespace zav

#include "moc_Appearance.cpp"
