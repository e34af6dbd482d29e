#pragma once

#include "tests/support/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextDocument>
#include <QTextEdit>

namespace zav::test {

// Runs the event loop until a text view has nothing left to do with its text: no event is
// waiting (a resize, a scroll bar shown or hidden) and its document's layout runs no timer
// (a long text is laid out in steps, and its new size is told to the view on a later turn of
// the event loop). Returns whether that happened before the timeout.
inline bool processEventsUntilTextSettled(const QTextEdit& view, int timeoutMs = 5000)
{
    const QObject* layout = view.document()->documentLayout();
    return processEventsUntil(
        [layout] {
            QCoreApplication::sendPostedEvents();
            const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
            return !dispatcher || dispatcher->registeredTimers(const_cast<QObject*>(layout)).isEmpty();
        },
        timeoutMs);
}

} // namespace zav::test
