// Saves the token given as the only argument in the desktop Secret Service and prints
// how that ended: "saved", or the SessionStoreError case and status. Run by the keychain
// tests in an environment without a reachable Secret Service.
#include "infrastructure/accounts/KeychainSessionStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    zav::KeychainSessionStore store(QStringLiteral("net.zav2.test.unreachable"));
    try {
        store.save(QString::fromUtf8(argv[1]), 100001).waitForFinished();
        std::printf("saved\n");
    } catch (const zav::SessionStoreError& error) {
        if (error.errorCase() != zav::SessionStoreError::Case::keychain)
            return 3;
        std::printf("keychain %d: %s\n", error.status(), error.what());
    }
    return 0;
}
