#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace zav::test {

// Closes a shown top-level window as the window manager does when the user clicks its close
// button: a request from outside the program, which the program's own close() is not.
inline void closeAsTheUser(QWidget& window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(window.windowHandle(), &close);
}

} // namespace zav::test
