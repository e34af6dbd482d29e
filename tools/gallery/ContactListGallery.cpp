/*
 * Renders gallery pictures of the contact list window, its menus and the dialogs its commands
 * open. The page functions share one pattern: a controller over a temporary defaults file, the
 * mock account rendered into it, where needed a prepare step that selects or changes something,
 * then the picture. Menus are sized and drawn without being opened. Dialogs are caught by swapping
 * in an alert presenter that draws the alert and answers in the user's place, so a command returns
 * without waiting for anyone.
 */
#include "app/preferences/MacPreferences.h"
#include "app/windows/contactlist/ContactListTableView.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "infrastructure/mock/MockMessengerService.h"
#include "platform/settings/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"
#include "tools/gallery/Gallery.h"

#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

namespace zav::gallery {

namespace {

// The mock account with one unread message from Mirela and Kasimir blocked, so every kind
// of mark shows.
ApplicationState mockAccount()
{
    // Contacts are picked by position, so the mock account must have at least four and keep their
    // order.
    ApplicationState state = MockMessengerService::signedInState(100000, QStringLiteral("Murvale User"));
    state.contacts[0].unreadCount = 1;
    state.blockedUINs.insert(state.contacts[3].uin);
    return state;
}

// A window over a throwaway user-defaults file, in the given skin, sized to show its rows
// (the names need more than the window's narrow starting width).
QImage contactListWindow(MacVisualSkin skin, const std::function<void(ContactListWindowController&)>& prepare)
{
    // Declared first and so destroyed last: the folder with the defaults file has to outlive the
    // controller that works on it.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    ContactListWindowController controller(defaults);
    MacPreferences preferences = MacPreferences::defaults();
    preferences.visualSkin = skin;
    controller.apply(preferences);
    controller.render(mockAccount());
    // Sized before prepare, so a page can still choose another size, as the starting-size page
    // does with 120 by 540.
    controller.window()->resize(180, 400);
    if (prepare)
        prepare(controller);
    QImage image = renderShownWindow(*controller.window());
    controller.window()->hide();
    return image;
}

void selectRow(ContactListWindowController& controller, quint64 uin)
{
    // Rows mix groups and contacts, so the kind is asked before asContact is used. The loop goes
    // on after a match, and with no match the selection stays as it was.
    for (int row = 0; row < controller.rows().size(); ++row) {
        if (controller.rows().at(row).isContact() && controller.rows().at(row).asContact().uin == uin)
            controller.table()->selectRow(row);
    }
}

void selectHeader(ContactListWindowController& controller, const QString& name)
{
    for (int row = 0; row < controller.rows().size(); ++row) {
        if (controller.rows().at(row).isGroup() && controller.rows().at(row).asGroup().name == name)
            controller.table()->selectRow(row);
    }
}

// The program connects every group command; a menu item only enables when its command is there.
void connectGroupCommands(ContactListWindowController& controller)
{
    // Empty bodies will do, since dialogs are answered with Cancel and menus are drawn, not used.
    controller.onAddContact = [] {};
    controller.onShowBlockedUsers = [] {};
    controller.onCreateGroup = [](const QString&) {};
    controller.onRenameGroup = [](const QString&, const QString&) {};
    controller.onDeleteGroup = [](const QString&) {};
}

// The context menu as it opens from the keyboard on what prepare selects.
QImage contactMenu(const std::function<void(ContactListWindowController&)>& prepare)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    ContactListWindowController controller(defaults);
    connectGroupCommands(controller);
    controller.render(mockAccount());
    if (prepare)
        prepare(controller);
    // Fills the menu for the current selection, so it has to follow prepare.
    controller.menuNeedsUpdate(false);
    QMenu& menu = *controller.contactMenu();
    // The menu is not popped up, so it has to be given its size by hand. Polishing comes first
    // because the style can change the size hint.
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    return renderWidget(menu);
}

// The Menu button's menu of a signed-in account with every command connected; carrying
// adds the main menu as it does where the desktop shows it nowhere else.
QImage mainMenu(bool carrying)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    ContactListWindowController controller(defaults);
    connectGroupCommands(controller);
    // Pointers, because the loop has to assign to the controller's own members; a list of values
    // would fill copies.
    for (std::function<void()>* command :
         {&controller.onPreferences, &controller.onSignOut, &controller.onAuthorizationRequests,
          &controller.onShowProfile, &controller.onShowSessions, &controller.onShowArchive, &controller.onShowSecurity,
          &controller.onChangeActiveUser, &controller.onAddAnotherAccount, &controller.onShowHelp,
          &controller.onShowAbout})
        *command = [] {};
    const QList<QMenu*> carried = carrying ? mainMenus(controller.window()) : QList<QMenu*>();
    // The lambda keeps its own copy of the list, which is empty for the plain menu. It is set
    // before makeMainMenu so that the menu can take it in.
    controller.carriedMenus = [carried] { return carried; };
    controller.render(mockAccount());
    const std::unique_ptr<QMenu> menu = controller.makeMainMenu();
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    return renderWidget(*menu);
}

