#include "app/preferences/MacPreferences.h"
#include "app/windows/contactlist/ContactListTableView.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "infrastructure/mock/MockMessengerService.h"
#include "platform/settings/UserDefaults.h"
#include "tools/gallery/Gallery.h"

#include <QLineEdit>
#include <QTemporaryDir>

namespace zav::gallery {

namespace {

// The mock account with one unread message from Mirela and Kasimir blocked, so every kind
// of mark shows.
ApplicationState mockAccount()
{
    ApplicationState state = MockMessengerService::signedInState(100000, QStringLiteral("Murvale User"));
    state.contacts[0].unreadCount = 1;
    state.blockedUINs.insert(state.contacts[3].uin);
    return state;
}

// A window over a throwaway user-defaults file, in the given skin, sized to show its rows
// (the names need more than the window's narrow starting width).
QImage contactListWindow(MacVisualSkin skin, const std::function<void(ContactListWindowController&)>& prepare)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    ContactListWindowController controller(defaults);
    MacPreferences preferences = MacPreferences::defaults();
    preferences.visualSkin = skin;
    controller.apply(preferences);
    controller.render(mockAccount());
    controller.window()->resize(180, 400);
    if (prepare)
        prepare(controller);
    QImage image = renderShownWindow(*controller.window());
    controller.window()->hide();
    return image;
}

void selectRow(ContactListWindowController& controller, quint64 uin)
{
    for (int row = 0; row < controller.rows().size(); ++row) {
        if (controller.rows().at(row).isContact() && controller.rows().at(row).asContact().uin == uin)
            controller.table()->selectRow(row);
    }
}

} // namespace

void addContactListPages(Gallery& gallery)
{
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
            controller.setGroup(QStringLiteral("Friends"), false);
        });
    });
    gallery.add(QStringLiteral("contact-list-search"), [] {
        return contactListWindow(MacVisualSkin::murvale, [](ContactListWindowController& controller) {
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
