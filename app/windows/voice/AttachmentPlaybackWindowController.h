#pragma once

#include "app/windows/voice/VoiceMedia.h"
#include "domain/AttachmentDescriptor.h"

#include <QByteArray>
#include <QObject>
#include <QSize>

#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace zav {

class VoiceMessageWindow;

// Plays one downloaded voice message from a private copy of its bytes, lets the user seek
// in it and save it, and deletes the copy when its window closes.
class AttachmentPlaybackWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr QSize contentSize{390, 140};
    // The most a voice message may hold; larger bytes are not handed to the decoder.
    static constexpr qsizetype maximumBytes = 8 * 1024 * 1024;

    // Writes the playback copy and builds the window. Throws FileSystemError when the copy
    // cannot be written and VoicePlaybackError for bytes no voice message can have; nothing
    // is left behind then.
    AttachmentPlaybackWindowController(AttachmentDescriptor descriptor, QByteArray data);
    ~AttachmentPlaybackWindowController() override;

    VoiceMessageWindow* window() const { return m_window.get(); }
    const QString& temporaryPath() const { return m_temporaryPath; }
    bool isTimerRunning() const;

    // The name the save panel suggests: the sender's name made safe, or "voice-message.m4a".
    QString suggestedSaveName() const;

    // Actions of the buttons, the slider and the timer.
    void togglePlay();
    void seekChanged();
    void save();
    void closeAction();
    void updateProgress();

private:
    void buildLayout();
    void playerOpened(std::unique_ptr<AudioPlayer> player);
    void play();
    void finishedPlaying();
    void windowWillClose();

    AttachmentDescriptor m_descriptor;
    QByteArray m_data;
    QString m_temporaryPath;
    std::unique_ptr<VoiceMessageWindow> m_window;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QSlider* m_seek = nullptr;
    QLabel* m_status = nullptr;
    std::unique_ptr<AudioPlayer> m_player;
    QTimer* m_timer = nullptr;
    bool m_opening = false;
    bool m_closed = false;
};

// Downloaded bytes that cannot be a voice message.
class VoicePlaybackError : public std::exception {
public:
    enum class Case { tooLarge };

    explicit VoicePlaybackError(Case errorCase) : m_case(errorCase) {}
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override;

private:
    Case m_case;
};

} // namespace zav
