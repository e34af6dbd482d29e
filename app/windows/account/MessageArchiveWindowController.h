#pragma once

#include "app/store/MessageArchiveEntry.h"
#include "app/windows/account/MessageArchiveTranscript.h"
#include "domain/ApplicationState.h"
#include "platform/async/SerialExecutor.h"
#include "platform/ui/WindowBase.h"

#include <QFutureWatcher>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace zav {

class ClassicSurfaceButton;
class TextTableModel;

// Browses the messages the active account keeps locally: its conversations on the left, the
// selected one as plain text lines on the right, a search within it and a button that opens
// it in the message window. It only reads. The lines of a conversation are built on a
// worker thread, so a long one never holds up the window; `transcriptRendered` tells when
// a rendering has reached the screen.
class MessageArchiveWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{640, 430};
    static constexpr QSize minimumContentSize{500, 300};
    static inline const QString windowTitleText = QStringLiteral("Message Archive");

    // Filled by the coordinator.
    std::function<void(quint64 peerUIN)> onOpenConversation;
    // The peer the next update selects; that update consumes it.
    std::optional<quint64> preferredPeerUIN;

    MessageArchiveWindowController();

    // Shows the window centred and in front, with its last contents until the next update.
    void showWindow();
    // Lists the archive's conversations in the given order for the state's account, each
    // named by makeEntry.
    void update(const ApplicationState& state, const QList<MessageArchiveEntry>& archive);
    // The archive could not be read: nothing is listed, and the failure is shown in the
    // status line and in the window's alert instead of passing for an empty archive.
    void showLoadError(const ApplicationState& state);
    // Called with every rendered state: once another account is active than the one whose
    // archive is listed, the window empties, so one account's messages never show under another.
    void followAccount(const ApplicationState& state);

    void searchMessages();
    void clearSearch();
    void openSelectedConversation();

    const QList<MessageArchiveEntry>& entries() const { return m_entries; }
    std::optional<MessageArchiveEntry> selectedEntry() const;

    // The conversation named by the contact's display name, else "UIN " and the number,
    // with its messages in time order (equal times as given).
    static MessageArchiveEntry makeEntry(const MessageArchiveEntry& conversation, const ApplicationState& state);

signals:
    void transcriptRendered();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Rendering {
        quint64 generation = 0;
        ArchiveTranscript transcript;
        bool searched = false;
    };

    void layoutViews();
    void setOwner(const ApplicationState& state);
    void showEntries(QList<MessageArchiveEntry> entries, int selectedRow);
    void renderSelection();
    void showRendering();
    void updateSearchButtons();
    void setTranscriptText(const QString& text);

    QLabel* m_conversationsLabel;
    QLabel* m_searchLabel;
    QTableView* m_conversationTable;
    TextTableModel* m_conversationModel;
    QLineEdit* m_searchField;
    ClassicSurfaceButton* m_searchButton;
    ClassicSurfaceButton* m_clearButton;
    QPlainTextEdit* m_transcript;
    QLabel* m_statusLabel;
    ClassicSurfaceButton* m_openButton;

    std::optional<quint64> m_ownerUIN;
    QString m_ownerName;
    QList<MessageArchiveEntry> m_entries;
    bool m_updating = false;

    // Each rendering outdates the ones before it; only the latest reaches the screen.
    quint64 m_renderGeneration = 0;
    QFutureWatcher<Rendering> m_renderWatcher;
    async::SerialExecutor m_builder;
};

} // namespace zav
