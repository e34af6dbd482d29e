/*
 * Exercises WindowBase through two small subclasses: its fixed content size, closing, activation,
 * centring, initial focus and the room a menu bar takes. The windows are really shown, so results
 * that come through the event queue, such as activation, focus and layout, are checked after
 * processEvents has run. The size tests share one rule: the bar's height is added above the
 * content, which keeps its own size when a bar comes or goes.
 */
#include "platform/ui/WindowBase.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zav {
namespace {

// Counts the calls of windowWillClose so that a test can read them from outside. The 340 by 220
// given here is the content size the tests calculate with.
class RecordingWindow : public WindowBase {
public:
    RecordingWindow() : WindowBase(QSize(340, 220), QStringLiteral("Murvale")) {}
    int closes = 0;

protected:
    void windowWillClose() override { ++closes; }
};

TEST(WindowBaseTest, KeepsItsFixedContentSizeAndTitle)
{
    RecordingWindow window;
    window.showAndActivate();
    EXPECT_EQ(window.size(), QSize(340, 220));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Murvale"));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());

    window.setContentSize(QSize(390, 290));
    EXPECT_EQ(window.size(), QSize(390, 290));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST(WindowBaseTest, ClosingHidesTheSameWindowAndTellsItOnce)
{
    auto* window = new RecordingWindow;
    QPointer<RecordingWindow> alive(window);
    window->showAndActivate();

    EXPECT_TRUE(window->close());
    // A window set to delete itself on close does so through a posted deferred deletion.
    // Delivering those events now makes such a deletion show up in the QPointer check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(alive);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->closes, 1);

    window->showAndActivate();
    EXPECT_TRUE(window->isVisible());
    // The window has no parent and closing left it alive, so the test has to delete it.
    delete window;
}

TEST(WindowBaseTest, ShowingBringsTheWindowForwardAsTheActiveOne)
{
    RecordingWindow first;
    RecordingWindow second;
    first.showAndActivate();
    second.showAndActivate();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &second);

    first.showAndActivate();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &first);
}

TEST(WindowBaseTest, CentresOnTheScreenEachTime)
{
    RecordingWindow window;
    window.showAndActivate();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();

    window.move(3, 5);
    window.centerOnScreen();
    // Integer coordinates may round the centre by a pixel, so a total distance of 1 over both axes
    // is accepted.
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 1);

    window.move(40, 40);
    window.centerOnScreen();
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 1);
}

// A window with a form of two fields.
class FormWindow : public RecordingWindow {
public:
    FormWindow()
    {
        first->setGeometry(10, 10, 200, 24);
        second->setGeometry(10, 40, 200, 24);
    }
    // Member initialisers run before the constructor body, so both fields exist when it places
    // them. Their parent is the window, which deletes them.
    QLineEdit* first = new QLineEdit(this);
    QLineEdit* second = new QLineEdit(this);
};

// Shown anew, the window is centred and ready in its first field; brought forward again
// while on screen, it stays where the user put it and typing goes on where it was.
TEST(WindowBaseTest, OpeningCentresAndFocusesOnlyAWindowShownAnew)
{
    FormWindow window;
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    window.openOrBringForward(window.first);
    QApplication::processEvents();
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 1);
    EXPECT_EQ(QApplication::focusWidget(), window.first);

    window.move(30, 50);
    window.second->setFocus(Qt::MouseFocusReason);
    const QPoint moved = window.pos();
    // Another window takes activation first, so that bringing the form forward has something to
    // change while the form stays visible.
    RecordingWindow other;
    other.showAndActivate();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    window.openOrBringForward(window.first);
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), moved);
    EXPECT_EQ(QApplication::focusWidget(), window.second);
    EXPECT_EQ(QApplication::activeWindow(), &window);

    // Closing hides the window, so the next opening counts as a new one: it is centred again and
    // focus returns to the first field, though the second had it last.
    window.close();
    window.openOrBringForward(window.first);
    QApplication::processEvents();
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 1);
    EXPECT_EQ(QApplication::focusWidget(), window.first);
}

QMenuBar* barWithOneMenu()
{
    auto* bar = new QMenuBar;
    bar->addMenu(QStringLiteral("Murvale"));
    return bar;
}

// The content of a fixed window is laid out in its own coordinates; a menu bar must not
// move or cover any of it.
TEST(WindowBaseTest, AMenuBarGrowsAFixedWindowAboveItsContent)
{
    RecordingWindow window;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window.showAndActivate();

    window.setMenuBar(barWithOneMenu());
    QApplication::processEvents();
    const int barHeight = window.menuBar()->height();
    // The bar's height depends on style and font, so it is measured. Requiring more than zero
    // keeps the sums below from passing without a visible bar.
    ASSERT_GT(barHeight, 0);
    EXPECT_EQ(window.size(), QSize(340, 220 + barHeight));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.menuBar()->geometry(), QRect(0, 0, 340, barHeight));
    EXPECT_EQ(content->geometry(), QRect(0, barHeight, 340, 220));
    EXPECT_EQ(window.contentRect(), content->geometry());

    // A new content size keeps room for the bar.
    window.setContentSize(QSize(390, 290));
    QApplication::processEvents();
    EXPECT_EQ(content->geometry(), QRect(0, barHeight, 390, 290));

    // Without the bar the window is its content again.
    window.removeMenuBar();
    QApplication::processEvents();
    EXPECT_EQ(window.findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(window.size(), QSize(390, 290));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(content->geometry(), QRect(0, 0, 390, 290));
    EXPECT_EQ(window.contentRect(), content->geometry());
}

TEST(WindowBaseTest, AResizableWindowKeepsItsSmallestContentSizeBelowTheBar)
{
    RecordingWindow window;
    window.setMinimumSize(300, 200);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window.resize(400, 300);
    window.showAndActivate();

    window.setMenuBar(barWithOneMenu());
    const int barHeight = window.menuBar()->height();
    EXPECT_EQ(window.size(), QSize(400, 300 + barHeight));
    EXPECT_EQ(window.minimumSize(), QSize(300, 200 + barHeight));
    EXPECT_EQ(window.contentRect(), QRect(0, barHeight, 400, 300));

    window.resize(520, 380);
    QApplication::processEvents();
    EXPECT_EQ(window.menuBar()->geometry(), QRect(0, 0, 520, barHeight));
    // The size given to resize includes the bar. With a bar 22 high, 380 leaves 358 for the
    // content, and removing the bar shrinks the window to 358 instead of stretching the content.
    EXPECT_EQ(window.contentRect(), QRect(0, barHeight, 520, 380 - barHeight));

    window.removeMenuBar();
    EXPECT_EQ(window.size(), QSize(520, 380 - barHeight));
    EXPECT_EQ(window.minimumSize(), QSize(300, 200));
    EXPECT_EQ(window.contentRect(), QRect(0, 0, 520, 380 - barHeight));
}

} // namespace
} // namespace zav
