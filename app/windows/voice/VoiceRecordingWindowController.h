#pragma once

#include "app/windows/voice/VoiceWindowController.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace zav {

// Records one voice message from the microphone into a private temporary file, lets the
// user listen to it, and hands the file with its duration to the send handler. Until the
// hand-off the file is this controller's: a new take, a close or a cancel removes it.
class VoiceRecordingWindowController : public VoiceWindowController {
    Q_OBJECT

public:
    static constexpr QSize contentSize{390, 150};

    // Receives the file and the duration in milliseconds; from then on the file is its own.
    using SendHandler = std::function<void(const QString& filePath, quint32 durationMilliseconds)>;

    VoiceRecordingWindowController(quint64 peerUIN, SendHandler onSend);
    ~VoiceRecordingWindowController() override;

    const QString& filePath() const { return m_filePath; }
    quint64 peerUIN() const { return m_peerUIN; }
    quint32 durationMilliseconds() const { return m_durationMilliseconds; }

    // Actions of the buttons and the timer.
    void toggleRecording();
    void togglePreview();
    void send();
    void cancel();
    void updateProgress() override;
    // Closes the window; the file goes unless it was handed off.
    void close();

private:
    void buildLayout();
    void startRecording();
    void stopRecording();
    void recordingStopped(int take);
    void durationMeasured(int take, quint32 milliseconds);
    void recordingFailed();
    void previewOpened(int take, std::unique_ptr<AudioPlayer> opened);
    void previewFinished();
    void stopPreview();
    void setTakeControlsEnabled(bool enabled);
    void windowWillClose() override;

    QLabel* m_status = nullptr;
    QPushButton* m_recordButton = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QString m_filePath;
    quint64 m_peerUIN;
    SendHandler m_onSend;
    std::unique_ptr<AudioRecorder> m_recorder;
    // A stopped recorder, kept until its file is complete and the next take or the close.
    std::unique_ptr<AudioRecorder> m_stoppingRecorder;
    quint32 m_durationMilliseconds = 0;
    bool m_handedOff = false;

    // Stopping and measuring finish later; the take number tells a late answer about an
    // earlier take (or a closed window) from one about the current take.
    int m_take = 0;
    bool m_stopping = false;
    bool m_sendWhenStopped = false;
    bool m_openingPreview = false;
    bool m_closed = false;
};

} // namespace zav
