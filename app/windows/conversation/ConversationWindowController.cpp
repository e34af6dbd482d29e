#include "app/windows/conversation/ConversationWindowController.h"

#include "app/theme/ClassicListFrameView.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "app/theme/PresenceIndicatorView.h"
#include "app/windows/conversation/AppearanceEditor.h"
#include "app/windows/conversation/ConversationStyle.h"
#include "app/windows/conversation/ConversationTabBar.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/MessageInputTextView.h"
#include "app/windows/voice/VoiceFiles.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "app/windows/voice/VoiceRecordingWindowController.h"
#include "domain/Limits.h"
#include "platform/core/UnicodeText.h"
#include "platform/graphics/FrameGeometry.h"
#include "platform/graphics/SystemColors.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/Beep.h"
#include "platform/ui/FilePanels.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace zav {

namespace {

// Qt reads '&' in tab and menu titles as a mnemonic marker.
QString withoutMnemonics(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Qt reads "[*]" in a window title as the modified-state marker.
QString literalWindowTitle(QString text)
{
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// Tooltips that look like markup are read as rich text; this form shows every character.
QString plainToolTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

constexpr int maximumReportableMessages = 20;

const QString appearanceNotSavedText = QStringLiteral(
    "The new appearance could not be saved on the server. Check that you are connected, then try again.");

// What the open panel offers; every file may be chosen, as any file is data to send.
const QStringList& attachmentNameFilters()
{
    static const QStringList filters{
        QStringLiteral("Images and documents (*)"),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic)"),
        QStringLiteral("PDF documents (*.pdf)"),
        QStringLiteral("Plain text (*.txt *.text)"),
        QStringLiteral("Archives (*.zip *.tar *.gz *.tgz *.bz2 *.xz *.7z)"),
    };
    return filters;
}

// An image when a decoder recognises the file's content; only its header is read.
bool isImageFile(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

bool clipboardHasImage()
{
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    return contents && contents->hasImage();
}

// Encodes and writes the pasted image on a worker thread; true when the file is complete.
bool writePastedImage(const QImage& image, const QString& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    try {
        writeNewPrivateFile(path, png);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

const QStringList& ConversationWindowController::emoticons()
{
    static const QStringList list{QStringLiteral("☺"), QStringLiteral("☹"), QStringLiteral("😉"), QStringLiteral("♥"),
                                  QStringLiteral("😊")};
    return list;
}

ConversationWindowController::ConversationWindowController(quint64 peerUIN)
    : m_window(std::make_unique<ConversationWindow>())
    , m_peerUIN(peerUIN)
    , m_peers{peerUIN}
    , m_latestState(ApplicationState::signedOut(true))
    , m_appearance(defaultConversationAppearance())
{
    m_window->onResize = [this] { layoutViews(); };
    m_window->onClose = [this] {
        if (onSelectConversation)
            onSelectConversation(std::nullopt);
    };
    buildLayout();
}

ConversationWindowController::~ConversationWindowController() = default;

ClassicSurfaceButton* ConversationWindowController::makeButton(const QString& title, const char* objectName,
                                                               const QString& accessibleName, const QString& toolTip,
                                                               void (ConversationWindowController::*action)())
{
    auto* button = new ClassicSurfaceButton(title, ClassicSurfaceButtonKind::text, m_panel);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(accessibleName);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->setFont(ClassicTheme::font());
    if (action)
        connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
}

void ConversationWindowController::buildLayout()
{
    const QFont& font = ClassicTheme::font();

    m_panel = new ClassicPanelView(m_window.get());
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setPanelColor(ClassicTheme::panelColor());
    m_panel->setGeometry(m_window->contentRect());

    m_transcriptFrame = new ClassicListFrameView(m_panel);
    m_transcriptFrame->setObjectName(QStringLiteral("transcriptFrame"));
    m_transcript = new MessageTranscriptTextView(m_transcriptFrame);
    m_transcript->setObjectName(QStringLiteral("transcript"));
    m_transcript->setFont(font);
    m_transcript->setBackgroundColor(QColor(ClassicTheme::panelColor()));
    m_transcript->setAccessibleName(QStringLiteral("Conversation history"));
    m_transcript->setFrameShape(QFrame::NoFrame);
    m_transcript->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_transcript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_transcript, &MessageTranscriptTextView::linkActivated, this,
            [this](const QString& link) { handleAttachmentLink(link); });
    m_transcriptRenderer = std::make_unique<TranscriptRenderer>(m_transcript);

    m_safetyMenu = new QMenu(QStringLiteral("Safety"), m_window.get());
    m_safetyMenu->setObjectName(QStringLiteral("safetyMenu"));
    QAction* block = m_safetyMenu->addAction(QStringLiteral("Block User"), this, [this] { toggleBlocked(); });
    block->setObjectName(QStringLiteral("conversation-block"));
    QAction* report =
        m_safetyMenu->addAction(QStringLiteral("Report User or Message…"), this, [this] { reportUser(); });
    report->setObjectName(QStringLiteral("conversation-report"));
    connect(m_safetyMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
    m_transcript->setSafetyMenu(m_safetyMenu);

    m_tabs = new ConversationTabBar(m_panel);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setFont(font);
    m_tabs->setAccessibleName(QStringLiteral("Open conversations"));
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });

    m_searchField = new QLineEdit(m_panel);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search this conversation"));
    m_searchField->setAccessibleName(QStringLiteral("Search this conversation"));
    m_searchField->setFont(font);
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this,
            [this] { renderTranscript(keptMessages()); });

    m_presenceIndicator = new PresenceIndicatorView(m_panel);
    m_presenceIndicator->setObjectName(QStringLiteral("presenceIndicator"));
    m_presenceIndicator->setAccessibleName(QStringLiteral("Contact presence"));
    m_identityLabel = new QLabel(m_panel);
    m_identityLabel->setObjectName(QStringLiteral("identityLabel"));
    m_identityLabel->setTextFormat(Qt::PlainText);
    m_identityLabel->setFont(font);
    m_identityLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_identityLabel->setAccessibleName(QStringLiteral("Contact identity"));

    m_detailsButton = makeButton(QStringLiteral("User details…"), "detailsButton", QStringLiteral("Contact details"),
                                 {}, &ConversationWindowController::showDetails);
    m_historyButton = makeButton(QStringLiteral("History…"), "historyButton", QStringLiteral("Search message history"),
                                 {}, &ConversationWindowController::showHistory);

    m_inputFrame = new ClassicListFrameView(m_panel);
    m_inputFrame->setObjectName(QStringLiteral("inputFrame"));
    m_input = new MessageInputTextView(m_inputFrame);
    m_input->setObjectName(QStringLiteral("input"));
    m_input->setFont(font);
    m_input->setFrameShape(QFrame::NoFrame);
    m_input->setAccessibleName(QStringLiteral("Message text"));
    m_input->applyPalette();
    QPointer<ConversationWindowController> self(this);
    m_input->onSend = [self] {
        if (self)
            self->send();
    };
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] { composerTextChanged(); });

