#pragma once

#include "infrastructure/transport/SocketDelivery.h"
#include "platform/async/Clock.h"

#include <QtGlobal>

#include <optional>

namespace zav {

// What the heartbeat sees of its connection at one moment.
struct ConnectionReading {
    // Frames heard from the server so far: messages and pongs.
    quint64 framesHeard = 0;
    // The client has stopped reading because its own consumer is behind, so the server's
    // silence is the client's doing.
    bool holdingServerBack = false;
    // How far what the client wrote has got towards the server's end of the connection.
    SocketDelivery delivery;
    // When the reading was taken.
    async::Clock::TimePoint at;
};

// Tells, beat by beat, whether a session's connection still lives. A connection is dead when
// nothing moves on it for long enough, not when it moves slowly: a poor link with a long
// queue behind it drains a little in every interval, a dead one not at all.
//
// Long enough is two heartbeat intervals or, when that is longer, as long as the operating
// system itself gives the connection before it sends a lost segment for the second time: one
// retransmission timeout, then two more as the timer doubles, the timeout set from the round
// trip the operating system measures. Behind a deep queue that round trip is long, and the
// signs of progress (the server's acknowledgements, its frames) queue with everything else
// in the slow direction, are dropped with it, and come again only after such a timeout.
//
// - Not reading: the server's end has taken no new byte for that long while bytes were
//   waiting for it, and either it says it has no room left (its receive window is shut:
//   it stopped reading) or nothing at all was heard from it in that time (the network died
//   without a word). "Taken" is what the server's TCP acknowledged, so a queue that drains
//   slowly is never mistaken for one that does not drain.
// - Silent: nothing at all has been heard for that long, and for two intervals after a
//   ping reached the server's end. A ping still queued behind the client's own writes
//   cannot have been answered, so that time does not count; nor does a silence while the
//   client holds the server back.
class ConnectionLiveness {
public:
    enum class Verdict { alive, silent, notReading };
    static constexpr int intervalsAllowed = 2;
    // The retransmission timeouts that pass before the second retransmission.
    static constexpr int retransmissionTimeoutsAllowed = 3;

    // From the reading as the heartbeat starts.
    explicit ConnectionLiveness(const ConnectionReading& start);

    // At each beat, before anything more is written: what the interval just ended shows.
    Verdict atBeat(const ConnectionReading& reading);
    // At each beat, once its ping and heartbeat have been handed to the socket.
    void afterBeat(const ConnectionReading& reading);

private:
    bool isSilentAtBeat(const ConnectionReading& reading);
    bool isStalledAtBeat(const ConnectionReading& reading);
    void heardAt(async::Clock::TimePoint at);
    // Whether what started at `since` has lasted as long as the operating system would wait.
    static bool outlastsRetransmissions(async::Clock::TimePoint since, const ConnectionReading& reading);

    // Silence.
    quint64 m_heard;
    async::Clock::TimePoint m_heardAt;
    int m_unheardIntervals = 0;
    // Where in the written bytes the first ping since the server was last heard ends.
    std::optional<qint64> m_unansweredPingEnd;
    int m_silentIntervals = 0;

    // Drain, as the last beat left it.
    std::optional<qint64> m_deliveredAtBeat;
    bool m_waitingAtBeat = false;
    int m_stalledIntervals = 0;
    async::Clock::TimePoint m_stalledSince;
};

} // namespace zav
