#include "platform/core/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zav {

namespace {

int pipeEnds[2] = {-1, -1};
volatile sig_atomic_t ending = 0;
volatile sig_atomic_t interrupted = 0;

// As if there were no handler. The signal is unblocked for that, since the handler runs
// with it blocked.
[[noreturn]] void endAsWithoutHandler(int signalNumber)
{
    signal(signalNumber, SIG_DFL);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signalNumber);
    sigprocmask(SIG_UNBLOCK, &own, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

// Only what is safe in a signal handler: the flags, write(), and ending as without a handler.
void onSignal(int signalNumber)
{
    if (signalNumber == SIGINT) {
        if (interrupted)
            endAsWithoutHandler(signalNumber);
        interrupted = 1;
    }
    if (ending)
        return;
    ending = 1;
    const int savedErrno = errno;
    const char number = char(signalNumber);
    // The pipe does not block: a full one already tells the event loop.
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &number, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    ending = 0;
    interrupted = 0;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = &onSignal;
    action.sa_flags = SA_RESTART;
    // One handler at a time, whichever of the signals comes.
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handled)
        sigaddset(&action.sa_mask, signalNumber);
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        // Whoever started the program with the signal ignored meant it to survive that
        // signal: nohup for a closed terminal, a script's background job for Ctrl+C.
        if (sigaction(handled[i], nullptr, &m_previous[i]) != 0 || m_previous[i].sa_handler == SIG_IGN)
            continue;
        m_installed[i] = sigaction(handled[i], &action, nullptr) == 0;
    }
}

bool TerminationSignals::handles(int signalNumber) const
{
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        if (handled[i] == signalNumber)
            return m_installed[i];
    }
    return false;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        if (m_installed[i])
            sigaction(handled[i], &m_previous[i], nullptr);
    }
    delete m_notifier;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readPipe()
{
    char number = 0;
    if (read(pipeEnds[0], &number, 1) != 1)
        return;
    // Told once: the handler writes only for the first signal.
    m_notifier->setEnabled(false);
    emit received(int(number));
}

} // namespace zav

#include "moc_TerminationSignals.cpp"