    m_sendButton = makeButton(QStringLiteral("Send"), "sendButton", QStringLiteral("Send message"), {},
                              &ConversationWindowController::sendAction);
    const QString appearanceTip = QStringLiteral("Conversation font, colours and background");
    m_appearanceButton = makeButton(QStringLiteral("T"), "appearanceButton", QStringLiteral("Conversation appearance"),
                                    appearanceTip, &ConversationWindowController::editAppearance);
    m_textColorButton = makeButton(QStringLiteral("A"), "textColorButton", QStringLiteral("Conversation text colours"),
                                   appearanceTip, &ConversationWindowController::editAppearance);
    m_backgroundButton = makeButton(QStringLiteral("✎"), "backgroundButton",
                                    QStringLiteral("Conversation background colours"), appearanceTip,
                                    &ConversationWindowController::editAppearance);
    m_emojiButton = makeButton(QStringLiteral("☺"), "emojiButton", QStringLiteral("Insert emoticon"), {},
                               &ConversationWindowController::showEmojiMenu);
    m_attachmentButton = makeButton(QStringLiteral("📎"), "attachmentButton",
                                    QStringLiteral("Attach image or document"), {},
                                    &ConversationWindowController::showAttachmentMenu);
    m_voiceButton = makeButton(QStringLiteral("♪"), "voiceButton", QStringLiteral("Record voice message"), {},
                               &ConversationWindowController::recordVoice);

