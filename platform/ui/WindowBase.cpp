#include "platform/ui/WindowBase.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace zav {

WindowBase::WindowBase(const QSize& contentSize, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    // Closing hides; the owner decides when the window goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(title);
    setFixedSize(contentSize);
}

void WindowBase::setContentSize(const QSize& size)
{
    setFixedSize(size);
}

void WindowBase::allowMinimizing()
{
    setWindowFlag(Qt::WindowMinimizeButtonHint);
}

void WindowBase::allowResizing(const QSize& minimumSize)
{
    allowMinimizing();
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setMinimumSize(minimumSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void WindowBase::centerOnScreen()
{
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

void WindowBase::showAndActivate()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // The offscreen platform has no stacking order and warns on every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    activateWindow();
}

void WindowBase::closeEvent(QCloseEvent* event)
{
    windowWillClose();
    event->accept();
}

} // namespace zav
