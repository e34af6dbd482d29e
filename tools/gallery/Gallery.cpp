#include "tools/gallery/Gallery.h"

#include <QApplication>

namespace zav::gallery {

void Gallery::add(QString name, std::function<QImage()> render)
{
    m_pages.push_back(Page{std::move(name), std::move(render)});
}

QImage renderWidget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage renderShownWindow(QWidget& window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    return renderWidget(window);
}

} // namespace zav::gallery
