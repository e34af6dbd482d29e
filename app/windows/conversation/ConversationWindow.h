#pragma once

#include "platform/ui/WindowBase.h"

#include <functional>

namespace zav {

// The message window itself: resizable down to 480 by 420, and telling its controller
// when it resizes and when it closes (closing only hides it).
class ConversationWindow : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize initialContentSize{716, 609};
    static constexpr QSize minimumContentSize{480, 420};

    explicit ConversationWindow(QWidget* parent = nullptr);

    std::function<void()> onResize;
    std::function<void()> onClose;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void windowWillClose() override;
};

} // namespace zav
