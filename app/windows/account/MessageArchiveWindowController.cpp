/*
 * Shows an account's archived conversations in a list and the selected one as searchable text.
 * Data enters through update, which names and orders the conversations, and reaches the table
 * through showEntries; renderSelection then hands the selected messages and the search text to a
 * worker, and showRendering puts the finished text on screen. New entries, a change of selection
 * and a search all go through renderSelection, whose generation number lets showRendering drop
 * results that are out of date. Row n of the table stands for element n of m_entries, so the two
 * have to be replaced together.
 */
#include "app/windows/account/MessageArchiveWindowController.h"

#include "app/theme/FormControls.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "app/windows/account/AccountWindowParts.h"
#include "app/windows/account/ElidedLabel.h"
#include "app/windows/account/TextTableModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTextDocument>

#include <algorithm>

namespace zav {
namespace {

const QString emptyArchiveText = QStringLiteral("No messages in this account's local archive.");

QString messageNoun(qsizetype count)
{
    return count == 1 ? QStringLiteral("message") : QStringLiteral("messages");
}

} // namespace

MessageArchiveWindowController::MessageArchiveWindowController()
    : WindowBase(contentSize, windowTitleText)
{
    // layoutViews places the controls for every size.
    allowResizing(minimumContentSize);
    ClassicPanelView* panel = form::installPanel(*this);

    m_conversationsLabel = form::addLabel(panel, QStringLiteral("conversationsLabel"), QStringLiteral("Conversations"), true);
    m_conversationsLabel->setAccessibleName(QStringLiteral("Conversations"));
    m_searchLabel = form::addLabel(panel, QStringLiteral("searchLabel"), QStringLiteral("Search selected conversation"), true);
    m_searchLabel->setAccessibleName(QStringLiteral("Message search"));

    m_conversationTable = new QTableView(panel);
    m_conversationTable->setObjectName(QStringLiteral("conversationTable"));
    m_conversationTable->setAccessibleName(QStringLiteral("Archived conversations"));
    m_conversationModel = new TextTableModel({QStringLiteral("conversation")}, m_conversationTable);
    m_conversationTable->setModel(m_conversationModel);
    m_conversationTable->setFont(ClassicTheme::font());
    m_conversationTable->setShowGrid(false);
    m_conversationTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_conversationTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_conversationTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_conversationTable->setTextElideMode(Qt::ElideRight);
    m_conversationTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_conversationTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_conversationTable->horizontalHeader()->hide();
    m_conversationTable->horizontalHeader()->setStretchLastSection(true);
    m_conversationTable->verticalHeader()->hide();
    m_conversationTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_conversationTable->verticalHeader()->setDefaultSectionSize(22);
    // Connected after setModel, because setting a model gives the view a new selection model.
    // While showEntries swaps the rows, the selection can change several times against
    // half-replaced data; the flag mutes those signals, and showEntries renders once when it is
    // done.
    connect(m_conversationTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_updating)
            renderSelection();
    });
    connect(m_conversationTable, &QAbstractItemView::doubleClicked, this,
            &MessageArchiveWindowController::openSelectedConversation);

    m_searchField = form::addField(panel, QStringLiteral("searchField"), QStringLiteral("Search selected conversation"));
    // Typing only refreshes the buttons. The text takes effect at the next rendering, whatever
    // starts it, so a change of selection also applies what stands in the field.
    connect(m_searchField, &QLineEdit::textChanged, this, &MessageArchiveWindowController::updateSearchButtons);
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        if (m_searchButton->isEnabled())
            searchMessages();
    });
    m_searchButton = form::addTextButton(panel, QStringLiteral("searchButton"), QStringLiteral("Search"),
                                         QStringLiteral("Search messages"), false);
    connect(m_searchButton, &QAbstractButton::clicked, this, &MessageArchiveWindowController::searchMessages);
    m_clearButton = form::addTextButton(panel, QStringLiteral("clearButton"), QStringLiteral("Clear"),
                                        QStringLiteral("Clear message search"), false);
    connect(m_clearButton, &QAbstractButton::clicked, this, &MessageArchiveWindowController::clearSearch);

    m_transcript = new QPlainTextEdit(panel);
    m_transcript->setObjectName(QStringLiteral("transcript"));
    m_transcript->setAccessibleName(QStringLiteral("Archived message history"));
    m_transcript->setReadOnly(true);
    m_transcript->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_transcript->setFont(ClassicTheme::font());
    m_transcript->document()->setDocumentMargin(3);
    m_transcript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_transcript->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_transcript->setUndoRedoEnabled(false);

    m_statusLabel = new ElidedLabel(panel);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAccessibleName(QStringLiteral("Message archive status"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(ClassicTheme::font());

    m_openButton = form::addTextButton(panel, QStringLiteral("openButton"), QStringLiteral("Open chat"),
                                       QStringLiteral("Open selected contact chat"), false);
    connect(m_openButton, &QAbstractButton::clicked, this, &MessageArchiveWindowController::openSelectedConversation);

    // Connected once, before any future is set, so the signal isn't missed even when a short
    // conversation is finished at once. It arrives on this window's thread, where the widgets may
    // be touched.
    connect(&m_renderWatcher, &QFutureWatcher<Rendering>::finished, this, &MessageArchiveWindowController::showRendering);
    // Runs last because it places every control and so needs all of them to exist.
    layoutViews();
}

// Splits the width into a list column and a transcript column. With a content of 600 by 400, left
// is 200, rightX 215 and right 377, so the right column ends at 592 and leaves a margin of 8.
// Search is 241: the field ends at 456, Search runs from 463 to 531 and Clear from 538 to 592. The
// 136 taken off is thus 7 + 68 + 7 + 54. The list is 301 high, from 39 to 340, which leaves 7
// before the field at 347.
void MessageArchiveWindowController::layoutViews()
{
    // The content lies below the menu bar, where the window has one.
    const QSize content = contentRect().size();
    const qreal width = content.width();
    const qreal height = content.height();
    // A third of the width, held between 130 and 210: widths under 390 give 130, those over 630
    // give 210. The lower bounds here and below keep sizes positive in a very small window, at the
    // price of controls reaching past its edge.
    const qreal left = std::min<qreal>(210, std::max<qreal>(130, width / 3));
    const qreal rightX = left + 15;
    const qreal right = std::max<qreal>(180, width - left - 23);
    const qreal search = std::max<qreal>(80, right - 136);
    const qreal list = std::max<qreal>(1, height - 99);
    const int h = int(height);
    form::place(m_conversationsLabel, {8, height - 26, left, 18}, h);
    form::place(m_searchLabel, {rightX, height - 26, right, 18}, h);
    form::place(m_searchField, {rightX, height - 53, search, 27}, h);
    form::place(m_searchButton, {rightX + search + 7, height - 53, 68, 27}, h);
    form::place(m_clearButton, {rightX + search + 82, height - 53, 54, 27}, h);
    form::place(m_conversationTable, {8, 39, left, list}, h);
    form::place(m_transcript, {rightX, 39, right, list}, h);
    form::place(m_statusLabel, {8, 8, std::max<qreal>(100, width - 174), 24}, h);
    form::place(m_openButton, {width - 94, 8, 86, 24}, h);
}

void MessageArchiveWindowController::resizeEvent(QResizeEvent* event)
{
    WindowBase::resizeEvent(event);
    layoutViews();
}

void MessageArchiveWindowController::keyPressEvent(QKeyEvent* event)
{
    // Return that reaches the window starts a search as a click would. It is consumed even when
    // the button is disabled, so the base class never sees it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_searchButton->isEnabled())
            m_searchButton->click();
        return;
    }
    WindowBase::keyPressEvent(event);
}

