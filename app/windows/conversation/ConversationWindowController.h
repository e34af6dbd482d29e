#pragma once

#include "app/windows/conversation/ConversationStyle.h"
#include "app/windows/conversation/TranscriptRenderer.h"
#include "app/windows/voice/VoiceRecordingWindowController.h"
#include "domain/ApplicationState.h"
#include "domain/AttachmentKind.h"
#include "domain/ConversationAppearance.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;

namespace zav {

class ClassicListFrameView;
class ClassicPanelView;
class ClassicSurfaceButton;
class ConversationTabBar;
class ConversationWindow;
class MessageInputTextView;
class PresenceIndicatorView;

// The message window: one window for every one-to-one conversation of the signed-in
// account, a tab per peer opened since it was made, the current peer's transcript, a
// composer and the conversation's tools. It never changes the application state: it
// calls the on… closures, which the coordinator wires to the store.
class ConversationWindowController : public QObject {
    Q_OBJECT

public:
    // The outcome of a store operation: nothing on success, else the error's description.
    using Completion = std::function<void(const std::optional<QString>& failure)>;

    explicit ConversationWindowController(quint64 peerUIN);
    ~ConversationWindowController() override;

    // Hands a text to the store; true when the store has taken the message. The composer
    // keeps the text until then.
    std::function<bool(quint64 peerUIN, const QString& text)> onSend;
    // Makes a peer the store's selected conversation, or none while the window is closed,
    // so that messages of the conversation being read do not count as unread.
    std::function<void(std::optional<quint64> peerUIN)> onSelectConversation;
    std::function<void(quint64 peerUIN, bool blocked)> onSetBlocked;
    std::function<void(quint64 peerUIN, const QList<ChatMessage>& messages)> onReport;
    std::function<void(quint64 peerUIN, const ConversationAppearance& appearance, bool reset, Completion completion)>
        onUpdateAppearance;
    std::function<void(quint64 peerUIN, const QString& filePath, AttachmentKind kind, quint32 durationMilliseconds,
                       Completion completion)>
        onSendAttachment;
    std::function<void(quint64 peerUIN, const ChatMessage& message)> onOpenAttachment;
    std::function<void(quint64 peerUIN)> onShowDetails;
    std::function<void(quint64 peerUIN)> onShowHistory;

    // Makes the peer the current tab and shows its draft and its last reading place.
    void open(quint64 peerUIN, const ApplicationState& state);
    // Redraws everything that depends on the state.
    void render(const ApplicationState& state);
    // Puts an appearance into force; one that breaks the validity rule gives the default.
    void apply(const ConversationAppearance& appearance);
    // Shows the newest message of the current peer, and follows the messages after it.
    void scrollToNewest();
    // Centres, shows and activates the window, with the composer focused.
    void showWindow();
    void close();

    ConversationWindow* window() const { return m_window.get(); }
    bool isKeyWindow() const;

    quint64 peerUIN() const { return m_peerUIN; }
    const QList<quint64>& peers() const { return m_peers; }
    QString draft(quint64 peerUIN) const { return m_drafts.value(peerUIN); }
    const ConversationAppearance& appearance() const { return m_appearance; }
    bool blocked() const { return m_blocked; }
    const QList<ChatMessage>& reportableMessages() const { return m_reportableMessages; }
    const QHash<QString, ChatMessage>& attachmentMessages() const { return m_transcriptRenderer->attachmentMessages(); }
    QMenu* safetyMenu() const { return m_safetyMenu; }

    // Actions of the buttons, menus and keys.
    void sendAction();
    void showDetails();
    void showHistory();
    void selectTab(int index);
    void showEmojiMenu();
    void insertEmoji(const QString& emoticon);
    void toggleBlocked();
    void reportUser();
    void editAppearance();
    // A click on a transcript link; true when it named a shown attachment.
    bool handleAttachmentLink(const QString& link);
    // The attachment button's menu and its two ways of choosing what to send.
    void showAttachmentMenu();
    void chooseAttachment();
    void pasteScreenshot();
    // Opens a voice recorder over the window for the current peer.
    void recordVoice();

