#include "platform/ui/WindowBase.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace zav {
namespace {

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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(alive);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->closes, 1);

    window->showAndActivate();
    EXPECT_TRUE(window->isVisible());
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
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 1);

    window.move(40, 40);
    window.centerOnScreen();
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 1);
}

} // namespace
} // namespace zav