void MessageArchiveWindowController::showWindow()
{
    showAndActivate();
    centerOnScreen();
}

// Prepares a conversation for display. The name comes from the current contacts and the one in the
// incoming entry is ignored, so a peer 12345 who is no contact, or has an empty name, is shown as
// "UIN 12345".
MessageArchiveEntry MessageArchiveWindowController::makeEntry(const MessageArchiveEntry& conversation,
                                                              const ApplicationState& state)
{
    const HistoryConversationSummary& summary = conversation.summary;
    const QList<ChatMessage>& messages = conversation.messages;
    MessageArchiveEntry entry;
    entry.summary = summary;
    const auto contact = std::find_if(state.contacts.cbegin(), state.contacts.cend(),
                                      [&](const Contact& candidate) { return candidate.uin == summary.peerUIN; });
    entry.displayName = contact != state.contacts.cend() && !contact->displayName.isEmpty()
                            ? contact->displayName
                            : QStringLiteral("UIN ") + QString::number(summary.peerUIN);
    // QList shares its storage on assignment, so this copies no messages; the non-const begin()
    // below is what detaches the list. The check therefore reads the source through const
    // iterators. The stable sort keeps messages with equal timestamps in the order they came.
    entry.messages = messages;
    const auto earlier = [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp < b.timestamp; };
    // The history hands them over in time order already; only a list out of order is
    // copied and sorted, so opening a large archive costs no more than it must.
    if (!std::is_sorted(messages.cbegin(), messages.cend(), earlier))
        std::stable_sort(entry.messages.begin(), entry.messages.end(), earlier);
    return entry;
}

