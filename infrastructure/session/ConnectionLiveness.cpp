/*
 * Judges at every beat whether the connection still lives, by comparing a fresh reading with what
 * earlier beats left in the members. Each beat must call atBeat, then write, then afterBeat, since
 * afterBeat records the baseline the next atBeat measures against. Silence and stalled drain are
 * counted separately, and either needs both enough intervals and enough elapsed time.
 */
#include "infrastructure/session/ConnectionLiveness.h"

namespace zav {

ConnectionLiveness::ConnectionLiveness(const ConnectionReading& start)
    : m_heard(start.framesHeard), m_heardAt(start.at), m_stalledSince(start.at)
{
}

ConnectionLiveness::Verdict ConnectionLiveness::atBeat(const ConnectionReading& reading)
{
    // Both are brought up to date at every beat, whichever ends the session.
    const bool silent = isSilentAtBeat(reading);
    const bool stalled = isStalledAtBeat(reading);
    if (silent)
        return Verdict::silent;
    if (!stalled)
        return Verdict::alive;
    const bool full = reading.delivery.peerFull.value_or(false);
    // This path also covers a peer whose window state is unknown, which counts as not full above.
    const bool unheard = m_unheardIntervals >= intervalsAllowed && outlastsRetransmissions(m_heardAt, reading);
    return full || unheard ? Verdict::notReading : Verdict::alive;
}

void ConnectionLiveness::afterBeat(const ConnectionReading& reading)
{
    const SocketDelivery& delivery = reading.delivery;
    // Only the first ping since the last frame sets the mark; later pings would keep pushing it
    // out of reach. With 1000 bytes delivered and 200 outstanding the mark is 1200.
    if (!m_unansweredPingEnd)
        m_unansweredPingEnd = delivery.delivered + delivery.outstanding;
    m_deliveredAtBeat = delivery.delivered;
    m_waitingAtBeat = delivery.outstanding > 0;
    // Moves along with the beats until a stalled interval is counted, so it stays at that
    // interval's start.
    if (m_stalledIntervals == 0)
        m_stalledSince = reading.at;
}

bool ConnectionLiveness::isSilentAtBeat(const ConnectionReading& reading)
{
    if (reading.framesHeard != m_heard) {
        m_heard = reading.framesHeard;
        m_unansweredPingEnd.reset();
        heardAt(reading.at);
        return false;
    }
    // Held back, the server could not have been heard: as good as heard.
    if (reading.holdingServerBack) {
        heardAt(reading.at);
        return false;
    }
    ++m_unheardIntervals;
    // An interval in which the ping had not yet reached the server does not count either way.
    if (m_unansweredPingEnd && reading.delivery.delivered >= *m_unansweredPingEnd)
        ++m_silentIntervals;
    return m_silentIntervals >= intervalsAllowed && outlastsRetransmissions(m_heardAt, reading);
}

void ConnectionLiveness::heardAt(async::Clock::TimePoint at)
{
    m_heardAt = at;
    m_unheardIntervals = 0;
    m_silentIntervals = 0;
}

bool ConnectionLiveness::isStalledAtBeat(const ConnectionReading& reading)
{
    if (!m_deliveredAtBeat)
        return false;
    if (reading.delivery.delivered > *m_deliveredAtBeat || !m_waitingAtBeat)
        m_stalledIntervals = 0;
    else
        ++m_stalledIntervals;
    return m_stalledIntervals >= intervalsAllowed && outlastsRetransmissions(m_stalledSince, reading);
}

bool ConnectionLiveness::outlastsRetransmissions(async::Clock::TimePoint since, const ConnectionReading& reading)
{
    // With a 4 s timeout this asks for 12 s.
    return reading.at - since >= retransmissionTimeoutsAllowed * reading.delivery.retransmissionTimeout;
}

} // namespace zav
