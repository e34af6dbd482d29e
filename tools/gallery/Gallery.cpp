/*
 * Keeps the list of gallery pages and provides the helpers their render functions share. A typical
 * render builds a window, scripts it with type and press, perhaps adds the menu bar, and ends in
 * one of the render functions, which paint it into an image. The window helpers need a running
 * QApplication, since they rely on its event loop for activation and completions.
 */
#include "tools/gallery/Gallery.h"

#include "platform/ui/WindowBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace zav::gallery {

void Gallery::add(QString name, std::function<QImage()> render)
{
    m_pages.push_back(Page{std::move(name), std::move(render)});
}

QImage renderWidget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared first. The render flags leave out the
    // window background, so whatever the widget doesn't paint itself stays transparent.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage renderShownWindow(QWidget& window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Showing and activating only queue part of their work; without this the picture could be
    // taken before layout and focus have settled.
    QApplication::processEvents();
    return renderWidget(window);
}

QImage renderShownAndHide(QWidget& window)
{
    QImage image = renderShownWindow(window);
    window.hide();
    return image;
}

void type(QWidget& window, const char* field, const QString& text)
{
    if (auto* edit = window.findChild<QLineEdit*>(QLatin1String(field)))
        edit->setText(text);
}

void press(QWidget& window, const char* button)
{
    if (auto* found = window.findChild<QAbstractButton*>(QLatin1String(button)))
        found->click();
    // Completions reach the window through the event loop.
    QCoreApplication::sendPostedEvents();
}

QList<QMenu*> mainMenus(QWidget* owner)
{
    QList<QMenu*> menus;
    for (const char* title : {"Murvale", "My UIN", "Window", "Help"})
        menus.append(new QMenu(QString::fromUtf8(title), owner));
    return menus;
}

void addMainMenuBar(WindowBase& window)
{
    auto* bar = new QMenuBar;
    // The bar is made the parent of the menus because addMenu doesn't take ownership; they are
    // deleted with the bar.
    for (QMenu* menu : mainMenus(bar))
        bar->addMenu(menu);
    window.setMenuBar(bar);
}

} // namespace zav::gallery