    m_deliveryLabel = new QLabel(m_panel);
    m_deliveryLabel->setObjectName(QStringLiteral("deliveryLabel"));
    m_deliveryLabel->setTextFormat(Qt::PlainText);
    m_deliveryLabel->setFont(font);
    m_deliveryLabel->setAlignment(Qt::AlignCenter);
    m_deliveryLabel->setAccessibleName(QStringLiteral("Delivery status"));
    m_characterCountLabel = new QLabel(QStringLiteral("Chars: 0"), m_panel);
    m_characterCountLabel->setObjectName(QStringLiteral("characterCountLabel"));
    m_characterCountLabel->setTextFormat(Qt::PlainText);
    m_characterCountLabel->setFont(font);
    m_characterCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_characterCountLabel->setAccessibleName(QStringLiteral("Message character count"));

    for (QLabel* label : {m_identityLabel, m_deliveryLabel, m_characterCountLabel}) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, QColor(SystemColors::label()));
        label->setPalette(colours);
    }

    layoutViews();
}

void ConversationWindowController::layoutViews()
{
    m_panel->setGeometry(m_window->contentRect());
    const int W = m_panel->width();
    const int H = m_panel->height();
    const qreal tabsY = H - 33;
    const qreal headerY = H - 82;
    const qreal sideWidth = std::clamp(W * 0.32, 110.0, 180.0);
    const auto place = [H](QWidget* view, qreal x, qreal y, qreal width, qreal height) {
        view->setGeometry(frameFromBottomLeft(QRectF(x, y, width, height), H));
    };

    place(m_transcriptFrame, 7, 165, std::max(W - 14, 1), std::max(headerY - 172, 1.0));
    m_transcript->setGeometry(m_transcriptFrame->rect().adjusted(2, 2, -2, -2));
    const qreal tabsWidth = std::min<qreal>(std::max(m_tabs->totalSegmentWidth(), 1), std::max(W - 21 - sideWidth, 1.0));
    place(m_tabs, 7, tabsY, tabsWidth, 26);
    place(m_searchField, W - 7 - sideWidth, tabsY, sideWidth, 26);
    place(m_presenceIndicator, 7, headerY + 5, 32, 32);
    place(m_detailsButton, W - 206, headerY + 2, 96, 24);
    place(m_identityLabel, 45, headerY, std::max(W - 258, 1), 42);
    place(m_inputFrame, 7, 27, std::max(W - 109, 1), 92);
    m_input->setGeometry(m_inputFrame->rect().adjusted(2, 2, -2, -2));
    place(m_sendButton, W - 95, 81, 88, 38);
    place(m_textColorButton, 92, 126, 28, 32);
    qreal x = 92 + 28 + 4;
    for (ClassicSurfaceButton* button : {m_appearanceButton, m_backgroundButton, m_emojiButton, m_attachmentButton,
                                         m_voiceButton}) {
        place(button, x, 126, 28, 32);
        x += 28 + 4;
    }
    place(m_historyButton, W - 95, 126, 88, 32);
    place(m_deliveryLabel, 7, 7, std::max(m_inputFrame->width(), 1), 20);
    place(m_characterCountLabel, 7, 132, 78, 20);
    showIdentity(m_identityText);
}

void ConversationWindowController::showIdentity(const QString& text)
{
    m_identityText = text;
    // At most two lines, each cut at its tail when it does not fit.
    const QFontMetrics metrics(m_identityLabel->font());
    QStringList lines = text.split(QLatin1Char('\n')).mid(0, 2);
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, m_identityLabel->width());
    m_identityLabel->setText(lines.join(QLatin1Char('\n')));
}

QString ConversationWindowController::peerLabel(quint64 uin, const ApplicationState& state) const
{
    for (const Contact& contact : state.contacts) {
        if (contact.uin == uin)
            return contact.localAlias.isEmpty() ? contact.displayName : contact.localAlias;
    }
    return QString::number(uin);
}

