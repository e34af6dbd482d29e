#pragma once

#include "platform/ui/WindowBase.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace zav {

// The small window of the voice recorder and the voice player. While it is open it keeps
// its controller alive; attached to another window it stays above it and closes with it.
class VoiceMessageWindow : public WindowBase {
    Q_OBJECT

public:
    VoiceMessageWindow(const QSize& contentSize, const QString& title);
    ~VoiceMessageWindow() override;

    // Keeps `controller` until the window closes, attaches the window to `parent` (when
    // given) and shows it in front. The controller owns this window, so it is let go from
    // the event loop once the close has finished.
    void present(std::unique_ptr<QObject> controller, QWidget* parent);

    // The window this one is attached to, if any.
    QWidget* parentWindow() const { return m_parent; }
    // Detaches the window from its parent window; it stays open.
    void detachFromParent();

    // The controller's part of every close, run before the window lets its controller go.
    std::function<void()> onWillClose;

protected:
    void windowWillClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void parentWillClose();

    QPointer<QWidget> m_parent;
    QMetaObject::Connection m_parentGone;
    std::unique_ptr<QObject> m_controllerWhileOpen;
};

} // namespace zav
