// The yardstick of the start-up benchmark: a Qt widgets program that shows one empty
// window of the sign-in window's size and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(340, 220);
    window.show();
    return application.exec();
}
