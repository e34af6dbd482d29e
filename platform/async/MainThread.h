#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace zav {

// Runs work later on the main thread's event loop, whichever thread asks: completions of
// store operations may arrive from anywhere and always reach the window this way.
template<class Work>
void runOnMainThreadLater(Work&& work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Work>(work), Qt::QueuedConnection);
}

} // namespace zav
