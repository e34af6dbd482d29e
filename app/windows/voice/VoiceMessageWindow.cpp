#include "app/windows/voice/VoiceMessageWindow.h"

#include "platform/ui/ModalDialogs.h"

#include <QEvent>
#include <QWindow>

namespace zav {

VoiceMessageWindow::VoiceMessageWindow(const QSize& contentSize, const QString& title)
    : WindowBase(contentSize, title)
{
}

VoiceMessageWindow::~VoiceMessageWindow()
{
    detachFromParent();
    // A controller still held here owns this window and is being taken apart already.
    (void)m_controllerWhileOpen.release();
}

void VoiceMessageWindow::present(std::unique_ptr<QObject> controller, QWidget* parent)
{
    m_controllerWhileOpen = std::move(controller);
    detachFromParent();
    if (parent) {
        m_parent = parent->window();
        m_parent->installEventFilter(this);
        // A parent taken apart without closing takes this window with it as well.
        m_parentGone = connect(m_parent, &QObject::destroyed, this, [this] { parentWillClose(); });
        // Kept above the parent by the window manager, without Qt owning this window.
        winId();
        if (QWindow* handle = windowHandle())
            handle->setTransientParent(m_parent->windowHandle());
    }
    showAndActivate();
}

void VoiceMessageWindow::detachFromParent()
{
    if (!m_parent) {
        disconnect(m_parentGone);
        return;
    }
    m_parent->removeEventFilter(this);
    disconnect(m_parentGone);
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(nullptr);
    m_parent = nullptr;
}

bool VoiceMessageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parent && event->type() == QEvent::Close)
        parentWillClose();
    return WindowBase::eventFilter(watched, event);
}

void VoiceMessageWindow::parentWillClose()
{
    detachFromParent();
    close();
}

void VoiceMessageWindow::windowWillClose()
{
    detachFromParent();
    if (onWillClose)
        onWillClose();
    // Not while a dialog is open: a save panel on this window may still have to return
    // into the controller's code.
    if (m_controllerWhileOpen)
        ModalDialogs::whenNoneOpen([controller = QPointer(m_controllerWhileOpen.release())] {
            if (controller)
                controller->deleteLater();
        });
}

} // namespace zav

#include "moc_VoiceMessageWindow.cpp"
