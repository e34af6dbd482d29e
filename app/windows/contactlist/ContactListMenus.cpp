// The presence menu of the status button and the main menu of the "Menu" button.
#include "app/windows/contactlist/ContactListWindowController.h"

#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>

namespace zav {

namespace {

// Tries the legacy image first and falls back to the regular one, so a presence without legacy art
// still gets an icon. With neither image the icon is empty and the menu item shows its text alone.
QIcon presenceIcon(PresenceStatus presence, bool legacy)
{
    QPixmap image = ClassicTheme::image(ClassicTheme::presenceImageName(presence, legacy));
    if (image.isNull() && legacy)
        image = ClassicTheme::image(ClassicTheme::presenceImageName(presence, false));
    if (image.isNull())
        return {};
    // Stretched to 16 by 16 whatever the source's proportions, so the icons line up in the menu.
    return QIcon(image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Calling an empty std::function throws std::bad_function_call, so the slots below test their
// callback through this.
void callIfSet(const std::function<void()>& closure)
{
    if (closure)
        closure();
}

// Pops a freshly built menu up just below the button's bottom-left corner.
void popUpBelow(QMenu& menu, QWidget& button)
{
    // popup() returns at once instead of waiting for a choice, so the menu has to outlive this
    // call; the callers keep it in m_poppedMenu.
    menu.popup(button.mapToGlobal(QPoint(0, button.height() + 1)));
}

} // namespace

// Builds the menu from the state of the moment: the check mark, the icons and whether items are
// enabled do not follow later changes, so a new menu is made for each showing.
std::unique_ptr<QMenu> ContactListWindowController::makePresenceMenu()
{
    auto menu = std::make_unique<QMenu>(QStringLiteral("Status"));
    menu->setObjectName(QStringLiteral("statusMenu"));
    const bool legacy = m_preferences.visualSkin == MacVisualSkin::oldStyleLegacy;
    for (const PresenceStatus presence : allPresenceStatuses()) {
        QAction* item = menu->addAction(displayName(presence));
        // The raw value travels with the item, and presenceMenuSelected turns it back into a
        // presence.
        item->setData(rawValue(presence));
        item->setCheckable(true);
        item->setChecked(presence == m_state.selectedPresence);
        item->setEnabled(signedIn());
        item->setIcon(presenceIcon(presence, legacy));
        // The captured item is also the sender of the signal, so it exists whenever the lambda
        // runs.
        connect(item, &QAction::triggered, this, [this, item] { presenceMenuSelected(item); });
    }
    return menu;
}

void ContactListWindowController::presenceMenuSelected(const QAction* item)
{
    const QVariant represented = item->data();
    // Either integer width is read as a long long. An item with no data, or with data of another
    // type, is ignored.
    if (represented.typeId() != QMetaType::Int && represented.typeId() != QMetaType::LongLong)
        return;
    // The result is empty for a number that stands for no presence, and then the callback is not
    // called.
    const std::optional<PresenceStatus> presence = presenceStatusFromRawValue(represented.toLongLong());
    if (presence && onPresenceChange)
        onPresenceChange(*presence);
}

// Builds the main menu from top to bottom and decides once, here, which items are enabled. The
// account items need both a signed-in user and a callback, the Help items need only their
// callback, and Exit needs neither.
std::unique_ptr<QMenu> ContactListWindowController::makeMainMenu()
{
    auto menu = std::make_unique<QMenu>(QStringLiteral("Menu"));
    menu->setObjectName(QStringLiteral("mainMenu"));
    const bool account = signedIn();
    // Connects the item to a slot of the controller instead of to the callback itself, so the
    // callback is looked up when the item is chosen, not when the menu is built.
    auto add = [this](QMenu& into, const QString& title, void (ContactListWindowController::*action)(),
                      bool enabled) {
        QAction* item = into.addAction(title);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    // A menu made by addMenu(title) belongs to the menu it is added to, so the returned pointer
    // needs no deleting.
    auto submenu = [](QMenu& into, const QString& title) {
        QMenu* sub = into.addMenu(title);
        sub->setTitle(title);
        return sub;
    };

    QMenu* mine = submenu(*menu, QStringLiteral("My Murvale"));
    add(*mine, QStringLiteral("My Details\u2026"), &ContactListWindowController::showProfile,
        account && onShowProfile);
    add(*mine, QStringLiteral("Message Archive\u2026"), &ContactListWindowController::showArchive,
        account && onShowArchive);
    add(*mine, QStringLiteral("Active Sessions\u2026"), &ContactListWindowController::showSessions,
        account && onShowSessions);
    add(*menu, QStringLiteral("Add/Invite Friends\u2026"), &ContactListWindowController::addContact,
        account && onAddContact);
    add(*menu, QStringLiteral("Create Group\u2026"), &ContactListWindowController::createGroup,
        account && onCreateGroup);
    menu->addSeparator();
    add(*menu, QStringLiteral("Preferences\u2026"), &ContactListWindowController::showPreferences,
        account && onPreferences);
    add(*menu, QStringLiteral("Security/Privacy\u2026"), &ContactListWindowController::showSecurity,
        account && onShowSecurity);
    // With 3 requests waiting the title ends in "(3)"; with none the number is left out.
    const qsizetype pending = m_state.authorizationRequests.size();
    add(*menu,
        pending > 0 ? QStringLiteral("Authorization Requests\u2026 (%1)").arg(pending)
                    : QStringLiteral("Authorization Requests\u2026"),
        &ContactListWindowController::showAuthorizationRequests, account && onAuthorizationRequests);
    QMenu* user = submenu(*menu, QStringLiteral("Change The Active User"));
    add(*user, QStringLiteral("Select Account\u2026"), &ContactListWindowController::changeActiveUser,
        account && onChangeActiveUser);
    add(*user, QStringLiteral("Add Another Account\u2026"), &ContactListWindowController::addAnotherAccount,
        account && onAddAnotherAccount);
    user->addSeparator();
    add(*user, QStringLiteral("Sign Out"), &ContactListWindowController::signOut, account && onSignOut);
    // An unset carriedMenus gives an empty list, which adds neither menus nor their separator
    // below.
    const QList<QMenu*> carried = carriedMenus ? carriedMenus() : QList<QMenu*>();
    // A carried main menu brings its own Help with the same items; one Help is enough.
    const bool helpCarried = std::any_of(carried.begin(), carried.end(), [](const QMenu* carriedMenu) {
        // The title must match exactly, including case; a carried menu with any other title leaves
        // the built-in Help in place.
        return carriedMenu->title() == QLatin1String("Help");
    });
    if (!helpCarried) {
        QMenu* help = submenu(*menu, QStringLiteral("Help"));
        // std::function converts to bool only explicitly, so it needs the cast to be passed as a
        // plain argument; inside the && conditions above the conversion happens by itself.
        add(*help, QStringLiteral("Help Topics\u2026"), &ContactListWindowController::showHelp, bool(onShowHelp));
        add(*help, QStringLiteral("About Murvale"), &ContactListWindowController::showAbout, bool(onShowAbout));
    }
    if (!carried.isEmpty()) {
        menu->addSeparator();
        // Adding an existing menu does not take ownership of it, so throwing this main menu away
        // leaves the carried ones alive for the next build.
        for (QMenu* submenu : carried)
            menu->addMenu(submenu);
    }
    menu->addSeparator();
    add(*menu, QStringLiteral("Exit Murvale"), &ContactListWindowController::exitApplication, true);
    return menu;
}

void ContactListWindowController::showPresenceMenu()
{
    // Both menus share this member: storing a new one lets go of the menu shown before, whichever
    // it was, and keeps the new one alive while it is open.
    m_poppedMenu = makePresenceMenu();
    popUpBelow(*m_poppedMenu, *m_statusButton);
}

void ContactListWindowController::showMainMenu()
{
    m_poppedMenu = makeMainMenu();
    popUpBelow(*m_poppedMenu, *m_menuButton);
}

// Quitting goes through the application's own quit request, which the application can
// still refuse (it asks for confirmation while signed in when the user wants that).
void ContactListWindowController::exitApplication()
{
    QCoreApplication::quit();
}

// Like most slots here, it passes the choice on to a callback. The callback is tested again
// because the item's enabled state dates from when the menu was built.
void ContactListWindowController::addContact()
{
    callIfSet(onAddContact);
}

void ContactListWindowController::openSelectedContact()
{
    // Does nothing without a selected contact or without a callback.
    if (const std::optional<Contact> contact = selectedContact(); contact && onOpenConversation)
        onOpenConversation(contact->uin);
}

void ContactListWindowController::showPreferences()
{
    callIfSet(onPreferences);
}

void ContactListWindowController::showAuthorizationRequests()
{
    callIfSet(onAuthorizationRequests);
}

void ContactListWindowController::signOut()
{
    callIfSet(onSignOut);
}

void ContactListWindowController::showProfile()
{
    callIfSet(onShowProfile);
}

void ContactListWindowController::showSessions()
{
    callIfSet(onShowSessions);
}

void ContactListWindowController::showArchive()
{
    callIfSet(onShowArchive);
}

void ContactListWindowController::showSecurity()
{
    callIfSet(onShowSecurity);
}

void ContactListWindowController::changeActiveUser()
{
    callIfSet(onChangeActiveUser);
}

void ContactListWindowController::addAnotherAccount()
{
    callIfSet(onAddAnotherAccount);
}

// Help and About can be reached while signed out too, as their menu items do not ask for an
// account.
void ContactListWindowController::showHelp()
{
    callIfSet(onShowHelp);
}

void ContactListWindowController::showAbout()
{
    callIfSet(onShowAbout);
}

void ContactListWindowController::showBlockedUsers()
{
    callIfSet(onShowBlockedUsers);
}

} // namespace zav
