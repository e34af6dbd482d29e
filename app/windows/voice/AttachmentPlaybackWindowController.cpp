/*
 * Keeps a voice message twice: as bytes in memory for saving, and as a private temporary file for
 * the player. The player is opened on the first press of Play and arrives later through a
 * callback; from then on the button switches between playing and pausing. Closing stops playback
 * and deletes the file, and it sets a flag that late callbacks and a second close check first.
 */
#include "app/windows/voice/AttachmentPlaybackWindowController.h"

#include "app/windows/voice/VoiceControls.h"
#include "app/windows/voice/VoiceFiles.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "platform/ui/Beep.h"
#include "platform/ui/FilePanels.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSlider>
#include <QStandardPaths>

namespace zav {

namespace {

// The size is checked before anything is written. The limit is 8 * 1024 * 1024 = 8388608 bytes:
// exactly that many pass, one more throws.
QString playbackCopy(const QByteArray& data)
{
    if (data.size() > AttachmentPlaybackWindowController::maximumBytes)
        throw VoicePlaybackError(VoicePlaybackError::Case::tooLarge);
    preparePrivateTemporaryFolder();
    const QString path = privateTemporaryPath(QStringLiteral("zav2-preview-"), QStringLiteral(".m4a"));
    writeNewPrivateFile(path, data);
    return path;
}

QString windowTitle(const QString& fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("Voice Message");
    // The name is the sender's: Qt would read "[*]" in it as the modified-state marker.
    QString title = fileName;
    // Qt shows a doubled marker as plain text, so "a[*].m4a" is passed on as "a[*][*].m4a" and
    // appears in the title as it was sent.
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

const char* VoicePlaybackError::what() const noexcept
{
    return "The voice message is too large to play.";
}

// The order of initialisation matters: the base reads descriptor.filename before the descriptor is
// moved from, and the copy is made from m_data, which therefore has to be declared before
// m_temporaryPath. If the copy throws, the destructor of this class does not run.
AttachmentPlaybackWindowController::AttachmentPlaybackWindowController(AttachmentDescriptor descriptor,
                                                                       QByteArray data)
    : VoiceWindowController(contentSize, windowTitle(descriptor.filename))
    , m_descriptor(std::move(descriptor))
    , m_data(std::move(data))
    , m_temporaryPath(playbackCopy(m_data))
{
    buildLayout();
}

AttachmentPlaybackWindowController::~AttachmentPlaybackWindowController()
{
    // A controller destroyed without its window having been closed still has to stop playback and
    // delete the file.
    if (!m_closed)
        windowWillClose();
}

void AttachmentPlaybackWindowController::buildLayout()
{
    QWidget* content = window();
    const int height = contentSize.height();
    m_status = makeStatusLabel(content, QStringLiteral("Ready"), QRectF(16, 102, 358, 20), height);
    addSeekSlider(QRectF(16, 68, 358, 24));
    m_playButton = makePushButton(content, QStringLiteral("Play"), "playButton", {}, QRectF(65, 24, 84, 30), height);
    m_saveButton = makePushButton(content, QStringLiteral("Save…"), "saveButton", {}, QRectF(157, 24, 84, 30), height);
    m_closeButton = makePushButton(content, QStringLiteral("Close"), "closeButton", {}, QRectF(249, 24, 84, 30), height);
    connect(m_playButton, &QPushButton::clicked, this, [this] { togglePlay(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { closeAction(); });
}

void AttachmentPlaybackWindowController::togglePlay()
{
    if (m_closed)
        return;
    if (player() && player()->isPlaying()) {
        // The timer keeps running; the slider stays where playing stopped.
        player()->pause();
        m_playButton->setText(QStringLiteral("Play"));
        m_status->setText(QStringLiteral("Paused"));
        return;
    }
    // A paused or finished player is kept and simply started again, without loading the file anew.
    if (player()) {
        play();
        return;
    }
    // A second click while the player is still being opened must not open another one.
    if (m_opening)
        return;
    m_opening = true;
    QPointer<AttachmentPlaybackWindowController> self(this);
    VoiceMedia::current().openPlayer(m_temporaryPath, [self](std::unique_ptr<AudioPlayer> player) {
        if (self)
            self->playerOpened(std::move(player));
    });
}

void AttachmentPlaybackWindowController::playerOpened(std::unique_ptr<AudioPlayer> opened)
{
    m_opening = false;
    // The window was closed while the file was loading and the copy is already deleted, so the
    // player is dropped unused.
    if (m_closed)
        return;
    if (!opened) {
        // The window stays ready; the next "Play" tries again.
        beep();
        return;
    }
    opened->onFinished = [this](bool) { finishedPlaying(); };
    setPlayer(std::move(opened));
    play();
}

void AttachmentPlaybackWindowController::play()
{
    player()->play();
    m_playButton->setText(QStringLiteral("Pause"));
    m_status->setText(QStringLiteral("Playing…"));
    startProgressTimer();
}

void AttachmentPlaybackWindowController::finishedPlaying()
{
    m_playButton->setText(QStringLiteral("Play"));
    // The last tick of the progress timer can fall short of the end, so the slider is put there
    // explicitly.
    setSliderFraction(seekSlider(), 1);
    m_status->setText(QStringLiteral("Finished"));
    stopProgressTimer();
}

QString AttachmentPlaybackWindowController::suggestedSaveName() const
{
    return cleanedFileName(m_descriptor.filename, QStringLiteral("voice-message.m4a"));
}

void AttachmentPlaybackWindowController::save()
{
    SavePanelRequest request;
    request.startFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    request.suggestedName = suggestedSaveName();
    const std::optional<QString> path = FilePanelPresenter::current().chooseSaveLocation(request, window());
    if (!path)
        return;
    // The downloaded bytes themselves, not the playback copy.
    QSaveFile file(*path);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_data) != m_data.size() || !file.commit())
        beep();
}

void AttachmentPlaybackWindowController::closeAction()
{
    window()->close();
}

void AttachmentPlaybackWindowController::windowWillClose()
{
    if (m_closed)
        return;
    // Set before the cleanup, so that a further call, such as the destructor's, returns at once
    // and a player that opens late is not started.
    m_closed = true;
    stopProgressTimer();
    // The player reads from the copy, so it is stopped before the file is removed.
    stopPlayer();
    removeFileQuietly(m_temporaryPath);
    window()->detachFromParent();
}

} // namespace zav

#include "moc_AttachmentPlaybackWindowController.cpp"
