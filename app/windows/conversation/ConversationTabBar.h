#pragma once

#include <QList>
#include <QTabBar>

namespace zav {

// The strip of open conversations: one segment per peer, each as wide as its label
// asks (see segmentWidth), however the style would size it.
class ConversationTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit ConversationTabBar(QWidget* parent = nullptr);

    // 9 points per character plus 24, kept from 56 to 120.
    static int segmentWidth(const QString& label);

    void setSegmentWidth(int index, int width);
    int widthForSegment(int index) const;
    int totalSegmentWidth() const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;

private:
    QList<int> m_widths;
};

} // namespace zav
