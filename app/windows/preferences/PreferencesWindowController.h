#pragma once

#include "app/preferences/MacPreferences.h"
#include "app/store/StoreResult.h"
#include "app/windows/preferences/PreferencesPage.h"
#include "domain/ApplicationState.h"
#include "domain/ServerPrivacy.h"
#include "platform/ui/WindowBase.h"

#include <QMap>
#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QStackedWidget;

namespace zav {

class ClassicOptionButton;
class ClassicSettingsPageView;
class ClassicSurfaceButton;
class MacPreferencesStore;

// The preferences window of the signed-in account. It edits the local preferences and the
// server's privacy choices as drafts: the controls change a draft, Apply saves it (the
// privacy part only once the server confirms it), Cancel and closing throw it away. It never
// calls the store: the coordinator fills the `on…` closures.
class PreferencesWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{646, 432};

    using PrivacyCompletion = StoreCompletion<ServerPrivacy>;

    std::function<void()> onRequestNotifications;
    std::function<void()> onDeleteAccount;
    std::function<void()> onManageBlocked;
    std::function<void(quint64, MacPreferences)> onPreferencesApplied;
    std::function<void(ServerPrivacy, PrivacyCompletion)> onSavePrivacy;
    std::function<void()> onConnectionDiagnostics;
    // Whether the desktop has a system tray, whose icon shows the unread count: the desktop's
    // own answer unless replaced. Asked again whenever the window is shown or updated, and
    // when told that a tray came or went (updateTrayNote).
    std::function<bool()> hasSystemTray;

    // legacySkinAvailable: whether the legacy icon set is complete, so its skin may be chosen.
    PreferencesWindowController(MacPreferencesStore& preferencesStore, bool legacySkinAvailable);
    explicit PreferencesWindowController(MacPreferencesStore& preferencesStore);

    // Follows a rendering: another account resets the drafts, privacy changed elsewhere is
    // merged into untouched choices, enabling and summaries follow the state.
    void update(const ApplicationState& state);
    // Shows a page; with syncList its row of the category list is selected too.
    void select(PreferencesPage page, bool syncList);
    // Shows the window centred and in front, focused on the shown page's first control.
    void showWindow();
    // Says on the Status Mode page that the unread count has nowhere to show without a tray;
    // called again whenever a tray comes or goes.
    void updateTrayNote();

    PreferencesPage selectedPage() const { return m_selectedPage; }
    std::optional<quint64> ownerUIN() const { return m_ownerUIN; }
    const MacPreferences& savedPreferences() const { return m_savedPreferences; }
    const MacPreferences& draftPreferences() const { return m_draftPreferences; }
    const ServerPrivacy& savedPrivacy() const { return m_savedPrivacy; }
    const ServerPrivacy& draftPrivacy() const { return m_draftPrivacy; }
    bool privacyPending() const { return m_privacyPending; }

    // The control actions.
    void draftChanged();
    void applyChanges();
    void cancelChanges();
    void restoreDefaults();
    void openLoginItems();

protected:
    void windowWillClose() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildContent();
    QWidget* makeGeneralPage();
    QWidget* makeContactListPage();
    QWidget* makeStatusModePage();
    QWidget* makeConnectionsPage();
    QWidget* makeEventsPage();
    QWidget* makeShortcutsPage();
    QWidget* makeSecurityPrivacyPage();
    QWidget* makeAccountPage();
    ClassicSettingsPageView* makePage(const QString& title, PreferencesPage page);
    ClassicOptionButton* addOption(QWidget* page, MacPreferenceOption option, const QString& title, int y);
    QLabel* addNote(QWidget* page, const QString& text, const QRectF& frame, bool multiLine = false);
    QLabel* addHeading(QWidget* page, const QString& text, const QRectF& frame);
    void recolourLabels();

    void categorySelectionChanged();
    QWidget* firstResponder(PreferencesPage page) const;

    void updateControlsFromDraft();
    void readDraftFromControls();
    void updateApplyButton();
    void updateRestoreButton();
    // Throws MacPreferencesStoreError when the local draft could not be saved.
    void applyDraft();
    void privacySaveCompleted(quint64 owner, const StoreResult<ServerPrivacy>& result);
    void discardDrafts();
    void setPrivacyEditable(bool editable);

    MacPreferencesStore& m_preferencesStore;
    const bool m_legacySkinAvailable;

    ClassicOptionButton* m_requireAuthorization = nullptr;
    ClassicOptionButton* m_contactsOnly = nullptr;
    ClassicOptionButton* m_hidePresence = nullptr;
    ClassicOptionButton* m_showMessageNotifications = nullptr;
    QComboBox* m_skinSelector = nullptr;
    QLabel* m_accountSummary = nullptr;
    QLabel* m_sessionSummary = nullptr;
    QLabel* m_blockedSummary = nullptr;
    QListWidget* m_categoryList = nullptr;
    QLabel* m_pageTitle = nullptr;
    QStackedWidget* m_tabs = nullptr;
    ClassicSurfaceButton* m_applyButton = nullptr;
    ClassicSurfaceButton* m_cancelButton = nullptr;
    ClassicSurfaceButton* m_restoreButton = nullptr;
    ClassicSurfaceButton* m_manageBlockedButton = nullptr;
    ClassicSurfaceButton* m_deleteAccountButton = nullptr;
    ClassicSurfaceButton* m_requestNotificationButton = nullptr;
    QLabel* m_saveStatus = nullptr;
    QLabel* m_noTrayNote = nullptr;

    PreferencesPage m_selectedPage = PreferencesPage::general;
    std::optional<quint64> m_ownerUIN;
    MacPreferences m_savedPreferences = MacPreferences::fallback();
    MacPreferences m_draftPreferences = MacPreferences::fallback();
    QMap<MacPreferenceOption, ClassicOptionButton*> m_optionButtons;
    ServerPrivacy m_savedPrivacy;
    ServerPrivacy m_draftPrivacy;
    bool m_privacyPending = false;
};

} // namespace zav
