#include "infrastructure/session/ConnectionLiveness.h"

namespace zav {

ConnectionLiveness::Verdict ConnectionLiveness::atBeat(const ConnectionReading& reading)
{
    // Both are brought up to date at every beat, whichever ends the session.
    const bool silent = isSilentAtBeat(reading);
    const bool stalled = isStalledAtBeat(reading);
    if (silent)
        return Verdict::silent;
    return stalled ? Verdict::notReading : Verdict::alive;
}

void ConnectionLiveness::afterBeat(const ConnectionReading& reading)
{
    const SocketDelivery& delivery = reading.delivery;
    if (!m_unansweredPingEnd)
        m_unansweredPingEnd = delivery.delivered + delivery.outstanding;
    m_deliveredAtBeat = delivery.delivered;
    m_waitingAtBeat = delivery.outstanding > 0;
}

bool ConnectionLiveness::isSilentAtBeat(const ConnectionReading& reading)
{
    if (reading.framesHeard != m_heard) {
        m_heard = reading.framesHeard;
        m_silentIntervals = 0;
        m_unansweredPingEnd.reset();
        return false;
    }
    if (reading.holdingServerBack) {
        m_silentIntervals = 0;
        return false;
    }
    // An interval in which the ping had not yet reached the server does not count either way.
    if (m_unansweredPingEnd && reading.delivery.delivered >= *m_unansweredPingEnd)
        ++m_silentIntervals;
    return m_silentIntervals >= intervalsAllowed;
}

bool ConnectionLiveness::isStalledAtBeat(const ConnectionReading& reading)
{
    if (!m_deliveredAtBeat)
        return false;
    if (reading.delivery.delivered > *m_deliveredAtBeat || !m_waitingAtBeat)
        m_stalledIntervals = 0;
    else
        ++m_stalledIntervals;
    return m_stalledIntervals >= intervalsAllowed;
}

} // namespace zav
