#include "app/shell/SingleInstance.h"
#include "tests/support/EventLoop.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace zav {
namespace {

TEST(SingleInstance, ALaterStartBringsTheRunningOneForward)
{
    QTemporaryDir folder;
    const QString name = folder.filePath("instance");

    SingleInstance running(name);
    EXPECT_FALSE(running.notifyRunningInstance());
    ASSERT_TRUE(running.listen());
    int reopened = 0;
    QObject::connect(&running, &SingleInstance::reopenRequested, [&] { ++reopened; });

    // The later start runs in its own process; here it waits for an answer the running
    // side only gives from its event loop, so it goes on a thread of its own.
    bool answered = false;
    std::thread later([&] {
        SingleInstance second(name);
        answered = second.notifyRunningInstance();
    });
    EXPECT_TRUE(test::processEventsUntil([&] { return reopened == 1; }));
    later.join();
    EXPECT_TRUE(answered);
}

TEST(SingleInstance, ReplacesASocketLeftBehind)
{
    QTemporaryDir folder;
    const QString name = folder.filePath("instance");
    QFile leftover(name);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance instance(name);
    EXPECT_FALSE(instance.notifyRunningInstance());
    EXPECT_TRUE(instance.listen());
}

} // namespace
} // namespace zav
