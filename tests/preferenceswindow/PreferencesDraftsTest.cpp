/*
 * Drives the preferences window through its controls and checks how unsaved edits live, merge and
 * end. Local preferences are saved to the store at once on Apply, while privacy choices go out as
 * a request and stay pending until its completion is called. The fixture records both kinds of
 * result, so a test can hold back a server answer and feed the window new application states in
 * the meantime. The saved and draft values are compared after each step, and Apply is expected to
 * be enabled just when they differ and nothing is pending.
 */
#include "app/preferences/MacPreferencesStoreError.h"
#include "tests/preferenceswindow/PreferencesWindowTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>

#include <optional>
#include <stdexcept>

namespace zav::test {
namespace {

const QString waiting = QStringLiteral("Waiting for server confirmation…");
const QString confirmed = QStringLiteral("Privacy settings confirmed by the server.");
const QString notConfirmed =
    QStringLiteral("Privacy settings were not confirmed. Reload this page before retrying if another device changed them.");
const QString changedElsewhere = QStringLiteral(
    "Privacy settings changed on another session. Your unsaved choices are kept; review them before Apply.");

// The first field is true in every value, so the tests vary just the two choices and the revision.
ServerPrivacy privacy(bool contactsOnly, bool hidePresence, quint64 revision)
{
    return {true, contactsOnly, hidePresence, revision};
}

ApplicationState stateWithPrivacy(const ServerPrivacy& serverPrivacy, quint64 uin = ownerUIN)
{
    ApplicationState state = signedInState(uin);
    state.privacy = serverPrivacy;
    return state;
}

class DraftsTest : public PreferencesWindowFixture {
public:
    // Every privacy request the window sends, with the completion it handed over.
    struct SentPrivacy {
        ServerPrivacy draft;
        // Kept so that a test can answer late, after looking at the waiting window or after
        // switching accounts.
        PreferencesWindowController::PrivacyCompletion completion;
    };
    QList<SentPrivacy> sent;
    QList<QPair<quint64, MacPreferences>> applied;

    // Every test starts signed in as ownerUIN with both privacy choices on at revision 5, the base
    // that the expected values below are worked out from. The callbacks are set first, so they are
    // in place for anything the window does with that state.
    void SetUp() override
    {
        window.onSavePrivacy = [this](ServerPrivacy draft, PreferencesWindowController::PrivacyCompletion done) {
            sent.append({draft, std::move(done)});
        };
        window.onPreferencesApplied = [this](quint64 uin, MacPreferences saved) { applied.append({uin, saved}); };
        window.update(stateWithPrivacy(privacy(true, true, 5)));
    }

