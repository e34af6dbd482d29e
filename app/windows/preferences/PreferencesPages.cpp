/*
 * Builds the widgets of the eight preferences pages and connects them to the window. Each make
 * method creates a page of fixed size, places its controls by frames measured from the bottom
 * left, and returns the page without a parent for the caller to take over. Controls that belong to
 * the draft all report to draftChanged(), which rereads every one of them, while action buttons
 * call the window's callbacks. Each make method is meant to run once per window, since it moves
 * member widgets into the page and adds connections that a second run would duplicate.
 */
#include "app/theme/ClassicOptionButton.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "app/windows/preferences/LoginItems.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "app/windows/preferences/StartAtLogin.h"
#include "platform/graphics/FrameGeometry.h"

#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>

namespace zav {
namespace {

// Both the height given to every page and the base for turning frames upside down, so the two
// cannot drift apart. Changing it shifts every control relative to the top edge.
constexpr int pageHeight = 345;

// Frames count y upwards from the page's bottom edge, while Qt counts downwards from the top. A
// frame at y 298 with height 20 therefore starts at 345 - 298 - 20 = 27 below the top.
void place(QWidget* widget, const QRectF& frame)
{
    widget->setGeometry(frameFromBottomLeft(frame, pageHeight));
}

ClassicSurfaceButton* placeButton(QWidget* page, ClassicSurfaceButton* button, const QString& text,
                                  const QRectF& frame)
{
    // Reparenting comes before placing, because setParent() moves a widget to the parent's origin
    // and would undo an earlier position. It also makes the page the button's owner.
    button->setParent(page);
    button->setText(text);
    place(button, frame);
    return button;
}

} // namespace

// The title shown on the page is passed separately because it may differ from title(page), as on
// the status page. The object name is the page's raw value, by which the page is identified in its
// container.
ClassicSettingsPageView* PreferencesWindowController::makePage(const QString& pageTitle, PreferencesPage page)
{
    auto* view = new ClassicSettingsPageView(pageTitle);
    view->setObjectName(rawValue(page));
    view->setGeometry(0, 0, 448, pageHeight);
    return view;
}

ClassicOptionButton* PreferencesWindowController::addOption(QWidget* page, MacPreferenceOption option,
                                                            const QString& optionTitle, int y)
{
    // The box starts at the built-in default and gets the account's value when
    // updateControlsFromDraft() runs.
    auto* box = new ClassicOptionButton(optionTitle, ClassicOptionButton::OptionStyle::checkbox, page);
    box->setObjectName(QStringLiteral("preference.") + rawValue(option));
    box->setChecked(builtInDefault(option));
    place(box, {16, static_cast<qreal>(y), 405, 20});
    connect(box, &QAbstractButton::clicked, this, &PreferencesWindowController::draftChanged);
    // Registering the box is what makes the option work: update() enables it, and the draft is
    // read from and shown on the boxes in this map. The option is the key, so it can have only one
    // box in the window.
    m_optionButtons.insert(option, box);
    return box;
}

QLabel* PreferencesWindowController::addNote(QWidget* page, const QString& text, const QRectF& frame,
                                             bool multiLine)
{
    auto* note = new QLabel(text, page);
    // Plain text keeps Qt from interpreting characters in the text as markup, which matters for
    // notes that contain a folder path.
    note->setTextFormat(Qt::PlainText);
    note->setFont(ClassicTheme::font());
    note->setWordWrap(multiLine);
    // Wrapped notes start at the top of their frame, so spare height stays below them; single
    // lines are centred to sit level with a control beside them.
    note->setAlignment(Qt::AlignLeft | (multiLine ? Qt::AlignTop : Qt::AlignVCenter));
    place(note, frame);
    return note;
}

QLabel* PreferencesWindowController::addHeading(QWidget* page, const QString& text, const QRectF& frame)
{
    QLabel* heading = addNote(page, text, frame);
    // Replaces the regular font that addNote() has just set.
    heading->setFont(ClassicTheme::boldFont());
    return heading;
}

QWidget* PreferencesWindowController::makeGeneralPage()
{
    ClassicSettingsPageView* page = makePage(QStringLiteral("General"), PreferencesPage::general);
    addOption(page, MacPreferenceOption::confirmExit, QStringLiteral("Confirm before exiting Murvale"), 298);
    addNote(page,
            QStringLiteral("Menus open with the left mouse button. Dates and numbers use the system's regional "
                           "settings."),
            {16, 240, 405, 44}, true)
        ->setObjectName(QStringLiteral("regionalSettingsNote"));
    addNote(page, QStringLiteral("Skins:"), {16, 178, 54, 20});

    m_skinSelector->setParent(page);
    m_skinSelector->setFont(ClassicTheme::font());
    m_skinSelector->setAccessibleName(QStringLiteral("Skins"));
    // The order matters: updateControlsFromDraft() selects index 0 for Murvale and 1 for the
    // legacy skin, and the item disabled below is found by index 1. The raw value stored with each
    // item is what the draft reads back, so the visible names can change freely.
    m_skinSelector->addItem(QStringLiteral("Murvale (Default)"), rawValue(MacVisualSkin::murvale));
    m_skinSelector->addItem(QStringLiteral("ZAV"), rawValue(MacVisualSkin::oldStyleLegacy));
    // The legacy skin is offered only with its verified icons; a draft holding it still
    // shows it selected.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_skinSelector->model()))
        model->item(1)->setEnabled(m_legacySkinAvailable);
    place(m_skinSelector, {76, 177, 256, 25});
    // activated is emitted for a choice made by the user and not for setCurrentIndex(), so showing
    // a draft does not count as an edit.
    connect(m_skinSelector, &QComboBox::activated, this, &PreferencesWindowController::draftChanged);

    // The note is chosen once, when the page is built, from the same flag that disables the legacy
    // item, so the explanation and the selector agree.
    QLabel* skinNote = addNote(
        page,
        m_legacySkinAvailable
            ? QStringLiteral("Choose ZAV or Murvale (Default). Apply saves your choice for this account.")
            : QStringLiteral("ZAV resources are missing or damaged. Reinstall the complete application to enable "
                             "this skin."),
        {16, 109, 405, 55}, true);
    skinNote->setObjectName(QStringLiteral("skinNote"));
    return page;
}

QWidget* PreferencesWindowController::makeContactListPage()
{
    ClassicSettingsPageView* page = makePage(QStringLiteral("Contact List"), PreferencesPage::contactList);
    // The boxes step down by 26: at 298, 272, 246 and 220, each 20 high, they leave gaps of 6. A
    // further option in this column would go at 194, where it would touch the note below, whose
    // frame reaches up to 208.
    addOption(page, MacPreferenceOption::alwaysOnTop, QStringLiteral("Keep contact list always on top"), 298);
    addOption(page, MacPreferenceOption::popupOnMessage, QStringLiteral("Pop up contact list when a message arrives"),
              272);
    addOption(page, MacPreferenceOption::userTooltips, QStringLiteral("Show user tooltips"), 246);
    addOption(page, MacPreferenceOption::sortByStatus, QStringLiteral("Sort available contacts first, then by name"),
              220);
    addNote(page, QStringLiteral("When unchecked, contacts are sorted by name within each group."),
            {16, 168, 405, 40}, true);
    addNote(page, QStringLiteral("Screen-edge docking, auto-hide and blinking online alerts are not implemented yet."),
            {16, 88, 405, 50}, true)
        ->setObjectName(QStringLiteral("unavailableFeaturesNote"));
    return page;
}

QWidget* PreferencesWindowController::makeStatusModePage()
{
    ClassicSettingsPageView* page =
        makePage(QStringLiteral("Availability - Status Mode"), PreferencesPage::statusMode);
    addOption(page, MacPreferenceOption::showUnreadInMenuBar,
              QStringLiteral("Show unread count on the tray icon in every status"), 298);
    addOption(page, MacPreferenceOption::suppressIdleAlerts,
              QStringLiteral("Disable online alerts while Away, N/A, Occupied or DND"), 270);
    addNote(page,
            QStringLiteral("Choose your availability using the status menu. Automatic Away/N/A timers are not "
                           "implemented yet; the client will not silently change your chosen status."),
            {16, 176, 405, 66}, true);
    // Kept in a member so that the window can show or hide it later as the tray comes and goes.
    m_noTrayNote = addNote(page,
                           QStringLiteral("This desktop has no system tray, so the unread count is not shown. It "
                                          "appears on the tray icon once the desktop has a tray."),
                           {16, 134, 405, 40}, true);
    m_noTrayNote->setObjectName(QStringLiteral("noTrayNote"));
    // A child hidden explicitly stays hidden when its page is shown, so the note does not appear
    // until the window asks for it.
    m_noTrayNote->hide();
    return page;
}

QWidget* PreferencesWindowController::makeConnectionsPage()
{
    ClassicSettingsPageView* page = makePage(QStringLiteral("Connections"), PreferencesPage::connections);
    addOption(page, MacPreferenceOption::startHidden, QStringLiteral("Start with the contact list hidden"), 298);

    // Created without text or parent; placeButton() supplies both and hands ownership to the page.
    auto* loginItems = new ClassicSurfaceButton(QString(), ClassicSurfaceButtonKind::text);
    loginItems->setObjectName(QStringLiteral("loginItemsButton"));
    loginItems->setFont(ClassicTheme::font());
    loginItems->setToolTip(QStringLiteral("Adds Murvale to the programs your desktop starts at login, or removes it."));
    placeButton(page, loginItems, QStringLiteral("Start at Login…"), {16, 255, 164, 24});
    // Not connected to draftChanged(), so starting at login is no part of the draft, and Apply and
    // Cancel do not affect it. update() does not disable this button when nobody is signed in
    // either.
    connect(loginItems, &QAbstractButton::clicked, this, &PreferencesWindowController::openLoginItems);

    // The folder is looked up while the page is built, so the note keeps showing that path for the
    // life of the page.
    addNote(page,
            QStringLiteral("Start at Login… adds Murvale to the programs your desktop starts when you log in (an "
                           "entry in ") +
                pathForPeople(autostartFolder()) +
                QStringLiteral("), or removes it. Automatic reconnection and system proxy settings are always "
                               "enabled."),
            {16, 172, 405, 66}, true)
        ->setObjectName(QStringLiteral("launchAtLoginNote"));

    auto* diagnostics = new ClassicSurfaceButton(QString(), ClassicSurfaceButtonKind::text);
    diagnostics->setObjectName(QStringLiteral("connectionDiagnosticsButton"));
    diagnostics->setFont(ClassicTheme::font());
    placeButton(page, diagnostics, QStringLiteral("Connection Diagnostics…"), {16, 130, 180, 24});
    // The callback is tested at the click and not here, so it may be set after the page is built;
    // while it is empty, a click does nothing.
    connect(diagnostics, &QAbstractButton::clicked, this, [this] {
        if (onConnectionDiagnostics)
            onConnectionDiagnostics();
    });

    addNote(page,
            QStringLiteral("The secure service address is configured by this build. Regional reliability "
                           "contributions are not collected by this client."),
            {16, 42, 405, 60}, true);
    return page;
}

QWidget* PreferencesWindowController::makeEventsPage()
{
    ClassicSettingsPageView* page = makePage(QStringLiteral("Events"), PreferencesPage::events);
    addHeading(page, QStringLiteral("Sounds"), {16, 305, 120, 20});
    // The sound boxes are independent in this window: clearing this one neither clears nor
    // disables the three below it, so their choices survive switching sounds off and on.
    addOption(page, MacPreferenceOption::eventSounds, QStringLiteral("Enable event sounds"), 282);
    addOption(page, MacPreferenceOption::messageSound, QStringLiteral("Incoming message"), 256);
    addOption(page, MacPreferenceOption::contactOnlineSound, QStringLiteral("Contact comes online"), 230);
    addOption(page, MacPreferenceOption::authorizationSound, QStringLiteral("Authorization request"), 204);
    addHeading(page, QStringLiteral("Unread events"), {16, 135, 150, 20});

    // This choice is a field of its own in the preferences and not an option in m_optionButtons.
    // The loops over that map miss it, so update(), readDraftFromControls(),
    // updateControlsFromDraft() and restoreDefaults() each handle it by name.
    m_showMessageNotifications->setParent(page);
    m_showMessageNotifications->setAccessibleName(QStringLiteral("Show message notifications for this UIN"));
    place(m_showMessageNotifications, {16, 112, 360, 20});
    connect(m_showMessageNotifications, &QAbstractButton::clicked, this, &PreferencesWindowController::draftChanged);

    addOption(page, MacPreferenceOption::highlightUnread, QStringLiteral("Highlight the sender in the contact list"),
              86);
    addNote(page, QStringLiteral("Local message history is kept separately for each UIN."), {16, 60, 405, 20});

    // Acts at once through its callback and changes nothing in the draft.
    placeButton(page, m_requestNotificationButton, QStringLiteral("Notification Permission…"), {16, 16, 170, 24});
    m_requestNotificationButton->setAccessibleName(QStringLiteral("Notification permission"));
    connect(m_requestNotificationButton, &QAbstractButton::clicked, this, [this] {
        if (onRequestNotifications)
            onRequestNotifications();
    });
    return page;
}

QWidget* PreferencesWindowController::makeShortcutsPage()
{
    // Holds only labels, so it has nothing to connect, to read into the draft or to restore.
    ClassicSettingsPageView* page = makePage(QStringLiteral("Shortcuts"), PreferencesPage::shortcuts);
    addHeading(page, QStringLiteral("Messages"), {16, 300, 120, 20});
    addNote(page, QStringLiteral("Ctrl+Return    Send the current message"), {20, 268, 390, 20})
        ->setObjectName(QStringLiteral("sendShortcutNote"));
    addNote(page, QStringLiteral("The Send button remains available."), {20, 240, 390, 20});
    addHeading(page, QStringLiteral("Status"), {16, 184, 120, 20});
    addNote(page, QStringLiteral("Click the status button below your contact list."), {20, 152, 390, 20});
    addNote(page, QStringLiteral("Choose the desired status from the normal status menu."), {20, 124, 390, 20});
    return page;
}

QWidget* PreferencesWindowController::makeSecurityPrivacyPage()
{
    ClassicSettingsPageView* page = makePage(QStringLiteral("Security & Privacy"), PreferencesPage::securityPrivacy);

    const QString fixedPolicy =
        QStringLiteral("Required by ZAV² protocol version 1. This setting cannot be changed.");
    m_requireAuthorization->setParent(page);
    m_requireAuthorization->setUsesImmutablePolicyStyle(true);
    // setPrivacyEditable() keeps this box disabled too, even when the other privacy boxes become
    // editable. The reason is given both as a tooltip and as a description for screen readers.
    m_requireAuthorization->setEnabled(false);
    m_requireAuthorization->setToolTip(fixedPolicy);
    m_requireAuthorization->setAccessibleDescription(fixedPolicy);
    place(m_requireAuthorization, {16, 298, 405, 20});
    connect(m_requireAuthorization, &QAbstractButton::clicked, this, &PreferencesWindowController::draftChanged);

    // These two boxes feed the privacy draft, which goes to the server, and not the preferences
    // saved locally. They are locked while an answer is awaited.
    m_contactsOnly->setParent(page);
    place(m_contactsOnly, {16, 272, 405, 20});
    connect(m_contactsOnly, &QAbstractButton::clicked, this, &PreferencesWindowController::draftChanged);
    m_hidePresence->setParent(page);
    place(m_hidePresence, {16, 246, 405, 20});
    connect(m_hidePresence, &QAbstractButton::clicked, this, &PreferencesWindowController::draftChanged);

    addNote(page, QStringLiteral("Changes are confirmed by the server after Apply."), {16, 220, 405, 20});

    placeButton(page, m_manageBlockedButton, QStringLiteral("Blocked Contacts…"), {16, 172, 130, 24});
    m_manageBlockedButton->setAccessibleName(QStringLiteral("Manage blocked users"));
    connect(m_manageBlockedButton, &QAbstractButton::clicked, this, [this] {
        if (onManageBlocked)
            onManageBlocked();
    });

    addNote(page,
            QStringLiteral("Server privacy policy is enforced. Direct connections and Visible/Invisible Lists are not "
                           "available in this build."),
            {16, 116, 405, 38}, true);

    // This label is filled by update() from the state. The status label below it is written when a
    // request starts, when its answer arrives, and when another session's change is merged.
    m_blockedSummary->setParent(page);
    place(m_blockedSummary, {16, 76, 390, 28});
    m_saveStatus->setParent(page);
    place(m_saveStatus, {16, 12, 405, 58});
    return page;
}

QWidget* PreferencesWindowController::makeAccountPage()
{
    ClassicSettingsPageView* page = makePage(QStringLiteral("Account"), PreferencesPage::account);
    m_accountSummary->setParent(page);
    // High enough for the three lines that accountSummaryText() returns.
    place(m_accountSummary, {16, 234, 405, 76});
    addHeading(page, QStringLiteral("Sessions"), {16, 202, 200, 20});
    m_sessionSummary->setParent(page);
    place(m_sessionSummary, {16, 126, 405, 68});

    placeButton(page, m_deleteAccountButton, QStringLiteral("Delete Account…"), {16, 24, 150, 25});
    m_deleteAccountButton->setAccessibleName(QStringLiteral("Permanently delete account"));
    // Only passes the request on; nothing is deleted or confirmed here. update() enables the
    // button only while an account is signed in.
    connect(m_deleteAccountButton, &QAbstractButton::clicked, this, [this] {
        if (onDeleteAccount)
            onDeleteAccount();
    });
    return page;
}

} // namespace zav