// Pictures the alert a command runs instead of running it, and answers "Cancel".
class PicturedAlerts final : public AlertPresenter {
public:
    // Installs itself for its own lifetime and puts the earlier presenter back at the end. Nested
    // instances have to end in reverse order, which scopes see to. Copying is deleted because a
    // second destructor would put the presenter back again.
    PicturedAlerts() : m_previous(AlertPresenter::setCurrent(this)) {}
    ~PicturedAlerts() override { AlertPresenter::setCurrent(m_previous); }
    PicturedAlerts(const PicturedAlerts&) = delete;
    PicturedAlerts& operator=(const PicturedAlerts&) = delete;

    int run(const AlertRequest& request, QWidget* parent) override
    {
        ModalAlert alert(request, parent);
        picture = renderShownWindow(alert);
        alert.hide();
        return alertSecondButtonReturn;
    }

    // Holds the alert that was run last, and stays a null image if a command runs none.
    QImage picture;

private:
    AlertPresenter* m_previous;
};

// The dialog a context command shows, after prepare selects its row.
QImage contactDialog(const std::function<void(ContactListWindowController&)>& prepare,
                     const std::function<void(ContactListWindowController&)>& command)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    ContactListWindowController controller(defaults);
    connectGroupCommands(controller);
    controller.render(mockAccount());
    controller.window()->show();
    prepare(controller);
    // Installed just around the command. prepare comes earlier because commands such as
    // moveSelectedContact work on what is selected.
    PicturedAlerts alerts;
    command(controller);
    controller.window()->hide();
    return alerts.picture;
}

void addContactMenuPages(Gallery& gallery)
{
    const auto onContact = [](ContactListWindowController& controller) { selectRow(controller, 100010); };
    const auto onGroup = [](ContactListWindowController& controller) {
        selectHeader(controller, QStringLiteral("Friends"));
    };
    gallery.add(QStringLiteral("contact-list-menu-contact"), [=] { return contactMenu(onContact); });
    gallery.add(QStringLiteral("contact-list-menu-group"), [=] { return contactMenu(onGroup); });
    gallery.add(QStringLiteral("contact-list-menu-nothing-selected"), [] { return contactMenu(nullptr); });
    gallery.add(QStringLiteral("contact-list-main-menu"), [] { return mainMenu(false); });
    gallery.add(QStringLiteral("contact-list-main-menu-carrying"), [] { return mainMenu(true); });

    struct Dialog {
        const char* name;
        std::function<void(ContactListWindowController&)> prepare;
        // A pointer to member, so the table below can list the commands and one loop can turn them
        // into pages.
        void (ContactListWindowController::*command)();
    };
    const Dialog dialogs[] = {
        {"contact-list-dialog-send-contacts", onContact, &ContactListWindowController::sendContactsToSelectedContact},
        {"contact-list-dialog-alias", onContact, &ContactListWindowController::setSelectedContactAlias},
        {"contact-list-dialog-move", onContact, &ContactListWindowController::moveSelectedContact},
        {"contact-list-dialog-remove", onContact, &ContactListWindowController::removeSelectedContact},
        {"contact-list-dialog-new-group", onContact, &ContactListWindowController::createGroup},
        {"contact-list-dialog-rename-group", onGroup, &ContactListWindowController::renameSelectedGroup},
        {"contact-list-dialog-delete-group", onGroup, &ContactListWindowController::deleteSelectedGroup},
    };
    for (const Dialog& dialog : dialogs) {
        // dialog is copied because the page may run after the array is gone. The inner lambda can
        // use references, since contactDialog calls it before returning.
        gallery.add(QString::fromLatin1(dialog.name), [dialog] {
            return contactDialog(dialog.prepare, [&](ContactListWindowController& controller) {
                (controller.*dialog.command)();
            });
        });
    }
}

} // namespace

void addContactListPages(Gallery& gallery)
{
    addContactMenuPages(gallery);
    // This page and the next differ in the skin alone; account, size and selection are the same.
    gallery.add(QStringLiteral("contact-list-window"),
                [] { return contactListWindow(MacVisualSkin::murvale, nullptr); });
    gallery.add(QStringLiteral("contact-list-window-legacy"),
                [] { return contactListWindow(MacVisualSkin::oldStyleLegacy, nullptr); });
    gallery.add(QStringLiteral("contact-list-selected-contact"), [] {
        return contactListWindow(MacVisualSkin::murvale, [](ContactListWindowController& controller) {
            selectRow(controller, 100010);
        });
    });
    gallery.add(QStringLiteral("contact-list-collapsed-header-selected"), [] {
        return contactListWindow(MacVisualSkin::murvale, [](ContactListWindowController& controller) {
            // No row is selected by hand here, unlike on the page above; the group is just closed.
            controller.setGroup(QStringLiteral("Friends"), false);
        });
    });
    gallery.add(QStringLiteral("contact-list-search"), [] {
        return contactListWindow(MacVisualSkin::murvale, [](ContactListWindowController& controller) {
            // These two letters stand inside both Mirela and Kasimir and at the start of neither,
            // so the picture shows how the search treats a match within a name.
            controller.searchField()->setText(QStringLiteral("ir"));
        });
    });
    gallery.add(QStringLiteral("contact-list-starting-size"), [] {
        return contactListWindow(MacVisualSkin::murvale, [](ContactListWindowController& controller) {
            controller.window()->resize(120, 540);
        });
    });
}

} // namespace zav::gallery