void MessageArchiveWindowController::setOwner(const ApplicationState& state)
{
    // Remembers whose archive is shown; followAccount compares against this UIN later. Without an
    // active account the title stays plain.
    m_ownerUIN = state.activeUIN;
    m_ownerName = state.displayName;
    setWindowTitle(m_ownerUIN ? windowTitleText + QStringLiteral(" \u2014 ") + m_ownerName + QStringLiteral(" (")
                                    + QString::number(*m_ownerUIN) + QLatin1Char(')')
                              : windowTitleText);
}

void MessageArchiveWindowController::update(const ApplicationState& state, const QList<MessageArchiveEntry>& archive)
{
    setOwner(state);
    QList<MessageArchiveEntry> entries;
    entries.reserve(archive.size());
    for (const MessageArchiveEntry& conversation : archive)
        entries.append(makeEntry(conversation, state));
    // The first conversation is selected by default and -1 stands for none. A preferred peer found
    // in third place gives row 2; one that isn't in the archive leaves the default.
    int row = entries.isEmpty() ? -1 : 0;
    if (preferredPeerUIN) {
        const auto preferred = std::find_if(entries.cbegin(), entries.cend(), [&](const MessageArchiveEntry& entry) {
            return entry.summary.peerUIN == *preferredPeerUIN;
        });
        if (preferred != entries.cend())
            row = int(preferred - entries.cbegin());
    }
    // The preference serves one update only, found or not; otherwise a later refresh would jump
    // back to that peer.
    preferredPeerUIN.reset();
    showEntries(std::move(entries), row);
}

void MessageArchiveWindowController::showLoadError(const ApplicationState& state)
{
    setOwner(state);
    preferredPeerUIN.reset();
    // Must come before the status text is set: with no entries, renderSelection writes the
    // empty-archive text into the same label.
    showEntries({}, -1);
    // The history's own failure is a diagnostic, not words for the user.
    const QString text = QStringLiteral("This account's local message history could not be read.");
    m_statusLabel->setText(text);
    account::showMessage(this, windowTitleText, text);
}

// Empties the window once a different account is active. A state without an active account changes
// nothing, so the archive stays readable after signing out.
void MessageArchiveWindowController::followAccount(const ApplicationState& state)
{
    if (!state.activeUIN || !m_ownerUIN || *state.activeUIN == *m_ownerUIN)
        return;
    // With no owner left, further calls return at the check above until update or showLoadError
    // sets one again.
    m_ownerUIN.reset();
    m_ownerName.clear();
    setWindowTitle(windowTitleText);
    m_searchField->clear();
    showEntries({}, -1);
    // Removes the empty-archive text that showEntries has just caused, since nothing has been
    // loaded here for the new account and the claim might be false.
    m_statusLabel->clear();
}

// Replaces entries, rows and selection as one step. The count beside the name comes from the
// summary, not from the length of the message list, as in "Ann (42)".
void MessageArchiveWindowController::showEntries(QList<MessageArchiveEntry> entries, int selectedRow)
{
    m_updating = true;
    m_entries = std::move(entries);
    QList<TextTableModel::Row> rows;
    rows.reserve(m_entries.size());
    for (const MessageArchiveEntry& entry : std::as_const(m_entries))
        rows.append({{entry.displayName + QStringLiteral(" (") + QString::number(entry.summary.messageCount)
                      + QLatin1Char(')')}});
    m_conversationModel->setRows(rows);
    account::selectRow(*m_conversationTable, selectedRow);
    if (selectedRow >= 0)
        m_conversationTable->scrollTo(m_conversationModel->index(selectedRow, 0));
    m_updating = false;
    // Called directly because the selection signals were muted, and because selecting nothing in
    // an empty table might send none.
    renderSelection();
}

