#pragma once

#include "app/windows/voice/VoiceWindowController.h"
#include "domain/AttachmentDescriptor.h"

#include <QByteArray>

#include <memory>

class QLabel;
class QPushButton;

namespace zav {

// Plays one downloaded voice message from a private copy of its bytes, lets the user seek
// in it and save it, and deletes the copy when its window closes.
class AttachmentPlaybackWindowController : public VoiceWindowController {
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

    const QString& temporaryPath() const { return m_temporaryPath; }

    // The name the save panel suggests: the sender's name made safe, or "voice-message.m4a".
    QString suggestedSaveName() const;

    // Actions of the buttons.
    void togglePlay();
    void save();
    void closeAction();

private:
    void buildLayout();
    void playerOpened(std::unique_ptr<AudioPlayer> opened);
    void play();
    void finishedPlaying();
    void windowWillClose() override;

    AttachmentDescriptor m_descriptor;
    QByteArray m_data;
    QString m_temporaryPath;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_status = nullptr;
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
