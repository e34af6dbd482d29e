#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>

namespace zav::async::test {

// An exception that carries a number, to tell which throw reached the awaiting side.
struct CodedError : std::exception {
    explicit CodedError(int c) : code(c) {}
    const char* what() const noexcept override { return "coded error"; }
    int code;
};

// Lets every event already posted (and those they post in turn) run once or twice.
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace zav::async::test