    QString saveStatus() { return control<QLabel>(window, QStringLiteral("saveStatus")).text(); }
    void apply() { button("applyButton").click(); }
};

TEST_F(DraftsTest, anAccountWithoutSavedPreferencesShowsTheFallback)
{
    EXPECT_EQ(control<QComboBox>(window, QStringLiteral("skinSelector")).currentText(), QStringLiteral("ZAV"));
    EXPECT_TRUE(box("showMessageNotifications").isChecked());
    for (const MacPreferenceOption which : allMacPreferenceOptions)
        EXPECT_EQ(option(which).isChecked(), builtInDefault(which)) << rawValue(which).toStdString();
    // Nothing differs from the loaded values, so there is nothing to apply; Restore does not
    // depend on an edit.
    EXPECT_FALSE(applyEnabled());
    EXPECT_TRUE(restoreEnabled());
}

TEST_F(DraftsTest, tickingAndUntickingLeavesApplyDisabled)
{
    // The second click must remove the entry, not store the default. For eventSounds the options
    // go from {} to {eventSounds: false} and back to {}. A leftover {eventSounds: true} would
    // differ from the saved value, keep Apply enabled and fail the store's read-back.
    for (const MacPreferenceOption which : allMacPreferenceOptions) {
        SCOPED_TRACE(rawValue(which).toStdString());
        option(which).click();
        EXPECT_TRUE(applyEnabled());
        EXPECT_EQ(window.draftPreferences().options.value(rawValue(which)), !builtInDefault(which));
        option(which).click();
        EXPECT_FALSE(applyEnabled());
        EXPECT_TRUE(window.draftPreferences().options.isEmpty());
    }
    box("contactsOnly").click();
    EXPECT_TRUE(applyEnabled());
    box("contactsOnly").click();
    EXPECT_FALSE(applyEnabled());
}

TEST_F(DraftsTest, applyingLocalChangesSavesAndSendsNoPrivacyRequest)
{
    option(MacPreferenceOption::alwaysOnTop).click();
    option(MacPreferenceOption::sortByStatus).click();
    auto& skins = control<QComboBox>(window, QStringLiteral("skinSelector"));
    skins.setCurrentIndex(0);
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the window is
    // told of the edit directly.
    window.draftChanged();
    apply();

    const MacPreferences expected{true, MacVisualSkin::murvale,
                                  {{QStringLiteral("alwaysOnTop"), true}, {QStringLiteral("sortByStatus"), false}}};
    EXPECT_EQ(store.load(ownerUIN), expected);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.first().first, ownerUIN);
    EXPECT_EQ(applied.first().second, expected);
    // The privacy choices were not touched, so Apply has no reason to contact the server.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(applyEnabled());
    EXPECT_TRUE(alerts.recorded().isEmpty());
}

TEST_F(DraftsTest, aFailedSaveShowsTheAlertAndKeepsTheDraft)
{
    // An owner outside the valid range cannot be saved for.
    window.update(stateWithPrivacy(privacy(true, true, 5), 99999));
    option(MacPreferenceOption::confirmExit).click();
    // A local and a privacy edit together show the order of work: the local save comes first, and
    // its failure holds back the privacy request.
    box("contactsOnly").click();
    // The answer has to be ready before Apply, because the alert is raised during the click.
    alerts.answer(alertFirstButtonReturn);
    apply();

    ASSERT_EQ(alerts.recorded().size(), 1);
    const AlertRequest& alert = alerts.recorded().first().request;
    EXPECT_EQ(alert.messageText, QStringLiteral("Preferences Were Not Saved"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("Your changes remain in this window. Try Apply again."));
    EXPECT_EQ(alert.buttonTitles, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_TRUE(option(MacPreferenceOption::confirmExit).isChecked());
    EXPECT_TRUE(applyEnabled());
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(sent.isEmpty()) << "no privacy request after a failed local save";
}

TEST_F(DraftsTest, preferencesThatCannotBeWrittenAreNotReportedAsSaved)
{
    // A folder where the settings file should be: nothing can be written there.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("defaults.conf")));
    option(MacPreferenceOption::confirmExit).click();
    // Taken before Apply, to prove that the failed save leaves the draft unchanged.
    const MacPreferences draft = window.draftPreferences();
    alerts.answer(alertFirstButtonReturn);
    apply();

    ASSERT_EQ(alerts.recorded().size(), 1);
    EXPECT_EQ(alerts.recorded().first().request.messageText, QStringLiteral("Preferences Were Not Saved"));
    EXPECT_EQ(window.draftPreferences(), draft);
    EXPECT_TRUE(applyEnabled());
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(store.load(ownerUIN), MacPreferences::fallback()) << "nothing unsaved is read back";

    // Apply again once the file can be written: the kept draft is saved and survives a restart.
    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("defaults.conf")));
    // No further answer is prepared: this attempt succeeds, so the count of alerts stays at 1.
    apply();
    EXPECT_EQ(alerts.recorded().size(), 1);
    EXPECT_FALSE(applyEnabled());
    ASSERT_EQ(applied.size(), 1);
    // A second UserDefaults on the same file plays the restarted program, which knows only what
    // was written to disk.
    UserDefaults restarted(folder.filePath(QStringLiteral("defaults.conf")));
    EXPECT_EQ(MacPreferencesStore(restarted, MacPreferencesStore::applicationNamespace).load(ownerUIN), draft);
}

TEST_F(DraftsTest, privacyWaitsForTheServerAndShowsItsAnswer)
{
    struct Case {
        const char* name;
        std::optional<ServerPrivacy> answer; // none: the server refuses
        QString status;
        bool applyAfter;
    };
    const Case cases[] = {
        {"confirmed", privacy(false, true, 6), confirmed, false},
        {"refused", std::nullopt, notConfirmed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list keeps growing over the test, and the checks below look at its first entry.
        sent.clear();
        window.update(stateWithPrivacy(privacy(true, true, 5)));
        box("contactsOnly").click();
        apply();

        ASSERT_EQ(sent.size(), 1);
        // The request carries revision 5, the one the user's edit was based on, with just
        // contactsOnly changed.
        EXPECT_EQ(sent.first().draft, privacy(false, true, 5));
        EXPECT_TRUE(window.privacyPending());
        EXPECT_EQ(saveStatus(), waiting);
        for (const char* name : {"contactsOnly", "hidePresence", "privacy.requireAuthorization"})
            EXPECT_FALSE(box(name).isEnabled()) << name;
        EXPECT_FALSE(applyEnabled());
        EXPECT_FALSE(restoreEnabled());

        // A rendering with a newer revision while waiting changes nothing and says nothing.
        window.update(stateWithPrivacy(privacy(true, false, 9)));
        EXPECT_EQ(window.draftPrivacy(), privacy(false, true, 5));
        EXPECT_EQ(window.savedPrivacy(), privacy(true, true, 5));
        EXPECT_EQ(saveStatus(), waiting);

        if (c.answer)
            sent.first().completion(StoreResult<ServerPrivacy>::success(*c.answer));
        else
            sent.first().completion(StoreResult<ServerPrivacy>::failure(std::runtime_error("not confirmed")));

        // Either answer ends the waiting. After a confirmation the answer becomes the saved value
        // and equals the draft, so Apply goes off. After a refusal the saved value is still (true,
        // true, 5) against a draft of (false, true, 5), so Apply stays on for another try.
        EXPECT_FALSE(window.privacyPending());
        EXPECT_EQ(saveStatus(), c.status);
        EXPECT_TRUE(box("contactsOnly").isEnabled());
        // This box stays disabled even when the other privacy boxes can be edited again.
        EXPECT_FALSE(box("privacy.requireAuthorization").isEnabled());
        EXPECT_EQ(applyEnabled(), c.applyAfter);
        if (c.answer) {
            EXPECT_EQ(window.savedPrivacy(), *c.answer);
        }
        EXPECT_FALSE(box("contactsOnly").isChecked()) << "the user's choice stays shown";
        // Back to a clean window on a fresh owner for the next case.
        window.update(ApplicationState());
    }
}

TEST_F(DraftsTest, anAnswerGivenAtOnceIsTakenToo)
{
    // The completion runs before onSavePrivacy returns, so the window must already be pending when
    // it makes the call. Marking itself pending afterwards would overwrite the answer and leave it
    // waiting for good.
    window.onSavePrivacy = [](ServerPrivacy draft, PreferencesWindowController::PrivacyCompletion done) {
        draft.revision += 1;
        done(StoreResult<ServerPrivacy>::success(draft));
    };
    box("hidePresence").click();
    apply();
    EXPECT_FALSE(window.privacyPending());
    EXPECT_EQ(saveStatus(), confirmed);
    // The draft sent had revision 5, and the handler raised it to 6.
    EXPECT_EQ(window.savedPrivacy(), privacy(true, false, 6));
    EXPECT_FALSE(applyEnabled());
}

TEST_F(DraftsTest, aNewerServerRevisionMergesIntoUntouchedChoices)
{
    struct Case {
        const char* name;
        bool touchContactsOnly;
        ServerPrivacy draftAfter;
    };
    // Both rows end alike for different reasons: an untouched choice follows the server, and a
    // touched one already has the value the server moved to.
    const Case cases[] = {
        {"untouched", false, privacy(false, false, 7)},
        {"contactsOnly changed by the user", true, privacy(false, false, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signing out clears the draft and the revision 7 left by the previous row, so revision 5
        // starts afresh.
        window.update(ApplicationState());
        window.update(stateWithPrivacy(privacy(true, true, 5)));
        // Emptied so that a message from the previous row cannot satisfy the check below.
        control<QLabel>(window, QStringLiteral("saveStatus")).clear();
        if (c.touchContactsOnly)
            box("contactsOnly").click(); // true -> false; the server also turns it off
        window.update(stateWithPrivacy(privacy(false, false, 7)));
        EXPECT_EQ(window.savedPrivacy(), privacy(false, false, 7));
        EXPECT_EQ(window.draftPrivacy(), c.draftAfter);
        EXPECT_EQ(saveStatus(), changedElsewhere);
        EXPECT_FALSE(box("hidePresence").isChecked());
    }
}

TEST_F(DraftsTest, theUsersChoiceSurvivesAConflictingServerChange)
{
    box("contactsOnly").click(); // the user turns it off
    // A three-way merge, field by field. From a base of (true, true, 5), the user's (false, true)
    // and the server's (true, false, 7) give a draft of (false, false, 7). The draft takes over
    // the new revision, so the next Apply is based on what the server now has.
    window.update(stateWithPrivacy(privacy(true, false, 7)));
    // hidePresence was untouched and follows the server; contactsOnly keeps the user's off.
    EXPECT_EQ(window.draftPrivacy(), privacy(false, false, 7));
    EXPECT_EQ(window.savedPrivacy(), privacy(true, false, 7));
    EXPECT_TRUE(applyEnabled());
}

TEST_F(DraftsTest, aLateAnswerForAnotherAccountIsIgnored)
{
    box("contactsOnly").click();
    apply();
    ASSERT_EQ(sent.size(), 1);

    // The request is still open when the account changes, and its completion outlives the switch.
    window.update(ApplicationState());
    window.update(stateWithPrivacy(privacy(true, true, 3), 100001));
    // The answer has revision 6, newer than the 3 shown for the new account, so comparing
    // revisions would let it in. It has to be refused because it was asked for by another owner.
    sent.first().completion(StoreResult<ServerPrivacy>::success(privacy(false, true, 6)));

    EXPECT_EQ(window.ownerUIN(), 100001u);
    EXPECT_EQ(window.savedPrivacy(), privacy(true, true, 3));
    EXPECT_EQ(window.draftPrivacy(), privacy(true, true, 3));
    EXPECT_NE(saveStatus(), confirmed);
}

TEST_F(DraftsTest, anotherAccountResetsTheWindowToItsPreferences)
{
    const MacPreferences other{false, MacVisualSkin::murvale, {{QStringLiteral("confirmExit"), true}}};
    // Saved before the switch, since the window loads an account's preferences when that account
    // appears.
    store.save(other, 100001);
    // An edit left unapplied on the first account, which must not leak into the second.
    option(MacPreferenceOption::alwaysOnTop).click();

    window.update(signedInState(100001));
    EXPECT_EQ(window.draftPreferences(), other);
    EXPECT_TRUE(option(MacPreferenceOption::confirmExit).isChecked());
    EXPECT_FALSE(option(MacPreferenceOption::alwaysOnTop).isChecked());
    EXPECT_FALSE(box("showMessageNotifications").isChecked());
    EXPECT_EQ(control<QComboBox>(window, QStringLiteral("skinSelector")).currentText(),
              QStringLiteral("Murvale (Default)"));
    EXPECT_FALSE(applyEnabled());
}

TEST_F(DraftsTest, anOpenDraftSurvivesRenderingsOfTheSameAccount)
{
    option(MacPreferenceOption::startHidden).click();
    // The same owner and the same revision again: such a repeat must not reload the saved values
    // over the draft.
    window.update(stateWithPrivacy(privacy(true, true, 5)));
    EXPECT_TRUE(option(MacPreferenceOption::startHidden).isChecked());
    EXPECT_TRUE(applyEnabled());
}

TEST_F(DraftsTest, signingOutDisablesEditing)
{
    // An application state without an account. What would change or request something for an
    // account is disabled, while login items, diagnostics and Cancel work without one.
    window.update(ApplicationState());
    for (const MacPreferenceOption which : allMacPreferenceOptions)
        EXPECT_FALSE(option(which).isEnabled()) << rawValue(which).toStdString();
    for (const char* name : {"showMessageNotifications", "contactsOnly", "hidePresence"})
        EXPECT_FALSE(box(name).isEnabled()) << name;
    for (const char* name : {"manageBlockedButton", "deleteAccountButton", "requestNotificationButton",
                             "applyButton", "restoreButton"})
        EXPECT_FALSE(button(name).isEnabled()) << name;
    for (const char* name : {"loginItemsButton", "connectionDiagnosticsButton", "cancelButton"})
        EXPECT_TRUE(button(name).isEnabled()) << name;
    EXPECT_FALSE(control<QComboBox>(window, QStringLiteral("skinSelector")).isEnabled());
    // With no owner there is no record to show, so the draft returns to the fallback.
    EXPECT_EQ(window.draftPreferences(), MacPreferences::fallback());
}

TEST_F(DraftsTest, restoreDefaultsResetsOnlyTheShownPage)
{
    struct Case {
        PreferencesPage page;
        // The steps take the fixture as an argument, so the table can hold plain lambdas without
        // captures.
        std::function<void(DraftsTest&)> edit;
        std::function<void(DraftsTest&)> check;
    };
    const Case cases[] = {
        {PreferencesPage::general,
         [](DraftsTest& t) {
             t.option(MacPreferenceOption::confirmExit).click();
             // This option sits on another page than confirmExit, so it must survive the restore.
             t.option(MacPreferenceOption::alwaysOnTop).click();
         },
         [](DraftsTest& t) {
             // Restoring uses the defaults, whose skin is Murvale, and not the fallback the
             // account was loaded with. That is why Apply stays enabled here even without the
             // other page's edit.
             EXPECT_EQ(control<QComboBox>(t.window, QStringLiteral("skinSelector")).currentText(),
                       QStringLiteral("Murvale (Default)"));
             EXPECT_FALSE(t.option(MacPreferenceOption::confirmExit).isChecked());
             EXPECT_TRUE(t.option(MacPreferenceOption::alwaysOnTop).isChecked()) << "another page's option";
             EXPECT_TRUE(t.applyEnabled()) << "the saved skin is the legacy one";
         }},
        {PreferencesPage::events,
         [](DraftsTest& t) {
             t.box("showMessageNotifications").click();
             t.option(MacPreferenceOption::eventSounds).click();
         },
         [](DraftsTest& t) {
             EXPECT_TRUE(t.box("showMessageNotifications").isChecked());
             EXPECT_TRUE(t.option(MacPreferenceOption::eventSounds).isChecked());
             // On this page the defaults equal the values that were loaded, so restoring brings
             // the draft back to the saved state and nothing is left to apply.
             EXPECT_FALSE(t.applyEnabled());
         }},
        {PreferencesPage::securityPrivacy,
         [](DraftsTest& t) {
             // The edit comes from the server this time: both choices are off in the saved value,
             // at revision 8.
             t.window.update(stateWithPrivacy(privacy(false, false, 8)));
         },
         [](DraftsTest& t) {
             // Restoring turns both choices on but keeps revision 8, because it edits the draft
             // and does not change what the server last reported.
             EXPECT_EQ(t.window.draftPrivacy(), privacy(true, true, 8));
             EXPECT_TRUE(t.applyEnabled());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.page).toStdString());
        // Drops the edits of the previous row before the same account is loaded again at revision
        // 5.
        window.update(ApplicationState());
        window.update(stateWithPrivacy(privacy(true, true, 5)));
        c.edit(*this);
        // The page must be chosen before the click, since Restore acts on the page that is shown.
        window.select(c.page, true);
        button("restoreButton").click();
        c.check(*this);
    }
}

TEST_F(DraftsTest, cancelAndClosingDiscardTheDrafts)
{
    for (const bool viaCancel : {true, false}) {
        SCOPED_TRACE(viaCancel);
        window.showWindow();
        // One local and one privacy edit, because both drafts have to be thrown away.
        option(MacPreferenceOption::popupOnMessage).click();
        box("hidePresence").click();
        if (viaCancel)
            button("cancelButton").click();
        else
            window.close();
        EXPECT_FALSE(window.isVisible());
        // Shown again before the controls are read, as a user would find them: popupOnMessage is
        // off by default and hidePresence is on in the saved privacy.
        window.showWindow();
        EXPECT_FALSE(option(MacPreferenceOption::popupOnMessage).isChecked());
        EXPECT_TRUE(box("hidePresence").isChecked());
        EXPECT_FALSE(applyEnabled());
        // Hides the window so that the second way of leaving it starts from the same state as the
        // first.
        window.hide();
    }
}

} // namespace
} // namespace zav::test
