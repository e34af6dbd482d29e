/*
 * Pins down how the preferences window is laid out and moves between pages: its size, category
 * rows, control frames, texts, focus and buttons. The tests find controls by object name, so a
 * renamed control fails them with an exception. Page order is shared by the category list, the
 * stacked widget and allPreferencesPages, which lets a test go from a row or index to a page. The
 * skin test builds its own windows instead of using the fixture's, because its outcome depends on
 * a constructor argument.
 */
#include "app/theme/ClassicSettingsPageView.h"
#include "tests/preferenceswindow/PreferencesWindowTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QStandardItemModel>

#include <functional>

namespace zav::test {
namespace {

// Turns a frame measured from the parent's bottom edge into Qt's form, measured from the top; x
// and size stay. For pageTitle, y 401 and height 18 in a parent of 432 give 432 - 401 - 18 = 13.
QRect topLeft(const QRect& bottomLeft, int height)
{
    return {bottomLeft.x(), height - bottomLeft.y() - bottomLeft.height(), bottomLeft.width(), bottomLeft.height()};
}

using LayoutTest = PreferencesWindowFixture;

TEST_F(LayoutTest, newWindowShowsGeneralWithItsRowSelected)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Murvale Preferences"));
    // The height of 432 is also the parentHeight of the window's own controls in the frame table
    // below, so the two must change together.
    EXPECT_EQ(window.size(), QSize(646, 432));
    auto& list = control<QListWidget>(window, QStringLiteral("categoryList"));
    ASSERT_EQ(list.count(), 8);
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(control<QLabel>(window, QStringLiteral("pageTitle")).text(), QStringLiteral("General"));
    EXPECT_EQ(window.selectedPage(), PreferencesPage::general);
    QStringList rows;
    for (int row = 0; row < list.count(); ++row)
        rows << list.item(row)->text();
    EXPECT_EQ(rows, (QStringList{"General", "Contact List", "Status Mode", "Connections", "Events", "Shortcuts",
                                 "Security & Privacy", "Account"}));
}

TEST_F(LayoutTest, controlsSitAtTheirFrames)
{
    // geometry() is relative to the direct parent, so parentHeight must be that parent's height:
    // 432 for the window's content, 345 for a page, which is the height of tabs.
    // preference.confirmExit, for instance, should have its top at 345 - 298 - 20 = 27.
    struct Case {
        const char* name;
        QRect frame; // origin bottom left of the window's content or of the page
        int parentHeight;
    };
    const Case cases[] = {
        {"pageTitle", {182, 401, 448, 18}, 432},
        {"tabs", {182, 52, 448, 345}, 432},
        {"categoryWell", {14, 52, 150, 345}, 432},
        {"restoreButton", {182, 13, 118, 25}, 432},
        {"cancelButton", {446, 13, 88, 25}, 432},
        {"applyButton", {542, 13, 88, 25}, 432},
        {"preference.confirmExit", {16, 298, 405, 20}, 345},
        {"skinSelector", {76, 177, 256, 25}, 345},
        {"preference.sortByStatus", {16, 220, 405, 20}, 345},
        {"preference.suppressIdleAlerts", {16, 270, 405, 20}, 345},
        {"loginItemsButton", {16, 255, 164, 24}, 345},
        {"connectionDiagnosticsButton", {16, 130, 180, 24}, 345},
        {"preference.authorizationSound", {16, 204, 405, 20}, 345},
        {"showMessageNotifications", {16, 112, 360, 20}, 345},
        {"requestNotificationButton", {16, 16, 170, 24}, 345},
        {"privacy.requireAuthorization", {16, 298, 405, 20}, 345},
        {"hidePresence", {16, 246, 405, 20}, 345},
        {"manageBlockedButton", {16, 172, 130, 24}, 345},
        {"blockedSummary", {16, 76, 390, 28}, 345},
        {"saveStatus", {16, 12, 405, 58}, 345},
        {"accountSummary", {16, 234, 405, 76}, 345},
        {"sessionSummary", {16, 126, 405, 68}, 345},
        {"deleteAccountButton", {16, 24, 150, 25}, 345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control(window, QLatin1String(c.name)).geometry(), topLeft(c.frame, c.parentHeight));
    }
}

TEST_F(LayoutTest, everyOptionHasItsTitleOnItsPage)
{
    struct Case {
        MacPreferenceOption option;
        const char* title;
        const char* page;
    };
    const Case cases[] = {
        {MacPreferenceOption::confirmExit, "Confirm before exiting Murvale", "general"},
        {MacPreferenceOption::alwaysOnTop, "Keep contact list always on top", "contactList"},
        {MacPreferenceOption::popupOnMessage, "Pop up contact list when a message arrives", "contactList"},
        {MacPreferenceOption::userTooltips, "Show user tooltips", "contactList"},
        {MacPreferenceOption::sortByStatus, "Sort available contacts first, then by name", "contactList"},
        {MacPreferenceOption::startHidden, "Start with the contact list hidden", "connections"},
        {MacPreferenceOption::eventSounds, "Enable event sounds", "events"},
        {MacPreferenceOption::messageSound, "Incoming message", "events"},
        {MacPreferenceOption::contactOnlineSound, "Contact comes online", "events"},
        {MacPreferenceOption::authorizationSound, "Authorization request", "events"},
        {MacPreferenceOption::highlightUnread, "Highlight the sender in the contact list", "events"},
        {MacPreferenceOption::suppressIdleAlerts, "Disable online alerts while Away, N/A, Occupied or DND",
         "statusMode"},
        {MacPreferenceOption::showUnreadInMenuBar, "Show unread count on the tray icon in every status", "statusMode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ClassicOptionButton& box = option(c.option);
        EXPECT_EQ(box.text(), QString::fromUtf8(c.title));
        // The page is read from the box's direct parent, so moving a box into a nested container
        // would fail this even if it stayed on the right page.
        EXPECT_EQ(box.parentWidget()->objectName(), QLatin1String(c.page));
    }
}

TEST_F(LayoutTest, notesSpeakOfThisDesktopAndTheKeysThisProgramUses)
{
    const struct {
        const char* name;
        const char* text;
    } notes[] = {
        {"regionalSettingsNote",
         "Menus open with the left mouse button. Dates and numbers use the system's regional settings."},
        {"unavailableFeaturesNote", "Screen-edge docking, auto-hide and blinking online alerts are not implemented yet."},

        {"sendShortcutNote", "Ctrl+Return    Send the current message"},
    };
    for (const auto& note : notes) {
        SCOPED_TRACE(note.name);
        EXPECT_EQ(control<QLabel>(window, QLatin1String(note.name)).text(), QString::fromUtf8(note.text));
    }
    // The autostart folder as the user knows it, home written "~".
    EXPECT_EQ(control<QLabel>(window, QStringLiteral("launchAtLoginNote")).text(),
              QStringLiteral("Start at Login… adds Murvale to the programs your desktop starts when you log in (an "
                             "entry in ~/.config/autostart), or removes it. Automatic reconnection and system proxy "
                             "settings are always enabled."));
    EXPECT_EQ(button("loginItemsButton").text(), QStringLiteral("Start at Login…"));
    EXPECT_EQ(button("requestNotificationButton").text(), QStringLiteral("Notification Permission…"));
    EXPECT_EQ(button("requestNotificationButton").accessibleName(), QStringLiteral("Notification permission"));
}

// Without a tray the unread count has nowhere to show, and the Status Mode page says so. A
// tray may come or go: the window asks again whenever it is updated or shown.
TEST_F(LayoutTest, statusModeSaysSoWhenThereIsNoTrayForTheCount)
{
    bool tray = false;
    // The closure reads tray by reference, so each step changes the window's answer without
    // setting a new closure. It refers to a local while window belongs to the fixture, so it must
    // not be called after the test body ends.
    window.hasSystemTray = [&] { return tray; };
    const QLabel& note = control<QLabel>(window, QStringLiteral("noTrayNote"));
    const struct {
        const char* name;
        bool tray;
        std::function<void()> refresh;
    } steps[] = {
        {"updated without a tray", false, [&] { window.update(signedInState()); }},
        {"a tray came", true, [&] { window.update(signedInState()); }},
        {"shown after the tray went", false, [&] { window.showWindow(); }},
    };
    // The steps build on each other: the last one goes from a tray to none with showWindow()
    // alone, so it fails if only update() asks.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        tray = step.tray;
        step.refresh();
        // isHidden() reports the note's own hidden flag. isVisible() would be false in the first
        // two steps whatever the note does, since nothing has shown the window yet.
        EXPECT_EQ(note.isHidden(), step.tray);
    }
    EXPECT_EQ(note.text(), QStringLiteral("This desktop has no system tray, so the unread count is not shown. It "
                                          "appears on the tray icon once the desktop has a tray."));
    window.hide();
}

TEST_F(LayoutTest, pageTitlesDifferOnlyForStatusMode)
{
    auto& tabs = control<QStackedWidget>(window, QStringLiteral("tabs"));
    ASSERT_EQ(tabs.count(), 8);
    for (int index = 0; index < tabs.count(); ++index) {
        const PreferencesPage page = allPreferencesPages[static_cast<std::size_t>(index)];
        auto* view = qobject_cast<ClassicSettingsPageView*>(tabs.widget(index));
        ASSERT_NE(view, nullptr);
        // Ties the stack to allPreferencesPages by position: the widget at each index must carry
        // that page's raw value as its name, which other tests use to tell pages apart.
        EXPECT_EQ(view->objectName(), rawValue(page));
        EXPECT_EQ(view->title(), page == PreferencesPage::statusMode ? QStringLiteral("Availability - Status Mode")
                                                                      : title(page));
    }
    window.select(PreferencesPage::statusMode, true);
    // The heading in the window keeps the short title although the view's own title is the longer
    // one.
    EXPECT_EQ(control<QLabel>(window, QStringLiteral("pageTitle")).text(), QStringLiteral("Status Mode"));
}

TEST(PreferencesSkinChoiceTest, legacySkinIsOfferedOnlyWithItsIcons)
{
    struct Case {
        bool complete;
        const char* note;
    };
    const Case cases[] = {
        {true, "Choose ZAV or Murvale (Default). Apply saves your choice for this account."},
        {false, "ZAV resources are missing or damaged. Reinstall the complete application to enable this skin."},
    };
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    MacPreferencesStore store{defaults, MacPreferencesStore::applicationNamespace};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complete);
        // Both windows use the same store, so the flag passed here is the input that differs
        // between the cases.
        PreferencesWindowController window(store, c.complete);
        window.update(signedInState());
        auto& skins = control<QComboBox>(window, QStringLiteral("skinSelector"));
        ASSERT_EQ(skins.count(), 2);
        EXPECT_EQ(skins.itemText(0), QStringLiteral("Murvale (Default)"));
        EXPECT_EQ(skins.itemText(1), QStringLiteral("ZAV"));
        // A combo box disables a single entry through its item model, a QStandardItemModel by
        // default. With another kind of model the cast would give null and the next line would
        // crash.
        auto* model = qobject_cast<QStandardItemModel*>(skins.model());
        EXPECT_TRUE(model->item(0)->isEnabled());
        // Both entries stay listed in either case; without its resources ZAV is just disabled.
        EXPECT_EQ(model->item(1)->isEnabled(), c.complete);
        EXPECT_EQ(control<QLabel>(window, QStringLiteral("skinNote")).text(), QString::fromUtf8(c.note));
        // A draft that holds the legacy skin shows it even when it cannot be chosen.
        EXPECT_EQ(skins.currentText(), QStringLiteral("ZAV"));
    }
}

