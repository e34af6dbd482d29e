#pragma once

#include "app/windows/voice/VoiceMedia.h"

#include <QObject>
#include <QSize>

#include <memory>

class QRectF;
class QSlider;
class QTimer;

namespace zav {

class VoiceMessageWindow;

// What the voice recorder and the voice player share: their window, opened the same way, the
// progress tick, and the seek slider over a player.
class VoiceWindowController : public QObject {
    Q_OBJECT

public:
    ~VoiceWindowController() override;

    VoiceMessageWindow* window() const { return m_window.get(); }
    bool isTimerRunning() const;

    // Actions of the slider and the timer: moving the slider moves the player, and each tick
    // moves the slider to where the player is.
    void seekChanged();
    virtual void updateProgress();

protected:
    // Opens the window centred on the screen. The timer's ticks go to updateProgress() and
    // every close, first of all, to windowWillClose(); the subclass lays out the controls.
    VoiceWindowController(const QSize& contentSize, const QString& title);

    // The subclass's part of every close. A subclass not yet closed when it is taken apart
    // runs it from its own destructor.
    virtual void windowWillClose() = 0;

    // The seek slider, placed by a frame with the origin at the bottom left of the content.
    QSlider* addSeekSlider(const QRectF& frame);
    QSlider* seekSlider() const { return m_seek; }

    AudioPlayer* player() const { return m_player.get(); }
    void setPlayer(std::unique_ptr<AudioPlayer> player);
    // Stops the player, if any, and lets it go.
    void stopPlayer();

    void startProgressTimer();
    void stopProgressTimer();

private:
    std::unique_ptr<VoiceMessageWindow> m_window;
    QTimer* m_timer;
    QSlider* m_seek = nullptr;
    std::unique_ptr<AudioPlayer> m_player;
};

} // namespace zav
