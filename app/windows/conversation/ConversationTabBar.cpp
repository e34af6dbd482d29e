#include "app/windows/conversation/ConversationTabBar.h"

#include "platform/core/UnicodeText.h"

namespace zav {

ConversationTabBar::ConversationTabBar(QWidget* parent)
    : QTabBar(parent)
{
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setFocusPolicy(Qt::NoFocus);
}

int ConversationTabBar::segmentWidth(const QString& label)
{
    const qsizetype characters = unicode::characterCount(label);
    return static_cast<int>(std::clamp<qsizetype>(9 * characters + 24, 56, 120));
}

void ConversationTabBar::setSegmentWidth(int index, int width)
{
    if (index < 0)
        return;
    if (m_widths.size() <= index)
        m_widths.resize(index + 1, 0);
    m_widths[index] = width;
}

int ConversationTabBar::widthForSegment(int index) const
{
    return index >= 0 && index < m_widths.size() && index < count() ? m_widths.at(index) : 0;
}

int ConversationTabBar::totalSegmentWidth() const
{
    int total = 0;
    for (int i = 0; i < count(); ++i)
        total += std::max(widthForSegment(i), 0);
    return total;
}

QSize ConversationTabBar::tabSizeHint(int index) const
{
    return {widthForSegment(index), 26};
}

QSize ConversationTabBar::minimumTabSizeHint(int index) const
{
    return tabSizeHint(index);
}

} // namespace zav

#include "moc_ConversationTabBar.cpp"