std::optional<MessageArchiveEntry> MessageArchiveWindowController::selectedEntry() const
{
    const int row = account::selectedRow(*m_conversationTable);
    // Guards against a row that m_entries doesn't have, so callers need to test only for an empty
    // result. The returned copy shares its message list with the stored entry.
    if (row < 0 || row >= m_entries.size())
        return std::nullopt;
    return m_entries[row];
}

void MessageArchiveWindowController::renderSelection()
{
    // Raised even when nothing is selected, so that text still being built can't appear later. If
    // generation 4 is under way when the list is emptied, this becomes 5 and the result marked 4
    // is dropped.
    const quint64 generation = ++m_renderGeneration;
    const std::optional<MessageArchiveEntry> entry = selectedEntry();
    if (!entry) {
        setTranscriptText(QString());
        for (QWidget* control : {static_cast<QWidget*>(m_searchField), static_cast<QWidget*>(m_searchButton),
                                 static_cast<QWidget*>(m_clearButton), static_cast<QWidget*>(m_openButton)})
            control->setEnabled(false);
        m_statusLabel->setText(emptyArchiveText);
        // Sent at once here, but only after the worker has finished when a conversation is
        // selected.
        emit transcriptRendered();
        return;
    }
    m_searchField->setEnabled(true);
    m_openButton->setEnabled(true);
    updateSearchButtons();

    // Holds values only, and the lambda below doesn't capture this, so the worker never reads
    // members that the window may change meanwhile.
    ArchiveTranscriptRequest request{entry->messages, entry->displayName, m_ownerName,
                                     m_searchField->text().trimmed()};
    QFuture<Rendering> building = m_builder.run([request = std::move(request), generation] {
        return Rendering{generation, buildArchiveTranscript(request), !request.query.isEmpty()};
    });
    // The watcher follows one future at a time; an earlier one is no longer observed, but its work
    // isn't cancelled.
    m_renderWatcher.setFuture(building);
}

void MessageArchiveWindowController::showRendering()
{
    const QFuture<Rendering> future = m_renderWatcher.future();
    // A future can finish without a result, for instance when cancelled, and result() must not be
    // called then.
    if (future.resultCount() == 0)
        return;
    const Rendering rendering = future.result();
    if (rendering.generation != m_renderGeneration)
        return;
    const qsizetype count = rendering.transcript.shownCount;
    setTranscriptText(rendering.transcript.text);
    // The wording follows the query the text was built with, not what the field holds now: "1
    // matching message." or "12 messages in this conversation." A query of spaces alone is trimmed
    // to nothing and counts as no search.
    m_statusLabel->setText(rendering.searched
                               ? QString::number(count) + QStringLiteral(" matching ") + messageNoun(count)
                                     + QLatin1Char('.')
                               : QString::number(count) + QLatin1Char(' ') + messageNoun(count)
                                     + QStringLiteral(" in this conversation."));
    emit transcriptRendered();
}

// Shows new text from its start, so the oldest message is in view and no scroll position is
// carried over from the previous text.
void MessageArchiveWindowController::setTranscriptText(const QString& text)
{
    m_transcript->setPlainText(text);
    m_transcript->moveCursor(QTextCursor::Start);
    m_transcript->verticalScrollBar()->setValue(0);
}

void MessageArchiveWindowController::updateSearchButtons()
{
    const bool selected = selectedEntry().has_value();
    m_searchButton->setEnabled(selected);
    // Tests the untrimmed text, so spaces alone can be cleared too. Search needs only a selection:
    // with an empty field it brings back the whole conversation.
    m_clearButton->setEnabled(selected && !m_searchField->text().isEmpty());
}

void MessageArchiveWindowController::searchMessages()
{
    renderSelection();
}

void MessageArchiveWindowController::clearSearch()
{
    // Only refreshes the buttons through textChanged, so the full conversation needs the rendering
    // below. It also disables Clear, which may hold the focus, hence the move to the field.
    m_searchField->clear();
    renderSelection();
    m_searchField->setFocus(Qt::OtherFocusReason);
}

// Serves both the button and a double click. It passes on the peer's UIN alone, and does nothing
// without a selection or while no callback is set.
void MessageArchiveWindowController::openSelectedConversation()
{
    const std::optional<MessageArchiveEntry> entry = selectedEntry();
    if (entry && onOpenConversation)
        onOpenConversation(entry->summary.peerUIN);
}

} // namespace zav

#include "moc_MessageArchiveWindowController.cpp"
