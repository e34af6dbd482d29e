#include "platform/core/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zav {

namespace {

int pipeEnds[2] = {-1, -1};
volatile sig_atomic_t alreadyReceived = 0;

// Only what is safe in a signal handler: the flag, write(), and ending as without a handler.
void onSignal(int signalNumber)
{
    if (alreadyReceived) {
        // Delivered again at once, the signal now ends the process the default way; it is
        // unblocked for that, since the handler runs with it blocked.
        signal(signalNumber, SIG_DFL);
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, signalNumber);
        sigprocmask(SIG_UNBLOCK, &own, nullptr);
        raise(signalNumber);
        _exit(128 + signalNumber);
    }
    alreadyReceived = 1;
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
    alreadyReceived = 0;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = &onSignal;
    action.sa_flags = SA_RESTART;
    // One handler at a time, whichever of the signals comes.
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handled)
        sigaddset(&action.sa_mask, signalNumber);
    for (std::size_t i = 0; i < std::size(handled); ++i)
        sigaction(handled[i], &action, &m_previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(handled); ++i)
        sigaction(handled[i], &m_previous[i], nullptr);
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
