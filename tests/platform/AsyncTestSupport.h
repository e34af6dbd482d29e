#pragma once

#include <QCoreApplication>
#include <QEventLoop>

namespace zav::async::test {

// Lets every event already posted (and those they post in turn) run once or twice.
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace zav::async::test