void ConversationWindowController::open(quint64 peerUIN, const ApplicationState& state)
{
    if (!m_peers.contains(peerUIN))
        m_peers.append(peerUIN);
    keep(state);
    showPeer(peerUIN);
}

void ConversationWindowController::showPeer(quint64 peerUIN)
{
    saveCurrentPeerState();
    m_peerUIN = peerUIN;
    renderKept();
    const QString draft = m_drafts.value(peerUIN);
    {
        const QSignalBlocker quiet(m_input);
        m_input->setPlainText(draft);
        m_input->moveCursor(QTextCursor::End);
        m_input->applyPalette();
    }
    m_characterCountLabel->setText(QStringLiteral("Chars: %1").arg(unicode::characterCount(draft)));
    restoreScrollPosition();
    m_input->setFocus();
}

void ConversationWindowController::saveCurrentPeerState()
{
    m_drafts.insert(m_peerUIN, m_input->toPlainText());
    m_scrollOrigins.insert(m_peerUIN,
                           QPoint(m_transcript->horizontalScrollBar()->value(), m_transcript->verticalScrollBar()->value()));
}

void ConversationWindowController::restoreScrollPosition()
{
    const auto saved = m_scrollOrigins.constFind(m_peerUIN);
    if (saved == m_scrollOrigins.constEnd()) {
        m_transcript->scrollToEnd();
        return;
    }
    m_transcript->scrollToEnd(); // lays the text out, so the whole range is known
    m_transcript->horizontalScrollBar()->setValue(saved->x());
    m_transcript->verticalScrollBar()->setValue(saved->y());
}

void ConversationWindowController::render(const ApplicationState& state)
{
    keep(state);
    renderKept();
}

// The window keeps what it shows: the state without its messages, and the messages of its
// tabs' peers alone. Holding all of them would make the store copy what it changes next.
void ConversationWindowController::keep(const ApplicationState& state)
{
    m_latestState = state.withoutConversations();
    m_peerMessages.clear();
    for (const quint64 peer : std::as_const(m_peers))
        m_peerMessages.insert(peer, state.conversations.messages(peer));
}

const MessageList& ConversationWindowController::keptMessages() const
{
    static const MessageList none;
    const auto kept = m_peerMessages.constFind(m_peerUIN);
    return kept == m_peerMessages.constEnd() ? none : *kept;
}

void ConversationWindowController::renderKept()
{
    const ApplicationState& state = m_latestState;
    m_contact.reset();
    for (const Contact& contact : state.contacts) {
        if (contact.uin == m_peerUIN) {
            m_contact = contact;
            break;
        }
    }
    m_ownerName = state.displayName;

    const QString label = peerLabel(m_peerUIN, state);
    m_window->setWindowTitle(literalWindowTitle(label + QStringLiteral(" — Message Session")));
    const PresenceStatus presence = m_contact ? m_contact->presence : PresenceStatus::offline;
    m_presenceIndicator->setStatus(presence);
    m_presenceIndicator->update();
    showIdentity(label + QStringLiteral("\nUIN: ") + QString::number(m_peerUIN) + QStringLiteral(" · ") +
                 displayName(presence));

    const MessageList& messages = keptMessages();
    m_blocked = state.blockedUINs.contains(m_peerUIN);

    // Newest first, so the work stops at the twentieth reportable message.
    m_reportableMessages.clear();
    for (qsizetype i = messages.size() - 1; i >= 0 && m_reportableMessages.size() < maximumReportableMessages; --i) {
        const ChatMessage& message = messages.at(i);
        if (!message.outgoing && message.serverID && !message.serverID->isEmpty())
            m_reportableMessages.prepend(message);
    }

    renderTabs(state);
    renderTranscript(messages);
}

