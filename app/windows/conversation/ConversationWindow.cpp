#include "app/windows/conversation/ConversationWindow.h"

namespace zav {

ConversationWindow::ConversationWindow(QWidget* parent)
    : WindowBase(initialContentSize, QStringLiteral("Message — Murvale"), parent)
{
    allowResizing(minimumContentSize);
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

#include "moc_ConversationWindow.cpp"
