#pragma once

// The real program's resident memory, read from outside the process.

#include "tests/shell/agent/ProgramDriver.h"
#include "tests/support/ResidentMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <optional>
#include <stdexcept>

namespace zav::bench {

inline test::ResidentMemory memoryOf(qint64 pid)
{
    const std::optional<test::ResidentMemory> memory = test::residentMemory(QString::number(pid));
    if (!memory)
        throw std::runtime_error("the program's status cannot be read");
    return *memory;
}

// Lets the program finish what it started (renders, worker threads, freed pages) until its
// resident memory has not changed for a second.
inline test::ResidentMemory settledMemory(test::ProgramDriver& program)
{
    test::ResidentMemory last = memoryOf(program.process().processId());
    int unchanged = 0;
    QDeadlineTimer deadline(20000);
    while (unchanged < 4 && !deadline.hasExpired()) {
        QThread::msleep(250);
        QCoreApplication::processEvents();
        const test::ResidentMemory now = memoryOf(program.process().processId());
        unchanged = now.residentKilobytes == last.residentKilobytes ? unchanged + 1 : 0;
        last = now;
    }
    return last;
}

} // namespace zav::bench
