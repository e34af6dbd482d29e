/*
 * Records a voice message, lets the user preview it and hands the file to the send handler. A take
 * goes from startRecording through stopRecording, recordingStopped and durationMeasured, which
 * enables Preview and Send if the length is not zero. These steps are joined by callbacks from the
 * event loop, so each carries the take number it began with and does nothing once m_take has moved
 * on or the window has closed. The file belongs to this controller until send() marks it as handed
 * off.
 */
#include "app/windows/voice/VoiceRecordingWindowController.h"

#include "app/windows/voice/VoiceControls.h"
#include "app/windows/voice/VoiceFiles.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "platform/ui/Beep.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

namespace zav {

// One path serves the controller's whole life: each new take removes the file there and records to
// the same name.
VoiceRecordingWindowController::VoiceRecordingWindowController(quint64 peerUIN, SendHandler onSend)
    : VoiceWindowController(contentSize, QStringLiteral("Voice Message — UIN ") + QString::number(peerUIN))
    , m_filePath(privateTemporaryPath(QStringLiteral("zav2-voice-"), QStringLiteral(".m4a")))
    , m_peerUIN(peerUIN)
    , m_onSend(std::move(onSend))
{
    buildLayout();
}

VoiceRecordingWindowController::~VoiceRecordingWindowController()
{
    // Taken apart without being closed: the recording still goes, and so does its file.
    if (!m_closed)
        windowWillClose();
}

void VoiceRecordingWindowController::buildLayout()
{
    QWidget* content = window();
    const int height = contentSize.height();
    m_status = makeStatusLabel(content, QStringLiteral("Ready to record"), QRectF(16, 112, 358, 20), height);
    m_status->setAccessibleName(QStringLiteral("Recording status"));
    QSlider* seek = addSeekSlider(QRectF(16, 78, 358, 24));
    seek->setAccessibleName(QStringLiteral("Voice preview position"));
    seek->setEnabled(false);

    // The buttons are 84 wide with gaps of 7: 16 + 84 + 7 = 107, then 198 and 289.
    m_recordButton = makePushButton(content, QStringLiteral("Record"), "recordButton",
                                    QStringLiteral("Record voice message"), QRectF(16, 28, 84, 30), height);
    m_previewButton = makePushButton(content, QStringLiteral("Preview"), "previewButton",
                                     QStringLiteral("Preview or pause"), QRectF(107, 28, 84, 30), height);
    m_sendButton = makePushButton(content, QStringLiteral("Send"), "sendButton",
                                  QStringLiteral("Send voice message"), QRectF(198, 28, 84, 30), height);
    m_cancelButton = makePushButton(content, QStringLiteral("Cancel"), "cancelButton",
                                    QStringLiteral("Cancel voice message"), QRectF(289, 28, 84, 30), height);
    connect(m_recordButton, &QPushButton::clicked, this, [this] { toggleRecording(); });
    connect(m_previewButton, &QPushButton::clicked, this, [this] { togglePreview(); });
    connect(m_sendButton, &QPushButton::clicked, this, [this] { send(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    m_previewButton->setEnabled(false);
    m_sendButton->setEnabled(false);
}

void VoiceRecordingWindowController::toggleRecording()
{
    // While an earlier take is still being completed m_recorder is empty, so a click then starts a
    // new take instead of stopping twice.
    if (m_recorder && m_recorder->isRecording()) {
        stopRecording();
        return;
    }
    switch (VoiceMedia::current().microphoneAuthorization()) {
    case MicrophoneAuthorization::authorized:
        startRecording();
        return;
    case MicrophoneAuthorization::notDetermined: {
        // The answer can come after the controller is destroyed, or after it was closed but not
        // yet destroyed; the callback checks for both.
        QPointer<VoiceRecordingWindowController> self(this);
        VoiceMedia::current().requestMicrophoneAccess([self](bool granted) {
            if (!self || self->m_closed)
                return;
            if (granted)
                self->startRecording();
            else
                self->m_status->setText(QStringLiteral("Microphone access was denied"));
        });
        return;
    }
    case MicrophoneAuthorization::restricted:
    case MicrophoneAuthorization::denied:
        m_status->setText(QStringLiteral("Enable the microphone in the desktop's privacy settings"));
        return;
    }
}

void VoiceRecordingWindowController::startRecording()
{
    // Checked again here because the microphone answer may arrive long after the click.
    if (m_closed || !window()->isVisible())
        return;
    // The player has the old file open, so it goes before that file is removed.
    stopPreview();
    stopProgressTimer();
    m_durationMilliseconds = 0;
    setTakeControlsEnabled(false);
    // A new take: whatever is still under way for the previous one is dropped.
    ++m_take;
    m_stopping = false;
    m_sendWhenStopped = false;
    m_openingPreview = false;
    // Destroying a recorder that is still finishing keeps its callback from running and ends its
    // use of the file before the file is removed.
    m_stoppingRecorder.reset();

    // A new recording replaces the previous one.
    removeFileQuietly(m_filePath);
    std::unique_ptr<AudioRecorder> recorder;
    // A folder that cannot be prepared and a recorder that cannot be made both end in the branch
    // below.
    try {
        preparePrivateTemporaryFolder();
        recorder = VoiceMedia::current().makeRecorder(m_filePath);
    } catch (const std::exception&) {
        recorder.reset();
    }
    if (!recorder || !recorder->record()) {
        // The recorder goes first, so that nothing holds the file when it is removed.
        recorder.reset();
        removeFileQuietly(m_filePath);
        m_recordButton->setText(QStringLiteral("Record"));
        m_status->setText(QStringLiteral("Could not start recording"));
        beep();
        return;
    }
    const int take = m_take;
    // Failures are reported from the event loop, so none can slip in between record() and this
    // line. Capturing `this` is enough, since the controller owns the recorder.
    recorder->onFailure = [this, take] {
        if (take == m_take && !m_closed)
            recordingFailed();
    };
    m_recorder = std::move(recorder);
    m_status->setText(QStringLiteral("Recording…"));
    m_recordButton->setText(QStringLiteral("Stop"));
    startProgressTimer();
}

// Returns the window to its state before a take, with the failure text in place of the ready text.
// A failure can also arrive while stopping; m_recorder is then empty, and m_stoppingRecorder must
// not be overwritten, as that would destroy the recorder during its own call.
void VoiceRecordingWindowController::recordingFailed()
{
    // The recorder gave up after it had started: the same outcome as not starting at all.
    // It is let go from the event loop, not inside its own report.
    if (m_recorder)
        m_stoppingRecorder = std::move(m_recorder);
    // Makes a stop or length callback still under way for this take stale.
    ++m_take;
    m_stopping = false;
    m_sendWhenStopped = false;
    stopProgressTimer();
    removeFileQuietly(m_filePath);
    m_durationMilliseconds = 0;
    setTakeControlsEnabled(false);
    m_recordButton->setText(QStringLiteral("Record"));
    m_status->setText(QStringLiteral("Could not start recording"));
    beep();
}

// The timer serves both phases: while recording it shows the clock and enforces the longest
// length, otherwise the base class handles the tick.
void VoiceRecordingWindowController::updateProgress()
{
    if (m_recorder && m_recorder->isRecording()) {
        const quint32 elapsed = voiceMilliseconds(m_recorder->currentTime());
        m_status->setText(QStringLiteral("Recording… ") + voiceDurationText(elapsed));
        // voiceMilliseconds caps its result at the maximum, so the limit is met as equality:
        // 600.04 seconds gives 600000 and stops, 599.9 gives 599900 and goes on.
        if (elapsed >= maximumVoiceMilliseconds)
            stopRecording();
        return;
    }
    VoiceWindowController::updateProgress();
}

void VoiceRecordingWindowController::stopRecording()
{
    stopProgressTimer();
    m_recordButton->setText(QStringLiteral("Record"));
    if (!m_recorder)
        return;
    // The file is complete only once the recorder says so; its length is read from it then.
    m_stopping = true;
    // Kept alive here because a destroyed recorder would never report that the file is complete.
    m_stoppingRecorder = std::move(m_recorder);
    QPointer<VoiceRecordingWindowController> self(this);
    const int take = m_take;
    m_stoppingRecorder->stop([self, take] {
        if (self)
            self->recordingStopped(take);
    });
}

// Opens the finished file only to read its length; this player is dropped when the callback
// returns, and a preview opens its own.
void VoiceRecordingWindowController::recordingStopped(int take)
{
    if (take != m_take || m_closed)
        return;
    QPointer<VoiceRecordingWindowController> self(this);
    VoiceMedia::current().openPlayer(m_filePath, [self, take](std::unique_ptr<AudioPlayer> player) {
        // A file that does not open and a duration of NaN both become 0, which counts as nothing
        // recorded. 4.2 seconds becomes 4200 and shows as "Recorded 0:04".
        if (self)
            self->durationMeasured(take, player ? voiceMilliseconds(player->duration()) : 0);
    });
}

void VoiceRecordingWindowController::durationMeasured(int take, quint32 milliseconds)
{
    if (take != m_take || m_closed)
        return;
    // Cleared before the send below, which would otherwise only postpone itself again.
    m_stopping = false;
    m_durationMilliseconds = milliseconds;
    setTakeControlsEnabled(milliseconds != 0);
    setSliderFraction(seekSlider(), 0);
    m_status->setText(milliseconds != 0 ? QStringLiteral("Recorded ") + voiceDurationText(milliseconds)
                                        : QStringLiteral("Nothing was recorded"));
    // A send asked for while stopping is carried out now. With a length of 0 it returns early and
    // the window stays open.
    if (m_sendWhenStopped) {
        m_sendWhenStopped = false;
        send();
    }
}

void VoiceRecordingWindowController::setTakeControlsEnabled(bool enabled)
{
    m_previewButton->setEnabled(enabled);
    m_sendButton->setEnabled(enabled);
    seekSlider()->setEnabled(enabled);
}

// The first click only opens the file; previewOpened then calls this again to start playing. Later
// clicks pause and resume the same player.
void VoiceRecordingWindowController::togglePreview()
{
    if (player() && player()->isPlaying()) {
        player()->pause();
        m_previewButton->setText(QStringLiteral("Preview"));
        m_status->setText(QStringLiteral("Preview paused"));
        return;
    }
    if (!player()) {
        // A second click while the file is opening must not open another player.
        if (m_durationMilliseconds == 0 || m_openingPreview)
            return;
        m_openingPreview = true;
        QPointer<VoiceRecordingWindowController> self(this);
        const int take = m_take;
        VoiceMedia::current().openPlayer(m_filePath, [self, take](std::unique_ptr<AudioPlayer> player) {
            if (self)
                self->previewOpened(take, std::move(player));
        });
        return;
    }
    player()->play();
    m_previewButton->setText(QStringLiteral("Pause"));
    m_status->setText(QStringLiteral("Playing preview…"));
    startProgressTimer();
}

void VoiceRecordingWindowController::previewOpened(int take, std::unique_ptr<AudioPlayer> opened)
{
    // stopPreview clears m_openingPreview, so a player that arrives after it is dropped here.
    if (take != m_take || m_closed || !m_openingPreview)
        return;
    m_openingPreview = false;
    if (!opened) {
        m_status->setText(QStringLiteral("Could not play preview"));
        beep();
        return;
    }
    opened->onFinished = [this](bool) { previewFinished(); };
    // Must come before togglePreview, which would otherwise find no player and open the file
    // again.
    setPlayer(std::move(opened));
    togglePreview();
}

void VoiceRecordingWindowController::previewFinished()
{
    m_previewButton->setText(QStringLiteral("Preview"));
    // The last tick can fall short of the end, so the slider is moved there explicitly. The player
    // stays set for another click on Preview.
    setSliderFraction(seekSlider(), 1);
    m_status->setText(QStringLiteral("Preview finished"));
    stopProgressTimer();
}

void VoiceRecordingWindowController::stopPreview()
{
    stopPlayer();
    m_openingPreview = false;
    m_previewButton->setText(QStringLiteral("Preview"));
}

// Sends at once when the length is known. During recording or stopping it only notes the wish in
// m_sendWhenStopped, and durationMeasured calls it again.
void VoiceRecordingWindowController::send()
{
    if (m_closed)
        return;
    // Stopping finishes later: the take goes once its length is known.
    if (m_recorder && m_recorder->isRecording()) {
        m_sendWhenStopped = true;
        stopRecording();
        return;
    }
    if (m_stopping) {
        m_sendWhenStopped = true;
        return;
    }
    if (m_durationMilliseconds == 0)
        return;
    // Set before closing, because windowWillClose removes the file of a take that was not handed
    // off.
    m_handedOff = true;
    // Closing lets this controller go (from the event loop); what the send needs is taken
    // out of it first.
    const SendHandler handler = m_onSend;
    const QString filePath = m_filePath;
    const quint32 milliseconds = m_durationMilliseconds;
    window()->detachFromParent();
    close();
    if (handler)
        handler(filePath, milliseconds);
}

// Leaves m_handedOff unset, so closing discards the recording.
void VoiceRecordingWindowController::cancel()
{
    window()->detachFromParent();
    close();
}

void VoiceRecordingWindowController::close()
{
    window()->close();
}

// Ends everything under way. It can be reached from the close and again from the destructor;
// m_closed makes the second call do nothing.
void VoiceRecordingWindowController::windowWillClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // Callbacks already queued now carry an old take number and are ignored.
    ++m_take;
    // A recording still running ends here.
    m_recorder.reset();
    m_stoppingRecorder.reset();
    stopPreview();
    stopProgressTimer();
    // By now the recorders and the preview have been let go, so the file is no longer in use here.
    // After a send it stays for the handler.
    if (!m_handedOff)
        removeFileQuietly(m_filePath);
    window()->detachFromParent();
}

} // namespace zav

#include "moc_VoiceRecordingWindowController.cpp"
