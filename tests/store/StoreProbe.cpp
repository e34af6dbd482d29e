// A second run of the application store on the data folder and keyring of a test: it
// restores the saved session and prints what it came to, one line:
//   "<active UIN or -> <connection case> <display name>"
// Arguments: the service's base URL and the keychain service name.

#include "app/store/ApplicationStore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    zav::ApplicationStoreServices services;
    services.keychainService = QString::fromLocal8Bit(argv[2]);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP"), QString::fromLocal8Bit(argv[1]));
    zav::ApplicationStore store({QStringLiteral("probe"), QStringLiteral("--real-service")}, environment, services);

    const auto report = [&store] {
        const zav::ApplicationState& state = store.state();
        const char* connection = "other";
        switch (state.connection.kind()) {
        case zav::ConnectionState::Case::online:
            connection = "online";
            break;
        case zav::ConnectionState::Case::connecting:
            connection = "connecting";
            break;
        case zav::ConnectionState::Case::signedOut:
            connection = "signedOut";
            break;
        default:
            break;
        }
        QTextStream out(stdout);
        out << (state.activeUIN ? QString::number(*state.activeUIN) : QStringLiteral("-")) << ' ' << connection << ' '
            << state.displayName << '\n';
        out.flush();
        QCoreApplication::exit(0);
    };
    store.observers().emplace(QUuid::createUuid(), [&](const zav::ApplicationState& state) {
        if (state.connection.kind() == zav::ConnectionState::Case::online)
            QTimer::singleShot(0, &application, report);
    });
    store.startRestoringSavedSession();
    // Nothing to restore ends the task without a change: report what there is then.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        if (store.restoreTask().isFinished() && !store.state().activeUIN)
            report();
    });
    poll.start(20);
    QTimer::singleShot(20000, &application, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}
