#pragma once

#include <QSize>
#include <QWidget>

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

    // Centres the window on the screen it is on (the primary screen before it is shown).
    void centerOnScreen();

    // Shows the window if hidden and brings it in front of the other windows as the active one.
    void showAndActivate();

protected:
    // Called whenever the window is about to close, by the user or by close().
    virtual void windowWillClose() {}

    void closeEvent(QCloseEvent* event) override;
};

} // namespace zav
