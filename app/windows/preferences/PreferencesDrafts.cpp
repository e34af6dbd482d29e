/*
 * Keeps a saved and a draft copy of an account's settings and moves values between them, the
 * controls, the local store and the server. update() fills both copies for a new account and
 * merges later server changes, while a click on a control rereads the controls into the draft.
 * Apply stores the local preferences at once, then sends changed privacy settings, which become
 * the saved copy when a successful answer arrives. Code that changes a draft must finish with
 * updateControlsFromDraft() or updateApplyButton(), or the window shows stale values or a wrong
 * Apply state.
 */
#include "app/preferences/MacPreferencesStore.h"
#include "app/preferences/MacPreferencesStoreError.h"
#include "app/theme/ClassicOptionButton.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/windows/preferences/PreferencesSummaries.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "platform/ui/AlertPresenter.h"

#include <QComboBox>
#include <QLabel>

namespace zav {
namespace {

// A partly checked box counts as off.
bool isOn(const ClassicOptionButton* box)
{
    return box->checkState() == Qt::Checked;
}

void showOn(ClassicOptionButton* box, bool on)
{
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

void PreferencesWindowController::update(const ApplicationState& state)
{
    // A change of account, signing in or out included, drops unsaved edits and any wait for an
    // answer. Taking state.privacy as the saved copy also makes the revisions equal, so the merge
    // further down is skipped in this call.
    if (m_ownerUIN != state.activeUIN) {
        m_ownerUIN = state.activeUIN;
        m_savedPreferences = m_ownerUIN ? m_preferencesStore.load(*m_ownerUIN) : MacPreferences::fallback();
        m_draftPreferences = m_savedPreferences;
        m_savedPrivacy = state.privacy;
        m_draftPrivacy = state.privacy;
        m_privacyPending = false;
        updateControlsFromDraft();
    }

    updateTrayNote();
    const bool signedIn = state.activeUIN.has_value();
    m_showMessageNotifications->setEnabled(signedIn);
    m_skinSelector->setEnabled(signedIn);
    for (ClassicOptionButton* box : std::as_const(m_optionButtons))
        box->setEnabled(signedIn);
    m_manageBlockedButton->setEnabled(signedIn);
    m_deleteAccountButton->setEnabled(signedIn);
    m_requestNotificationButton->setEnabled(signedIn);

    // For example, both choices are saved as off and the user has ticked contacts only when a
    // newer revision arrives with hide presence on. The draft ends with both on, and Apply stays
    // available because contacts only still differs from the server's value.
    if (!m_privacyPending && state.privacy.revision != m_savedPrivacy.revision) {
        // Another session changed the settings: take the server's value wherever the user
        // has not touched the choice, keep the user's choice elsewhere.
        if (m_draftPrivacy.acceptMessagesOnlyFromContacts == m_savedPrivacy.acceptMessagesOnlyFromContacts)
            m_draftPrivacy.acceptMessagesOnlyFromContacts = state.privacy.acceptMessagesOnlyFromContacts;
        if (m_draftPrivacy.hidePresenceOutsideContacts == m_savedPrivacy.hidePresenceOutsideContacts)
            m_draftPrivacy.hidePresenceOutsideContacts = state.privacy.hidePresenceOutsideContacts;
        m_draftPrivacy.revision = state.privacy.revision;
        // Replaced last, because the comparisons above need the old saved values to tell which
        // choices the user touched.
        m_savedPrivacy = state.privacy;
        m_saveStatus->setText(QStringLiteral("Privacy settings changed on another session. Your unsaved choices are "
                                             "kept; review them before Apply."));
    } else if (m_draftPrivacy == m_savedPrivacy) {
        // Without unsaved choices the draft simply follows the state. When neither case applies,
        // as during a pending request whose draft is still in place, both copies stay as they are.
        m_savedPrivacy = state.privacy;
        m_draftPrivacy = state.privacy;
    }

    setPrivacyEditable(signedIn && !m_privacyPending);
    // Only the privacy boxes need refreshing here, as the merge leaves the other preferences
    // alone.
    showOn(m_requireAuthorization, m_draftPrivacy.requireContactAuthorization);
    showOn(m_contactsOnly, m_draftPrivacy.acceptMessagesOnlyFromContacts);
    showOn(m_hidePresence, m_draftPrivacy.hidePresenceOutsideContacts);
    updateApplyButton();

    m_accountSummary->setText(accountSummaryText(state));
    m_sessionSummary->setText(sessionSummaryText(state));
    m_blockedSummary->setText(blockedSummaryText(state));
}

void PreferencesWindowController::setPrivacyEditable(bool editable)
{
    m_contactsOnly->setEnabled(editable);
    m_hidePresence->setEnabled(editable);
    m_requireAuthorization->setEnabled(false);
}

void PreferencesWindowController::updateControlsFromDraft()
{
    // The indexes follow the order in which makeGeneralPage() adds the skins. Setting values from
    // code emits neither activated nor clicked, so draftChanged() does not run while the controls
    // are half filled.
    m_skinSelector->setCurrentIndex(m_draftPreferences.visualSkin == MacVisualSkin::oldStyleLegacy ? 1 : 0);
    showOn(m_showMessageNotifications, m_draftPreferences.showMessageNotifications);
    for (auto entry = m_optionButtons.cbegin(); entry != m_optionButtons.cend(); ++entry)
        showOn(entry.value(), m_draftPreferences.isEnabled(entry.key()));
    showOn(m_requireAuthorization, m_draftPrivacy.requireContactAuthorization);
    showOn(m_contactsOnly, m_draftPrivacy.acceptMessagesOnlyFromContacts);
    showOn(m_hidePresence, m_draftPrivacy.hidePresenceOutsideContacts);
    updateApplyButton();
}

void PreferencesWindowController::updateApplyButton()
{
    const bool privacyEdited = m_draftPrivacy != m_savedPrivacy;
    m_applyButton->setEnabled(m_ownerUIN && !m_privacyPending &&
                              (m_draftPreferences != m_savedPreferences || privacyEdited));
    updateRestoreButton();
}

void PreferencesWindowController::updateRestoreButton()
{
    m_restoreButton->setEnabled(m_ownerUIN && !m_privacyPending && hasRestorableDefaults(m_selectedPage));
}

void PreferencesWindowController::draftChanged()
{
    readDraftFromControls();
}

void PreferencesWindowController::readDraftFromControls()
{
    // An unrecognised value leaves the draft's skin as it was.
    if (const auto skin = macVisualSkinFromRawValue(m_skinSelector->currentData().toString()))
        m_draftPreferences.visualSkin = *skin;
    m_draftPreferences.showMessageNotifications = isOn(m_showMessageNotifications);
    for (auto entry = m_optionButtons.cbegin(); entry != m_optionButtons.cend(); ++entry) {
        const bool on = isOn(entry.value());
        // Only values that differ from the default are kept, so an undone change leaves no trace.
        if (on == builtInDefault(entry.key()))
            m_draftPreferences.options.remove(rawValue(entry.key()));
        else
            m_draftPreferences.options.insert(rawValue(entry.key()), on);
    }
    m_draftPrivacy.requireContactAuthorization = true;
    m_draftPrivacy.acceptMessagesOnlyFromContacts = isOn(m_contactsOnly);
    m_draftPrivacy.hidePresenceOutsideContacts = isOn(m_hidePresence);
    updateApplyButton();
}

void PreferencesWindowController::applyChanges()
{
    try {
        applyDraft();
    } catch (const MacPreferencesStoreError&) {
        AlertRequest alert;
        alert.messageText = QStringLiteral("Preferences Were Not Saved");
        alert.informativeText = QStringLiteral("Your changes remain in this window. Try Apply again.");
        alert.buttonTitles = {QStringLiteral("OK")};
        alert.style = AlertStyle::warning;
        runAlert(alert, this);
    }
}

// When nobody is signed in or the store refuses, this throws before the saved copy changes, so the
// draft keeps its edits for another try.
void PreferencesWindowController::applyDraft()
{
    readDraftFromControls();
    if (!m_ownerUIN)
        throw MacPreferencesStoreError::invalidOwner();
    // Copied so that the callback and a late answer stay tied to the account that was saved, even
    // if m_ownerUIN changes meanwhile.
    const quint64 owner = *m_ownerUIN;
    m_preferencesStore.save(m_draftPreferences, owner);

    m_savedPreferences = m_draftPreferences;
    updateControlsFromDraft();
    if (onPreferencesApplied)
        onPreferencesApplied(owner, m_savedPreferences);

    if (m_draftPrivacy == m_savedPrivacy || !onSavePrivacy)
        return;
    // Must be set before onSavePrivacy is called: an immediate answer clears the flag, and setting
    // it afterwards would leave the window waiting for an answer that has already come.
    m_privacyPending = true;
    m_saveStatus->setText(QStringLiteral("Waiting for server confirmation…"));
    setPrivacyEditable(false);
    updateApplyButton();
    // The store may answer before this call returns (a refusal, or the mock service).
    onSavePrivacy(m_draftPrivacy, [window = QPointer(this), owner](StoreResult<ServerPrivacy> result) {
        if (window)
            window->privacySaveCompleted(owner, result);
    });
}

void PreferencesWindowController::privacySaveCompleted(quint64 owner, const StoreResult<ServerPrivacy>& result)
{
    // A late answer for another account, or after signing out, must not touch this draft.
    if (!m_ownerUIN || *m_ownerUIN != owner)
        return;
    // On failure the saved copy is left alone, so a draft that still differs can be applied again.
    // Local preferences edited during the wait are kept either way.
    m_privacyPending = false;
    if (result.succeeded()) {
        m_savedPrivacy = result.value();
        m_draftPrivacy = result.value();
        m_saveStatus->setText(QStringLiteral("Privacy settings confirmed by the server."));
    } else {
        m_saveStatus->setText(QStringLiteral("Privacy settings were not confirmed. Reload this page before retrying "
                                             "if another device changed them."));
    }
    setPrivacyEditable(true);
    updateControlsFromDraft();
}

void PreferencesWindowController::discardDrafts()
{
    m_draftPreferences = m_savedPreferences;
    m_draftPrivacy = m_savedPrivacy;
    updateControlsFromDraft();
}

void PreferencesWindowController::cancelChanges()
{
    discardDrafts();
    close();
}

void PreferencesWindowController::windowWillClose()
{
    // A pending privacy request is not cancelled; its answer still reaches the window.
    discardDrafts();
}

void PreferencesWindowController::restoreDefaults()
{
    // Only the draft changes; nothing is stored before Apply. Removing an option's entry puts it
    // back to its built-in default, the same form readDraftFromControls() produces.
    for (const MacPreferenceOption option : allMacPreferenceOptions) {
        if (pageOf(option) == m_selectedPage)
            m_draftPreferences.options.remove(rawValue(option));
    }
    switch (m_selectedPage) {
    case PreferencesPage::events:
        m_draftPreferences.showMessageNotifications = MacPreferences::defaults().showMessageNotifications;
        break;
    case PreferencesPage::general:
        m_draftPreferences.visualSkin = MacPreferences::defaults().visualSkin;
        break;
    case PreferencesPage::securityPrivacy:
        // The saved revision is carried over, so if all three choices were already on, the draft
        // equals the saved copy and Apply is not enabled by them.
        m_draftPrivacy = ServerPrivacy{true, true, true, m_savedPrivacy.revision};
        break;
    default:
        break;
    }
    updateControlsFromDraft();
}

} // namespace zav