TEST_F(LayoutTest, choosingACategoryShowsItsPageAndFocusesItsFirstControl)
{
    struct Case {
        int row;
        PreferencesPage page;
        const char* focus;
    };
    // Rows 1 and 5 expect focus on the category list. Row 1 comes after row 6 has put it on
    // manageBlockedButton, so it also shows that focus goes back instead of staying on a page no
    // longer shown.
    const Case cases[] = {
        {4, PreferencesPage::events, "showMessageNotifications"},
        {6, PreferencesPage::securityPrivacy, "manageBlockedButton"},
        {1, PreferencesPage::contactList, "categoryList"},
        {5, PreferencesPage::shortcuts, "categoryList"},
        {7, PreferencesPage::account, "deleteAccountButton"},
    };
    window.showWindow();
    auto& list = control<QListWidget>(window, QStringLiteral("categoryList"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        list.setCurrentRow(c.row);
        EXPECT_EQ(window.selectedPage(), c.page);
        EXPECT_EQ(control<QStackedWidget>(window, QStringLiteral("tabs")).currentWidget()->objectName(),
                  rawValue(c.page));
        // Asks the window for its focus child rather than the application for the focused widget,
        // so the check does not need the window to be active on the desktop.
        EXPECT_EQ(window.focusWidget(), &control(window, QLatin1String(c.focus)));
    }
    window.hide();
}

TEST_F(LayoutTest, selectingPagesFollowsTheListAndTheRestoreRule)
{
    window.update(signedInState());
    auto& list = control<QListWidget>(window, QStringLiteral("categoryList"));
    window.select(PreferencesPage::securityPrivacy, true);
    EXPECT_EQ(list.currentRow(), 6);
    // Restore is available on Security & Privacy but not on Shortcuts or Account, as checked
    // below.
    EXPECT_TRUE(restoreEnabled());

    window.select(PreferencesPage::events, false);
    EXPECT_EQ(list.currentRow(), 6) << "without syncList the row stays";

    window.select(PreferencesPage::shortcuts, true);
    EXPECT_FALSE(restoreEnabled());

    window.select(PreferencesPage::account, true);
    EXPECT_EQ(list.currentRow(), 7);
    EXPECT_FALSE(restoreEnabled());
    window.showWindow();
    // The page was chosen while the window was hidden, so its control must either keep the focus
    // from select() or get it from showWindow().
    EXPECT_EQ(window.focusWidget(), &button("deleteAccountButton"));

    // The window reopens on the page it showed last.
    window.close();
    window.showWindow();
    EXPECT_EQ(window.selectedPage(), PreferencesPage::account);
    window.hide();
}

TEST_F(LayoutTest, pageButtonsCallTheirClosuresAndDoNothingWithout)
{
    window.update(signedInState());
    const char* names[] = {"manageBlockedButton", "deleteAccountButton", "connectionDiagnosticsButton",
                           "requestNotificationButton"};
    for (const char* name : names)
        button(name).click(); // no closure set: nothing happens

    QStringList called;
    window.onManageBlocked = [&] { called << "blocked"; };
    window.onDeleteAccount = [&] { called << "delete"; };
    window.onConnectionDiagnostics = [&] { called << "diagnostics"; };
    window.onRequestNotifications = [&] { called << "notifications"; };
    // click() does nothing on a disabled button, so this pass would record fewer names if one of
    // the four were disabled. A button need not be on the current page to be clicked this way.
    for (const char* name : names)
        button(name).click();
    // The order follows names, so a button wired to its neighbour's closure fails too.
    EXPECT_EQ(called, (QStringList{"blocked", "delete", "diagnostics", "notifications"}));
}

} // namespace
} // namespace zav::test

