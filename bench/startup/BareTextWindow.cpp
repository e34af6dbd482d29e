// A second yardstick of the start-up benchmark: the bare window with a label and a text
// field in it. Showing any text loads the machine's font configuration, which the empty
// bare window never does and every window of the program must.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(340, 220);
    auto* label = new QLabel(QStringLiteral("Login e-mail:"), &window);
    label->move(20, 20);
    auto* field = new QLineEdit(&window);
    field->setGeometry(20, 44, 300, 22);
    window.show();
    return application.exec();
}
