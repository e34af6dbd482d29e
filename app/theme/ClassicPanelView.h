#pragma once

#include "platform/graphics/DynamicColor.h"

#include <QWidget>

namespace zav {

// The raised background of a window's content: a fill in panelColor with a light left and
// top edge and a dark right and bottom edge. Repaints when the appearance changes.
class ClassicPanelView : public QWidget {
    Q_OBJECT
public:
    // Starts with the desktop's window background colour; windows set their panel colour
    // right after creating the panel.
    explicit ClassicPanelView(QWidget* parent = nullptr);

    const DynamicColor& panelColor() const { return m_panelColor; }
    // Does not repaint by itself.
    void setPanelColor(const DynamicColor& color) { m_panelColor = color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor m_panelColor;
};

} // namespace zav
