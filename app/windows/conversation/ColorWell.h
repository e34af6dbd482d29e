#pragma once

#include <QColor>
#include <QPushButton>

namespace zav {

// A swatch button; clicking it lets the user pick another colour.
class ColorWell : public QPushButton {
    Q_OBJECT

public:
    static constexpr QSize wellSize{70, 24};

    explicit ColorWell(const QColor& colour, QWidget* parent = nullptr);

    QColor color() const { return m_colour; }
    void setColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose();

    QColor m_colour;
};

} // namespace zav
