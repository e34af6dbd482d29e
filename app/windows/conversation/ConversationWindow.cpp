#include "app/windows/conversation/ConversationWindow.h"

namespace zav {

ConversationWindow::ConversationWindow(QWidget* parent)
    : WindowBase(initialContentSize, QStringLiteral("Message — Murvale"), parent)
{
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setMinimumSize(minimumContentSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(initialContentSize);
}

void ConversationWindow::resizeEvent(QResizeEvent* event)
{
    WindowBase::resizeEvent(event);
    if (onResize)
        onResize();
}

void ConversationWindow::windowWillClose()
{
    if (onClose)
        onClose();
}

} // namespace zav
