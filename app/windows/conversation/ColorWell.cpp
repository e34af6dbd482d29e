#include "app/windows/conversation/ColorWell.h"

#include "platform/ui/ModalDialogs.h"

#include <QColorDialog>
#include <QPainter>

namespace zav {

ColorWell::ColorWell(const QColor& colour, QWidget* parent)
    : QPushButton(parent)
    , m_colour(colour)
{
    setFixedSize(wellSize);
    connect(this, &QPushButton::clicked, this, &ColorWell::choose);
}

void ColorWell::setColor(const QColor& colour)
{
    m_colour = colour;
    update();
}

void ColorWell::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    painter.fillRect(swatch, m_colour);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void ColorWell::choose()
{
    QColorDialog dialog(m_colour, this);
    if (ModalDialogs::run(dialog) == QDialog::Accepted && dialog.selectedColor().isValid())
        setColor(dialog.selectedColor());
}

} // namespace zav

#include "moc_ColorWell.cpp"
