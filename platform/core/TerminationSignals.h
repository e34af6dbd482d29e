#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace zav {

// The requests to end that a desktop's logout or a service manager (SIGTERM), a terminal's
// Ctrl+C (SIGINT) and a closed terminal (SIGHUP) send, told on the event loop instead of
// ending the process where it stands. The handler itself only writes the signal's number to
// a pipe that the event loop reads.
//
// Once the program is ending, further requests do not cut the ending short: a logout sends
// SIGTERM and SIGHUP at once, and the ending must still write what it owes. Only a repeated
// Ctrl+C (SIGINT after SIGINT) ends the process at once, as it would without the handler,
// so that the user at the terminal can still stop an ending that hangs; a SIGKILL always
// can. A signal that was ignored when the program started (under nohup, or Ctrl+C for a
// background job of a script) stays ignored.
//
// One at a time; the previous handlers are back once it goes. Main thread only.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    static constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (the pipe could be made).
    bool isInstalled() const { return m_notifier != nullptr; }
    // Whether this signal is handled here; false for one that the program was started
    // with ignored.
    bool handles(int signalNumber) const;

signals:
    // Once, for the first signal received.
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed[std::size(handled)] = {};
    struct sigaction m_previous[std::size(handled)] = {};
};

} // namespace zav