    // The menu the attachment button showed last, while it exists.
    QMenu* attachmentMenu() const { return m_attachmentMenu; }
    // The recorder the voice button opened last, while it is open.
    VoiceRecordingWindowController* voiceRecorder() const { return m_voiceRecorder; }

    // Completions of an attachment send: a failure beeps. A file the window made itself (a
    // pasted screenshot, a recording) is removed whatever the outcome.
    static void attachmentSendCompleted(const std::optional<QString>& failure);
    static void temporaryAttachmentSendCompleted(const std::optional<QString>& failure, const QString& filePath);
    // Sends a recording made for `peerUIN` while the window still exists; otherwise the
    // recording is removed at once.
    static void sendRecordedVoice(QPointer<ConversationWindowController> window, quint64 peerUIN,
                                  const QString& filePath, quint32 durationMilliseconds);
    // Brings the safety menu's titles and enabled states up to date.
    void menuNeedsUpdate();

    // The five emoticons of the emoticon menu, in order.
    static const QStringList& emoticons();

private:
    void buildLayout();
    void layoutViews();
    ClassicSurfaceButton* makeButton(const QString& title, const char* objectName, const QString& accessibleName,
                                     const QString& toolTip, void (ConversationWindowController::*action)());
    void keep(const ApplicationState& state);
    const MessageList& keptMessages() const;
    void renderKept();
    void showPeer(quint64 peerUIN);
    void renderTabs(const ApplicationState& state);
    void saveCurrentPeerState();
    void restoreScrollPosition();
    void send();
    void renderTranscript(const MessageList& messages);
    void composerTextChanged();
    void showIdentity(const QString& text);
    QString peerLabel(quint64 uin, const ApplicationState& state) const;

    std::unique_ptr<ConversationWindow> m_window;
    quint64 m_peerUIN;

    ClassicPanelView* m_panel = nullptr;
    MessageTranscriptTextView* m_transcript = nullptr;
    MessageInputTextView* m_input = nullptr;
    ClassicListFrameView* m_transcriptFrame = nullptr;
    ClassicListFrameView* m_inputFrame = nullptr;
    ConversationTabBar* m_tabs = nullptr;
    QLineEdit* m_searchField = nullptr;
    PresenceIndicatorView* m_presenceIndicator = nullptr;
    QLabel* m_identityLabel = nullptr;
    ClassicSurfaceButton* m_sendButton = nullptr;
    ClassicSurfaceButton* m_appearanceButton = nullptr;
    ClassicSurfaceButton* m_textColorButton = nullptr;
    ClassicSurfaceButton* m_backgroundButton = nullptr;
    ClassicSurfaceButton* m_detailsButton = nullptr;
    ClassicSurfaceButton* m_historyButton = nullptr;
    ClassicSurfaceButton* m_emojiButton = nullptr;
    ClassicSurfaceButton* m_attachmentButton = nullptr;
    ClassicSurfaceButton* m_voiceButton = nullptr;
    QLabel* m_deliveryLabel = nullptr;
    QLabel* m_characterCountLabel = nullptr;
    QMenu* m_safetyMenu = nullptr;
    QPointer<QMenu> m_attachmentMenu;
    QPointer<VoiceRecordingWindowController> m_voiceRecorder;

    std::optional<Contact> m_contact;
    QString m_ownerName;
    bool m_blocked = false;
    QList<ChatMessage> m_reportableMessages;
    QList<quint64> m_peers;
    QHash<quint64, QString> m_drafts;
    QHash<quint64, QPoint> m_scrollOrigins;
    ApplicationState m_latestState;             // without its conversations
    QHash<quint64, MessageList> m_peerMessages; // of the tabs' peers
    ConversationAppearance m_appearance;
    bool m_appearanceShown = false;
    ConversationFontCache m_conversationFont;
    QString m_identityText;

    std::unique_ptr<TranscriptRenderer> m_transcriptRenderer;
    // What the transcript last showed; a different peer or query starts at the end.
    std::optional<quint64> m_transcriptPeer;
    QString m_transcriptQuery;
};

} // namespace zav
