#include "tests/support/TemporaryHome.h"
#include "tests/support/TestKeychainService.h"

#include <gtest/gtest.h>

#ifdef ZAV_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Before the application object exists, so Qt never caches the real folders.
    zav::test::TemporaryHome home;
#ifdef ZAV_TEST_GUI
    // Widget suites never draw on the user's display: CTest's discovery run starts them
    // without the test environment, so the platform is chosen here as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    zav::test::removeUniqueKeychainServiceItems();
    // Objects released with deleteLater, network managers and their worker threads among
    // them, must go before the application object: a worker thread that outlives it
    // delivers its next event into freed memory.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
