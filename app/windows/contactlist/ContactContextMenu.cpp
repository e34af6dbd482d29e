// The table's context menu: one menu for contact rows, group rows and the empty space below
// the rows, adapted each time it opens.
#include "app/windows/contactlist/ContactListWindowController.h"

#include "app/theme/ClassicTheme.h"
#include "app/windows/contactlist/ContactListTableView.h"

#include <QAction>
#include <QMenu>

namespace zav {

// Creates the items once and sorts them into three lists, for contacts, groups and empty space.
// updateContactMenu later shows one list and hides the others, so it needs this to have run first.
void ContactListWindowController::buildContactMenu()
{
    m_contactMenu = new QMenu(QStringLiteral("Contact"), m_table);
    m_contactMenu->setObjectName(QStringLiteral("contactMenu"));
    m_contactMenu->setToolTipsVisible(true);
    // A null action gives an item that is connected to nothing.
    auto add = [this](const QString& title, void (ContactListWindowController::*action)()) {
        QAction* item = m_contactMenu->addAction(title);
        if (action)
            connect(item, &QAction::triggered, this, action);
        return item;
    };

    // The order of this table is the order in the menu.
    const std::pair<MacContactCommand, void (ContactListWindowController::*)()> commandItems[] = {
        {MacContactCommand::message, &ContactListWindowController::openSelectedContact},
        {MacContactCommand::sendFiles, nullptr},
        {MacContactCommand::sendURL, nullptr},
        {MacContactCommand::sendContacts, &ContactListWindowController::sendContactsToSelectedContact},
        {MacContactCommand::contactHistory, &ContactListWindowController::showSelectedContactHistory},
        {MacContactCommand::contactInfo, &ContactListWindowController::showSelectedContactInfo},
        {MacContactCommand::setLocalAlias, &ContactListWindowController::setSelectedContactAlias},
        {MacContactCommand::moveToGroup, &ContactListWindowController::moveSelectedContact},
        {MacContactCommand::remove, &ContactListWindowController::removeSelectedContact},
    };
    for (const auto& [command, action] : commandItems) {
        QAction* item = add(menuTitle(command), action);
        // Shows up only because setToolTipsVisible was turned on above; a QMenu doesn't show its
        // actions' tooltips by default.
        if (!action)
            item->setToolTip(QStringLiteral("Not available in this version"));
        m_contactMenuItems[command] = item;
    }
    m_contactMenu->addSeparator();
    // Kept in a member of its own as well, since its text switches between blocking and
    // unblocking.
    m_blockMenuItem = add(menuTitle(MacContactCommand::block), &ContactListWindowController::toggleBlockedContact);
    m_contactMenuItems[MacContactCommand::block] = m_blockMenuItem;
    m_contactMenuItems[MacContactCommand::report] =
        add(menuTitle(MacContactCommand::report), &ContactListWindowController::reportSelectedContact);
    // Takes everything added so far, including the separator, so it must stay ahead of the group
    // and empty-space items. Otherwise those would be shown and hidden with the contact items.
    m_contactOnlyMenuItems = m_contactMenu->actions();

    // updateContactMenu enables the entries of this list and the next by index, so a reordering
    // must be matched there.
    m_groupOnlyMenuItems = {
        add(QStringLiteral("Create Group\u2026"), &ContactListWindowController::createGroup),
        add(QStringLiteral("Rename Group\u2026"), &ContactListWindowController::renameSelectedGroup),
        add(QStringLiteral("Delete Group\u2026"), &ContactListWindowController::deleteSelectedGroup),
    };
    m_emptyOnlyMenuItems = {
        add(QStringLiteral("Add Contact\u2026"), &ContactListWindowController::addContact),
        add(QStringLiteral("Create Group\u2026"), &ContactListWindowController::createGroup),
        add(QStringLiteral("Blocked Contacts\u2026"), &ContactListWindowController::showBlockedUsers),
    };
}

// The row must be within rows(); both calls in contactMenuContext check this first. For a group
// row the looked-up group may be empty, which leaves Rename and Delete disabled.
ContactMenuContext ContactListWindowController::contextOfRow(int row) const
{
    const ContactRow& target = rows().at(row);
    if (target.isContact())
        return {ContactMenuContext::OnContact{target.asContact()}};
    return {ContactMenuContext::OnGroup{groupNamed(target.asGroup().name)}};
}

// Picks the target in order: the clicked row, then empty space for a mouse click outside the rows,
// then the selected row when the menu was opened without the mouse.
ContactMenuContext ContactListWindowController::contactMenuContext(bool openedByMouse)
{
    const int clicked = m_table->clickedRow();
    if (clicked >= 0 && clicked < rows().size()) {
        // The contact commands act on selectedContact(), so a clicked contact has to become the
        // selection before one of them runs.
        if (rows().at(clicked).isContact())
            m_table->selectRow(clicked);
        return contextOfRow(clicked);
    }
    if (openedByMouse) {
        m_table->selectRow(-1);
        return {};
    }
    const int selected = m_table->selectedRow();
    if (selected >= 0 && selected < rows().size())
        return contextOfRow(selected);
    return {};
}

void ContactListWindowController::updateContactMenu(const ContactMenuContext& context)
{
    const Contact* contact = context.contact();
    const ContactMenuContext::OnGroup* group = context.group();
    for (QAction* item : m_contactOnlyMenuItems)
        item->setVisible(contact != nullptr);
    for (QAction* item : m_groupOnlyMenuItems)
        item->setVisible(group != nullptr);
    for (QAction* item : m_emptyOnlyMenuItems)
        item->setVisible(context.isEmptySpace());

    const bool account = signedIn();
    // True only for a group row whose name was matched to a group; renaming and deleting need that
    // group's ID.
    const bool namedGroup = group && group->group.has_value();
    // An item whose closure isn't set stays disabled, so choosing it can't end in nothing.
    m_groupOnlyMenuItems[0]->setEnabled(account && onCreateGroup);
    m_groupOnlyMenuItems[1]->setEnabled(namedGroup && onRenameGroup);
    m_groupOnlyMenuItems[2]->setEnabled(namedGroup && onDeleteGroup);
    m_emptyOnlyMenuItems[0]->setEnabled(account && onAddContact);
    m_emptyOnlyMenuItems[1]->setEnabled(account && onCreateGroup);
    m_emptyOnlyMenuItems[2]->setEnabled(account && onShowBlockedUsers);

    // The order of the tests matters: activeUIN is dereferenced only once signedIn() is true, so
    // signedIn() must imply that it is set. The user's own row fails the last test, which disables
    // all contact commands for it.
    const bool actsOnOther = account && contact && contact->uin != *m_state.activeUIN;
    const bool legacySkin = m_preferences.visualSkin == MacVisualSkin::oldStyleLegacy;
    for (const auto& [command, item] : m_contactMenuItems) {
        bool enabled = actsOnOther;
        if (enabled) {
            switch (command) {
            case MacContactCommand::report:
                // Reporting needs a live connection, unlike the commands that fall to the default
                // case.
                enabled = !m_state.mockMode && m_state.connection.kind() == ConnectionState::Case::online;
                break;
            case MacContactCommand::sendFiles:
            case MacContactCommand::sendURL:
                enabled = false;
                break;
            case MacContactCommand::sendContacts:
                // There must be someone besides the recipient to send.
                enabled = std::any_of(m_state.contacts.begin(), m_state.contacts.end(),
                                      [&](const Contact& other) { return other.uin != contact->uin; });
                break;
            default:
                break;
            }
        }
        item->setEnabled(enabled);
        const std::optional<QString> legacyName = legacyImageName(command);
        // Set on each update, so an empty icon clears one left from the legacy skin.
        item->setIcon(legacySkin && legacyName ? QIcon(ClassicTheme::image(*legacyName)) : QIcon());
    }
    // Without a contact the text falls back to the plain block title; the item is hidden then
    // anyway.
    const bool blocked = contact && m_state.blockedUINs.contains(contact->uin);
    m_blockMenuItem->setText(blocked ? QStringLiteral("Unblock Contact") : menuTitle(MacContactCommand::block));
}

void ContactListWindowController::menuNeedsUpdate(bool openedByMouse)
{
    // The context comes first because finding it may move the selection.
    updateContactMenu(contactMenuContext(openedByMouse));
}

} // namespace zav
