#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

class QMenuBar;

namespace zav {

// A top-level window with a fixed content size. Closing it only hides it: the owner keeps
// the window and shows the same one, with its last content, the next time.
class WindowBase : public QWidget {
    Q_OBJECT

public:
    WindowBase(const QSize& contentSize, const QString& title, QWidget* parent = nullptr);

    // Changes the fixed content size; the window stays where its top-left corner is.
    void setContentSize(const QSize& size);

    // The title bar offers to minimise the window.
    void allowMinimizing();
    // The window can be minimised, and resized down to the minimum or zoomed from its
    // title bar; it keeps its present size.
    void allowResizing(const QSize& minimumSize);
    // Puts a menu bar across the top of the window. The window grows by the bar's height, so
    // its content keeps its size and its layout; a window that can be resized keeps its
    // smallest content size too. The window owns the bar.
    void setMenuBar(QMenuBar* bar);
    // Takes the menu bar away again; the window shrinks by its height.
    void removeMenuBar();
    QMenuBar* menuBar() const { return m_menuBar; }
    // The part of the window below its menu bar: the whole window when it has none.
    QRect contentRect() const;

    // Centres the window on the screen it is on (the primary screen before it is shown).
    void centerOnScreen();

    // Shows the window if hidden and brings it in front of the other windows as the active one.
    void showAndActivate();

    // Brings the window forward as the active one. Shown anew, it is centred and gives the
    // keyboard to `firstField`; already on screen, it stays where the user put it and the
    // keyboard stays where it is.
    void openOrBringForward(QWidget* firstField);

protected:
    // Called whenever the window is about to close, by the user or by close().
    virtual void windowWillClose() {}

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int menuBarHeight() const;
    // Grows (or, given a negative height, shrinks) the window by the height of a menu bar
    // above its content, keeping the content's size and limits.
    void growAboveContent(int barHeight);

    QMenuBar* m_menuBar = nullptr;
};

// Shows a top-level window if hidden, restores it if minimised, and brings it in front of
// the other windows as the active one.
void showAndActivate(QWidget& window);

} // namespace zav