void ConversationWindowController::renderTabs(const ApplicationState& state)
{
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > m_peers.size())
        m_tabs->removeTab(m_tabs->count() - 1);
    while (m_tabs->count() < m_peers.size())
        m_tabs->addTab(QString());
    for (int index = 0; index < m_peers.size(); ++index) {
        const quint64 uin = m_peers.at(index);
        const QString label = peerLabel(uin, state);
        const QString text = withoutMnemonics(label);
        const QString toolTip = plainToolTip(label + QStringLiteral(" — UIN ") + QString::number(uin));
        // An unchanged tab is left alone: setting its text again lays out and repaints the bar.
        if (m_tabs->tabText(index) == text && m_tabs->tabToolTip(index) == toolTip)
            continue;
        m_tabs->setSegmentWidth(index, ConversationTabBar::segmentWidth(label));
        m_tabs->setTabText(index, text);
        m_tabs->setTabToolTip(index, toolTip);
    }
    m_tabs->setCurrentIndex(std::max<int>(static_cast<int>(m_peers.indexOf(m_peerUIN)), 0));
    layoutViews();
}

void ConversationWindowController::renderTranscript(const MessageList& messages)
{
    TranscriptStyle style;
    style.ownerName = m_ownerName;
    style.peerLabel = m_contact ? (m_contact->localAlias.isEmpty() ? m_contact->displayName : m_contact->localAlias)
                                : QString::number(m_peerUIN);
    style.regularFont = m_conversationFont.font(m_appearance);
    style.boldFont = style.regularFont;
    style.boldFont.setBold(true);
    style.incomingText = colorFromRGB(m_appearance.incomingTextRGB);
    style.outgoingText = colorFromRGB(m_appearance.outgoingTextRGB);
    style.incomingBackground = colorFromRGB(m_appearance.incomingBackgroundRGB);
    style.outgoingBackground = colorFromRGB(m_appearance.outgoingBackgroundRGB);
    const QString query = m_searchField->text().trimmed();

    // A new peer or a new search starts at the end; otherwise the reader keeps the
    // place, unless they were following the end.
    const bool newView = m_transcriptPeer != m_peerUIN || m_transcriptQuery != query;
    const bool followingEnd = m_transcript->isScrolledToEnd();
    const int place = m_transcript->verticalScrollBar()->value();
    m_transcriptPeer = m_peerUIN;
    m_transcriptQuery = query;

    const TranscriptRenderer::Outcome outcome = m_transcriptRenderer->render(m_peerUIN, messages, style, query);
    if (outcome != TranscriptRenderer::Outcome::unchanged) {
        if ((newView || followingEnd) && !m_transcript->document()->isEmpty())
            m_transcript->scrollToEnd();
        else
            m_transcript->verticalScrollBar()->setValue(place);
    }
    const std::optional<DeliveryState> delivery = m_transcriptRenderer->lastDelivery();
    m_deliveryLabel->setText(delivery ? displayName(*delivery) : QString());
}

void ConversationWindowController::apply(const ConversationAppearance& appearance)
{
    const ConversationAppearance next = appearance.isValid() ? appearance : defaultConversationAppearance();
    // Each rendering applies the appearance again; only a change is worth a new palette,
    // font and transcript.
    if (m_appearanceShown && next == m_appearance)
        return;
    m_appearance = next;
    m_appearanceShown = true;
    m_transcript->setBackgroundColor(colorFromRGB(m_appearance.historyBackgroundRGB));

    m_input->paletteBackgroundColor = colorFromRGB(m_appearance.composerBackgroundRGB);
    m_input->paletteTextColor = colorFromRGB(m_appearance.outgoingTextRGB);
    m_input->setFont(m_conversationFont.font(m_appearance));
    m_input->applyPalette();

    renderTranscript(keptMessages());
}

void ConversationWindowController::scrollToNewest()
{
    m_transcript->scrollToEnd();
}

void ConversationWindowController::showWindow()
{
    m_window->centerOnScreen();
    m_window->showAndActivate();
    m_input->setFocus();
}

void ConversationWindowController::close()
{
    m_window->close();
}

bool ConversationWindowController::isKeyWindow() const
{
    return m_window->isVisible() && m_window->isActiveWindow();
}

void ConversationWindowController::composerTextChanged()
{
    const QString text = m_input->toPlainText();
    m_characterCountLabel->setText(QStringLiteral("Chars: %1").arg(unicode::characterCount(text)));
    m_drafts.insert(m_peerUIN, text);
}

void ConversationWindowController::sendAction()
{
    send();
}

