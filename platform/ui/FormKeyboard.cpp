/*
 * Moves the focus to the window and back, remembering one field between the two calls.
 */
#include "platform/ui/FormKeyboard.h"

#include <utility>

namespace zav {

void FormKeyboard::hold(const QList<QWidget*>& fields, QWidget* fallback)
{
    QWidget* focused = m_window.focusWidget();
    m_field = fields.contains(focused) ? focused : fallback;
    m_window.setFocus(Qt::OtherFocusReason);
}

void FormKeyboard::giveBack()
{
    // Emptied here, so a repeated call does nothing; a field deleted meanwhile is already null.
    QWidget* field = std::exchange(m_field, nullptr);
    if (field && m_window.focusWidget() == &m_window)
        field->setFocus(Qt::OtherFocusReason);
}

} // namespace zav
