#include "platform/ui/WindowBase.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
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
    setFixedSize(size + QSize(0, menuBarHeight()));
}

int WindowBase::menuBarHeight() const
{
    return m_menuBar ? m_menuBar->height() : 0;
}

void WindowBase::setMenuBar(QMenuBar* bar)
{
    const int previousHeight = menuBarHeight();
    delete m_menuBar;
    bar->setParent(this);
    m_menuBar = bar;
    // Shown before the window grows, so that the layout makes room for it at once, even while
    // the window itself is being shown (when the layout would otherwise wait a turn).
    bar->show();
    bar->setGeometry(0, 0, width(), bar->sizeHint().height());
    // A window laid out by a layout places the bar above its content itself; the others lay
    // their content out in contentRect().
    if (layout())
        layout()->setMenuBar(bar);
    growAboveContent(bar->height() - previousHeight);
}

void WindowBase::removeMenuBar()
{
    if (!m_menuBar)
        return;
    const int barHeight = menuBarHeight();
    if (layout())
        layout()->setMenuBar(nullptr);
    delete m_menuBar;
    m_menuBar = nullptr;
    growAboveContent(-barHeight);
}

void WindowBase::growAboveContent(int barHeight)
{
    if (minimumSize() == maximumSize()) {
        setFixedSize(size() + QSize(0, barHeight));
    } else {
        if (maximumHeight() < QWIDGETSIZE_MAX)
            setMaximumHeight(maximumHeight() + barHeight);
        setMinimumHeight(minimumHeight() + barHeight);
        resize(width(), height() + barHeight);
    }
}

QRect WindowBase::contentRect() const
{
    return rect().adjusted(0, menuBarHeight(), 0, 0);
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
    zav::showAndActivate(*this);
}

void WindowBase::openOrBringForward(QWidget* firstField)
{
    const bool alreadyShown = isVisible();
    showAndActivate();
    if (alreadyShown)
        return;
    centerOnScreen();
    if (firstField)
        firstField->setFocus(Qt::OtherFocusReason);
}

void showAndActivate(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    // The offscreen platform has no stacking order and warns on every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window.raise();
    window.activateWindow();
}

void WindowBase::closeEvent(QCloseEvent* event)
{
    windowWillClose();
    event->accept();
}

void WindowBase::resizeEvent(QResizeEvent* event)
{
    if (m_menuBar && !layout())
        m_menuBar->setGeometry(0, 0, width(), m_menuBar->height());
    QWidget::resizeEvent(event);
}

} // namespace zav

#include "moc_WindowBase.cpp"
