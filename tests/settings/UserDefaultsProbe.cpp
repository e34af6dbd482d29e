// A second process for the user-defaults tests:
//   probe read <file> <key>            prints the stored value, serialised, in base64
//   probe write <file> <key> <base64>  stores the serialised value
#include "platform/settings/UserDefaults.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    zav::UserDefaults defaults(arguments[2]);
    const QString& key = arguments[3];
    if (arguments[1] == QLatin1String("read")) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << defaults.object(key);
        QTextStream(stdout) << bytes.toBase64();
        return 0;
    }
    if (arguments[1] == QLatin1String("write") && arguments.size() == 5) {
        QByteArray bytes = QByteArray::fromBase64(arguments[4].toLatin1());
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        QVariant value;
        stream >> value;
        defaults.setObject(value, key);
        return 0;
    }
    return 2;
}
