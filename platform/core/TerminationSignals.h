#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace zav {

// The requests to end that a desktop's logout or a service manager (SIGTERM), a terminal's
// Ctrl+C (SIGINT) and a closed terminal (SIGHUP) send, told on the event loop instead of
// ending the process where it stands. The handler itself only writes the signal's number to
// a pipe that the event loop reads. A second signal after the first ends the process at once,
// as it would without the handler: one that hangs while ending can still be ended.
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

signals:
    // Once, for the first signal received.
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[std::size(handled)] = {};
};

} // namespace zav