void ConversationWindowController::send()
{
    const QString text = m_input->toPlainText().trimmed();
    if (text.isEmpty() || static_cast<quint64>(text.toUtf8().size()) > ZAV2Limits::maximumMessageBytes) {
        beep();
        return;
    }
    if (!onSend)
        return;
    // The composer lets go of the text only once the store has taken the message: a
    // refused message (to the user's own UIN, for one) stays to be corrected.
    if (!onSend(m_peerUIN, text)) {
        beep();
        return;
    }
    m_input->clear();
    m_drafts.insert(m_peerUIN, QString());
    m_characterCountLabel->setText(QStringLiteral("Chars: 0"));
    // The reader's place is kept for what others write; what the user sends shows at once,
    // so the transcript follows its end from here, where the message will appear.
    m_transcript->scrollToEnd();
}

void ConversationWindowController::selectTab(int index)
{
    if (index < 0 || index >= m_peers.size())
        return;
    const quint64 peer = m_peers.at(index);
    showPeer(peer);
    // The conversation being read is the store's selected one, so its messages do not
    // raise an unread mark.
    if (onSelectConversation)
        onSelectConversation(peer);
}

void ConversationWindowController::menuNeedsUpdate()
{
    for (QAction* item : m_safetyMenu->actions()) {
        if (item->objectName() == QLatin1String("conversation-block")) {
            item->setText(m_blocked ? QStringLiteral("Unblock User") : QStringLiteral("Block User"));
            item->setEnabled(static_cast<bool>(onSetBlocked));
        } else if (item->objectName() == QLatin1String("conversation-report")) {
            item->setEnabled(onReport && !m_reportableMessages.isEmpty());
        }
    }
}

void ConversationWindowController::toggleBlocked()
{
    if (onSetBlocked)
        onSetBlocked(m_peerUIN, !m_blocked);
}

void ConversationWindowController::reportUser()
{
    if (onReport)
        onReport(m_peerUIN, m_reportableMessages);
}

void ConversationWindowController::showDetails()
{
    if (onShowDetails)
        onShowDetails(m_peerUIN);
}

void ConversationWindowController::showHistory()
{
    if (onShowHistory)
        onShowHistory(m_peerUIN);
}

