#pragma once

#include "app/theme/FormControls.h"
#include "app/theme/ClassicTheme.h"
#include "infrastructure/auth/AuthErrors.h"
#include "tests/support/EventLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace zav::test {

// A control of a window by its object name; the test fails (by exception) when there is none.
template<class Control = QWidget>
Control& control(const QWidget& window, const char* name)
{
    auto* found = window.findChild<Control*>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(std::string("no control named ") + name);
    return *found;
}

// A frame written with the origin at the bottom left, as the window sees it.
inline QRect topLeftFrame(int x, int y, int width, int height, int contentHeight)
{
    return QRect(x, contentHeight - y - height, width, height);
}

// One row of a window's table of controls: its frame and, where given, its text (a label's
// or a button's) and accessible name.
struct ExpectedControl {
    const char* name;
    QRect frame;
    const char* text;
    const char* accessibleName;
};

inline QWidget& expectControl(const QWidget& window, const ExpectedControl& expected)
{
    QWidget& widget = control(window, expected.name);
    EXPECT_EQ(widget.geometry(), expected.frame);
    // Braces: the gtest macros end in an if/else of their own.
    if (auto* label = qobject_cast<QLabel*>(&widget); label && expected.text) {
        EXPECT_EQ(label->text(), QString::fromUtf8(expected.text));
    }
    if (auto* button = qobject_cast<QAbstractButton*>(&widget); button && expected.text) {
        EXPECT_EQ(button->text(), QString::fromUtf8(expected.text));
    }
    if (expected.accessibleName) {
        EXPECT_EQ(widget.accessibleName(), QString::fromUtf8(expected.accessibleName));
    }
    return widget;
}

inline QColor textColour(const QLabel& label)
{
    return label.palette().color(QPalette::WindowText);
}

inline void pressReturn(QWidget& target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
}

// Makes the window the active one, as a click on it would, once the platform has said so.
inline void activate(QWidget& window)
{
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(processEventsUntil([&] { return window.isActiveWindow(); }));
}

// Completions reach the window through the event loop.
inline void deliverCompletions()
{
    QCoreApplication::sendPostedEvents();
}

inline std::exception_ptr serviceRefusal(const QString& message)
{
    return std::make_exception_ptr(AuthAPIError(409, QStringLiteral("conflict"), message, std::nullopt, {}));
}

inline std::exception_ptr otherFailure()
{
    return std::make_exception_ptr(std::runtime_error("connection lost"));
}

} // namespace zav::test
