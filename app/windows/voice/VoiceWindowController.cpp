/*
 * Joins the window, the tick timer and at most one player, all owned here, for a voice subclass.
 * Ticks and slider moves exchange the position as a fraction of the duration, and neither does
 * anything until a player with a positive duration is set. The timer is created stopped; the
 * subclass starts and stops it around its own work.
 */
#include "app/windows/voice/VoiceWindowController.h"

#include "app/windows/voice/VoiceControls.h"
#include "app/windows/voice/VoiceMessageWindow.h"

#include <QSlider>
#include <QTimer>

namespace zav {

VoiceWindowController::VoiceWindowController(const QSize& contentSize, const QString& title)
    : m_window(std::make_unique<VoiceMessageWindow>(contentSize, title))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(progressInterval);
    // The call is virtual, so a subclass's override runs at each tick.
    connect(m_timer, &QTimer::timeout, this, [this] { updateProgress(); });
    m_window->onWillClose = [this] { windowWillClose(); };
    m_window->centerOnScreen();
}

VoiceWindowController::~VoiceWindowController()
{
    // The subclass is gone by now: nothing may reach its part of the close any more.
    m_window->onWillClose = nullptr;
}

bool VoiceWindowController::isTimerRunning() const
{
    return m_timer->isActive();
}

void VoiceWindowController::seekChanged()
{
    if (m_player && m_player->duration() > 0)
        m_player->setCurrentTime(sliderFraction(m_seek) * m_player->duration());
}

void VoiceWindowController::updateProgress()
{
    // The duration is the divisor, so zero is kept out; position 3 of 12 gives 0.25.
    if (m_player && m_player->duration() > 0)
        setSliderFraction(m_seek, m_player->currentTime() / m_player->duration());
}

QSlider* VoiceWindowController::addSeekSlider(const QRectF& frame)
{
    m_seek = makeSeekSlider(m_window.get(), frame, m_window->height());
    connect(m_seek, &QSlider::valueChanged, this, [this] { seekChanged(); });
    return m_seek;
}

void VoiceWindowController::setPlayer(std::unique_ptr<AudioPlayer> player)
{
    // A player already held is destroyed by this assignment.
    m_player = std::move(player);
}

void VoiceWindowController::stopPlayer()
{
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
}

void VoiceWindowController::startProgressTimer()
{
    m_timer->start();
}

void VoiceWindowController::stopProgressTimer()
{
    m_timer->stop();
}

} // namespace zav

#include "moc_VoiceWindowController.cpp"