void ConversationWindowController::showEmojiMenu()
{
    auto* menu = new QMenu(QStringLiteral("Emoticons"), m_window.get());
    menu->setObjectName(QStringLiteral("emoticonMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& emoticon : emoticons())
        menu->addAction(emoticon, this, [this, emoticon] { insertEmoji(emoticon); });
    menu->popup(m_emojiButton->mapToGlobal(QPoint(0, m_emojiButton->height())));
}

void ConversationWindowController::insertEmoji(const QString& emoticon)
{
    m_input->insertPlainText(emoticon);
    m_input->setFocus();
}

void ConversationWindowController::editAppearance()
{
    const quint64 peer = m_peerUIN;
    const std::optional<AppearanceEdit> edit = editConversationAppearance(peer, m_appearance, m_window.get());
    if (!edit || !onUpdateAppearance)
        return;
    // The store may refuse (not connected, a revision conflict): the user is told, and
    // the window keeps the appearance in force. The store's reasons are case names, not
    // words for the user.
    QPointer<ConversationWindowController> self(this);
    onUpdateAppearance(peer, edit->appearance, edit->reset, [self](const std::optional<QString>& failure) {
        if (!self || !failure)
            return;
        AlertRequest alert;
        alert.messageText = QStringLiteral("Conversation Appearance Not Saved");
        alert.informativeText = appearanceNotSavedText;
        alert.buttonTitles = {QStringLiteral("OK")};
        runAlert(alert, self->window());
    });
}

bool ConversationWindowController::handleAttachmentLink(const QString& link)
{
    if (!link.startsWith(attachmentLinkPrefix))
        return false;
    const auto found = attachmentMessages().constFind(link.mid(attachmentLinkPrefix.size()));
    if (found == attachmentMessages().constEnd())
        return false;
    if (onOpenAttachment)
        onOpenAttachment(m_peerUIN, *found);
    return true;
}

void ConversationWindowController::showAttachmentMenu()
{
    auto* menu = new QMenu(QStringLiteral("Attach"), m_window.get());
    menu->setObjectName(QStringLiteral("attachMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* choose =
        menu->addAction(QStringLiteral("Choose Image or Document…"), this, [this] { chooseAttachment(); });
    choose->setObjectName(QStringLiteral("attach-choose"));
    QAction* paste = menu->addAction(QStringLiteral("Paste Screenshot"), this, [this] { pasteScreenshot(); });
    paste->setObjectName(QStringLiteral("attach-paste"));
    paste->setEnabled(clipboardHasImage());
    m_attachmentMenu = menu;
    menu->popup(m_attachmentButton->mapToGlobal(QPoint(0, m_attachmentButton->height())));
}

void ConversationWindowController::chooseAttachment()
{
    OpenPanelRequest request;
    request.nameFilters = attachmentNameFilters();
    const std::optional<QString> path = FilePanelPresenter::current().chooseFileToOpen(request, m_window.get());
    if (!path || !onSendAttachment)
        return;
    // The chosen file itself is never touched: the store reads it.
    const AttachmentKind kind = isImageFile(*path) ? AttachmentKind::image : AttachmentKind::file;
    onSendAttachment(m_peerUIN, *path, kind, 0, &ConversationWindowController::attachmentSendCompleted);
}

void ConversationWindowController::attachmentSendCompleted(const std::optional<QString>& failure)
{
    if (failure)
        beep();
}

void ConversationWindowController::temporaryAttachmentSendCompleted(const std::optional<QString>& failure,
                                                                    const QString& filePath)
{
    removeFileQuietly(filePath);
    if (failure)
        beep();
}

void ConversationWindowController::pasteScreenshot()
{
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    const QImage image = contents && contents->hasImage() ? qvariant_cast<QImage>(contents->imageData()) : QImage();
    if (image.isNull()) {
        beep();
        return;
    }
    QString path;
    try {
        preparePrivateTemporaryFolder();
        path = privateTemporaryPath(QStringLiteral("zav2-pasted-"), QStringLiteral(".png"));
    } catch (const std::exception&) {
        beep();
        return;
    }
    // The peer shown now gets the screenshot, whatever is shown once it is written.
    const quint64 peer = m_peerUIN;
    QPointer<ConversationWindowController> self(this);
    QFuture<bool> writing = QtConcurrent::run(&writePastedImage, image, path);
    writing.then(QCoreApplication::instance(), [self, peer, path](bool written) {
        if (!written) {
            beep();
            return;
        }
        // With nobody left to send it, the screenshot is not kept either.
        if (!self || !self->onSendAttachment) {
            removeFileQuietly(path);
            return;
        }
        self->onSendAttachment(peer, path, AttachmentKind::image, 0, [path](const std::optional<QString>& failure) {
            temporaryAttachmentSendCompleted(failure, path);
        });
    });
}

void ConversationWindowController::recordVoice()
{
    // The recording goes to the peer shown now, even when another tab is shown by the time
    // it is sent.
    const quint64 peer = m_peerUIN;
    QPointer<ConversationWindowController> self(this);
    auto recorder = std::make_unique<VoiceRecordingWindowController>(
        peer, [self, peer](const QString& filePath, quint32 durationMilliseconds) {
            sendRecordedVoice(self, peer, filePath, durationMilliseconds);
        });
    m_voiceRecorder = recorder.get();
    VoiceMessageWindow* recorderWindow = recorder->window();
    recorderWindow->present(std::move(recorder), m_window.get());
}

void ConversationWindowController::sendRecordedVoice(QPointer<ConversationWindowController> window, quint64 peerUIN,
                                                     const QString& filePath, quint32 durationMilliseconds)
{
    if (!window || !window->onSendAttachment) {
        removeFileQuietly(filePath);
        return;
    }
    window->onSendAttachment(peerUIN, filePath, AttachmentKind::voice, durationMilliseconds,
                             [filePath](const std::optional<QString>& failure) {
                                 temporaryAttachmentSendCompleted(failure, filePath);
                             });
}

} // namespace zav

#include "moc_ConversationWindowController.cpp"
