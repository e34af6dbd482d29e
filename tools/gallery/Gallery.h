#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <QList>

#include <functional>
#include <vector>

class QMenu;

namespace zav {
class WindowBase;
}

namespace zav::gallery {

// One picture: a name (the file name without appearance and extension) and what renders it
// in the appearance in effect.
struct Page {
    QString name;
    std::function<QImage()> render;
};

class Gallery {
public:
    void add(QString name, std::function<QImage()> render);
    const std::vector<Page>& pages() const { return m_pages; }

private:
    std::vector<Page> m_pages;
};

// The widget as it paints, one pixel per layout unit.
QImage renderWidget(QWidget& widget);

// Shows the widget as an active window first, so keyboard focus is real, then renders it.
QImage renderShownWindow(QWidget& window);

// renderShownWindow, then hides the window again so the next page starts alone.
QImage renderShownAndHide(QWidget& window);

// Scripting a window into the state a page shows: a field typed into, a button pressed
// (with the completions it posts delivered). Unknown names are skipped.
void type(QWidget& window, const char* field, const QString& text);
void press(QWidget& window, const char* button);

// The main menu's four menus by their titles, as the application delegate makes them, for
// pictures of the windows that carry them where the desktop has no tray and no global menu.
QList<QMenu*> mainMenus(QWidget* owner);
// Puts those menus in a menu bar across the top of the window, which grows by its height.
void addMainMenuBar(WindowBase& window);

// Each area adds its pages.
void addThemePages(Gallery& gallery);
void addShellPages(Gallery& gallery);
void addContactListPages(Gallery& gallery);
void addConversationPages(Gallery& gallery);
void addVoicePages(Gallery& gallery);
void addPreferencesPages(Gallery& gallery);
void addAccountWindowPages(Gallery& gallery);

} // namespace zav::gallery
