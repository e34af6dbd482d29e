/*
 * Drives the contact list's menu and dialogs through Qt events or direct controller calls, and
 * compares the menu items, callbacks and alert requests that result. A test changes the fixture's
 * state, renders it, and then opens or updates the menu, because the items depend on the rendered
 * state. Dialogs need no user: answers are queued in the alert presenter before the command runs,
 * are used in order, and the requests are read back afterwards. The callbacks just record their
 * arguments, so a test that needs a command's effect edits the state and renders again.
 */
#include "tests/contactlist/ContactListWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <functional>

namespace zav::test {
namespace {

constexpr quint64 anselm = 100010;
constexpr quint64 teodora = 100011;

class ContactCommands : public ContactListWindowFixture {
protected:
    ContactCommands()
    {
        // Work out the menu as it would open, without showing it.
        table().contextMenuRequested = [this](const QPoint&, bool fromMouse) { controller->menuNeedsUpdate(fromMouse); };
        // The extra group gives the tests one whose id "work" differs from its title "Work", so
        // passing the title where the id belongs shows up.
        state = mockState();
        state.groups.append(ContactGroup{QStringLiteral("work"), QStringLiteral("Work"), 20});
        controller->render(state);
    }

    // The position is in viewport coordinates, and the event is sent straight to the viewport.
    // sendEvent returns after the event is handled, so the menu can be read on the next line.
    void contextClickAt(const QPoint& position, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse)
    {
        QContextMenuEvent event(reason, position, table().viewport()->mapToGlobal(position));
        QApplication::sendEvent(table().viewport(), &event);
    }
    void contextClickOn(const QString& row)
    {
        // The row is found by its text in shownRows(), where group rows start with "# ". A failed
        // ASSERT leaves this helper but not the calling test, which goes on with the menu as it
        // was.
        const int index = int(shownRows().indexOf(row));
        ASSERT_GE(index, 0) << row;
        contextClickAt(table().visualRect(model().index(index)).center());
    }
    // Relies on rows 22 pixels high: with six rows the click lands at y = 6 * 22 + 5 = 137, just
    // under the last one.
    void contextClickBelowTheRows() { contextClickAt(QPoint(10, int(shownRows().size()) * 22 + 5)); }

    // Hidden items and separators are left out and disabled items get " (off)", so a single list
    // comparison covers wording, order, visibility and enabled state.
    QStringList visibleItems() const
    {
        QStringList titles;
        for (QAction* item : controller->contactMenu()->actions()) {
            if (item->isVisible() && !item->isSeparator())
                titles.append(item->text() + (item->isEnabled() ? "" : " (off)"));
        }
        return titles;
    }

    QAction* item(MacContactCommand command) const { return controller->contactMenuItem(command); }

    ApplicationState state;
};

TEST_F(ContactCommands, TheMenuFollowsWhereItWasOpened)
{
    // The delete handler is left unset on purpose of the comparison below: for "# Friends" Rename
    // is enabled and Delete is off, while for "# General" Rename is off although its handler is
    // set.
    controller->onCreateGroup = [](QString) {};
    controller->onAddContact = [] {};
    controller->onShowBlockedUsers = [] {};
    controller->onRenameGroup = [](QString, QString) {};

    contextClickOn(QStringLiteral("100011"));
    EXPECT_EQ(selectedRow(), QStringLiteral("100011"));
    EXPECT_EQ(visibleItems(), (QStringList{"Message", "Files\u2026 (off)", "Web Page Address (URL)\u2026 (off)",
                                           "Contacts\u2026", "History\u2026", "Info\u2026", "Set Local Alias\u2026",
                                           "Move to Group\u2026", "Remove Contact\u2026", "Block Contact",
                                           "Report Contact\u2026 (off)"}));

    // The menu belongs to the clicked group while the contact stays selected, so the menu's target
    // and the selection can differ.
    contextClickOn(QStringLiteral("# Friends"));
    EXPECT_EQ(selectedRow(), QStringLiteral("100011"));
    EXPECT_EQ(visibleItems(), (QStringList{"Create Group\u2026", "Rename Group\u2026", "Delete Group\u2026 (off)"}));

    contextClickOn(QStringLiteral("# General"));
    EXPECT_EQ(visibleItems(),
              (QStringList{"Create Group\u2026", "Rename Group\u2026 (off)", "Delete Group\u2026 (off)"}));

    // From the keyboard the menu is the selected row's.
    contextClickAt(QPoint(10, 10), QContextMenuEvent::Keyboard);
    // The point (10, 10) lies in the first row, but a keyboard request ignores it and uses the
    // selection, still 100011 after the two clicks on group rows.
    EXPECT_EQ(visibleItems().first(), QStringLiteral("Message"));

    // A click on empty space clears the selection. The keyboard request after it finds no selected
    // row and so gets the empty-space menu too, although its point lies on a row.
    contextClickBelowTheRows();
    EXPECT_EQ(selectedRow(), QStringLiteral("none"));
    EXPECT_EQ(visibleItems(), (QStringList{"Add Contact\u2026", "Create Group\u2026", "Blocked Contacts\u2026"}));
    contextClickAt(QPoint(10, 10), QContextMenuEvent::Keyboard);
    EXPECT_EQ(visibleItems(), (QStringList{"Add Contact\u2026", "Create Group\u2026", "Blocked Contacts\u2026"}));
}

// A right click as the window system delivers it: the press of the right button, and the
// context menu it opens. Neither may move the selection onto a group row.
TEST_F(ContactCommands, ARightClickOnAGroupRowLeavesTheSelectionAlone)
{
    int menus = 0;
    // Replaces the handler set in the constructor with one that also counts, so that a click
    // opening no menu, or two, is noticed.
    table().contextMenuRequested = [&](const QPoint&, bool fromMouse) {
        ++menus;
        controller->menuNeedsUpdate(fromMouse);
    };
    // The window has to be shown first, since windowHandle() is null until the native window
    // exists and the clicks below are sent to that QWindow.
    controller->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    QWindow* window = controller->window()->windowHandle();
    const struct {
        const char* name;
        QString selected;
        QString clicked;
        QString selectedAfter;
    } cases[] = {
        {"a group row keeps the contact selected", QStringLiteral("100011"), QStringLiteral("# Friends"),
         QStringLiteral("100011")},
        {"a group row keeps nothing selected", QString(), QStringLiteral("# General"), QStringLiteral("none")},
        {"a contact row selects that contact", QStringLiteral("100011"), QStringLiteral("100010"),
         QStringLiteral("100010")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the selection left by the case before; without this the second case would start
        // with 100011 still selected and could not expect "none".
        if (c.selected.isEmpty())
            table().selectRow(-1);
        else
            select(c.selected);
        const int row = int(shownRows().indexOf(c.clicked));
        ASSERT_GE(row, 0);
        // The press goes to the window, so the row's centre is mapped from viewport to window
        // coordinates.
        const QPoint point = table().viewport()->mapTo(controller->window(),
                                                       table().visualRect(model().index(row)).center());
        // The counter runs on through the cases, so each case compares against its own starting
        // value.
        const int menusBefore = menus;
        QTest::mousePress(window, Qt::RightButton, {}, point);
        QTest::mouseRelease(window, Qt::RightButton, {}, point);
        // Platforms differ in whether the press or the release opens a context menu. The count is
        // therefore read after both, and exactly one menu must have come.
        EXPECT_EQ(menus, menusBefore + 1);
        EXPECT_EQ(selectedRow(), c.selectedAfter);
    }
}

TEST_F(ContactCommands, CommandItemsEnableByAccountConnectionAndTarget)
{
    const Contact teodoraContact = state.contacts.at(2);
    // A copy that differs from Teodora in its UIN alone, so a change in the enabled items can come
    // from nothing else.
    Contact me = teodoraContact;
    me.uin = mockUIN;
    const ContactMenuContext onTeodora{ContactMenuContext::OnContact{teodoraContact}};
    const ContactMenuContext onMe{ContactMenuContext::OnContact{me}};

    // Collects the names in the order of allMacContactCommands, so the expected list below has to
    // keep that order as well.
    auto enabledCommands = [&] {
        QStringList names;
        for (const MacContactCommand command : allMacContactCommands) {
            if (item(command)->isEnabled())
                names.append(rawValue(command));
        }
        return names;
    };
    const QStringList everyOther{"message", "setLocalAlias", "moveToGroup", "remove", "block",
                                 "contactInfo", "contactHistory", "sendContacts"};

    // The context is passed in directly instead of clicking, which lets the test use a contact
    // that is not in the list, such as the user's own UIN.
    controller->updateContactMenu(onTeodora);
    EXPECT_EQ(enabledCommands(), everyOther) << "mock mode: no report";
    EXPECT_EQ(item(MacContactCommand::sendFiles)->toolTip(), QStringLiteral("Not available in this version"));
    EXPECT_EQ(item(MacContactCommand::sendURL)->toolTip(), QStringLiteral("Not available in this version"));

    controller->updateContactMenu(onMe);
    EXPECT_TRUE(enabledCommands().isEmpty()) << "the user's own UIN";

    ApplicationState real = state;
    real.mockMode = false;
    controller->render(real);
    controller->updateContactMenu(onTeodora);
    EXPECT_TRUE(enabledCommands().contains(QStringLiteral("report")));
    // The account is still a real one here; the connection state alone takes Report away again.
    real.connection = ConnectionState::connecting(1);
    controller->render(real);
    controller->updateContactMenu(onTeodora);
    EXPECT_FALSE(enabledCommands().contains(QStringLiteral("report")));

    // With Teodora as the sole contact nobody is left to send to her, so Send Contacts goes off.
    ApplicationState alone = state;
    alone.contacts = {teodoraContact};
    controller->render(alone);
    controller->updateContactMenu(onTeodora);
    EXPECT_FALSE(enabledCommands().contains(QStringLiteral("sendContacts")));

    controller->render(ApplicationState::signedOut(true));
    // The handlers are set so that a missing one cannot be the reason why the empty-space items
    // are disabled; being signed out is.
    controller->onCreateGroup = [](QString) {};
    controller->onAddContact = [] {};
    controller->onShowBlockedUsers = [] {};
    controller->updateContactMenu(onTeodora);
    EXPECT_TRUE(enabledCommands().isEmpty()) << "signed out";
    // A context without a target stands for empty space.
    controller->updateContactMenu({});
    for (QAction* emptySpaceItem : controller->emptyOnlyMenuItems())
        EXPECT_FALSE(emptySpaceItem->isEnabled()) << emptySpaceItem->text();
    // Items 1 and 2 of the group menu are Rename and Delete. The group comes from the fixture's
    // state, while the signed-out state is the one rendered, so this shows Delete staying enabled
    // without an account.
    controller->onDeleteGroup = [](QString) {};
    controller->updateContactMenu({ContactMenuContext::OnGroup{state.groups.first()}});
    EXPECT_FALSE(controller->groupOnlyMenuItems().at(0)->isEnabled());
    EXPECT_TRUE(controller->groupOnlyMenuItems().at(2)->isEnabled()) << "delete depends on the group only";
}

TEST_F(ContactCommands, BlockItemNamesWhatItWillDo)
{
    QList<std::pair<quint64, bool>> calls;
    controller->onSetBlocked = [&](quint64 uin, bool blocked) { calls.append({uin, blocked}); };
    contextClickOn(QStringLiteral("100011"));
    EXPECT_EQ(controller->blockMenuItem()->text(), QStringLiteral("Block Contact"));
    // The callback gets the state wanted, not the present one: true while the contact is not
    // blocked, false once it is.
    controller->blockMenuItem()->trigger();

    // Triggering the item does not block anything here. The text changes after the blocked UINs
    // are rendered and the menu is opened again.
    state.blockedUINs = {teodora};
    controller->render(state);
    contextClickOn(QStringLiteral("100011"));
    EXPECT_EQ(controller->blockMenuItem()->text(), QStringLiteral("Unblock Contact"));
    controller->blockMenuItem()->trigger();
    EXPECT_EQ(calls, (QList<std::pair<quint64, bool>>{{teodora, true}, {teodora, false}}));

    state.blockedUINs.clear();
    controller->render(state);
    contextClickOn(QStringLiteral("100011"));
    EXPECT_EQ(controller->blockMenuItem()->text(), QStringLiteral("Block Contact"));
}

TEST_F(ContactCommands, DirectCommandsPassTheSelectedContact)
{
    QStringList calls;
    // The calls share one list, so the final comparison checks order and arguments together and
    // shows up a command that reaches the wrong callback.
    controller->onOpenConversation = [&](quint64 uin) { calls.append(QStringLiteral("open %1").arg(uin)); };
    controller->onReportContact = [&](quint64 uin) { calls.append(QStringLiteral("report %1").arg(uin)); };
    controller->onShowContactInfo = [&](quint64 uin) { calls.append(QStringLiteral("info %1").arg(uin)); };
    controller->onShowContactHistory = [&](quint64 uin) { calls.append(QStringLiteral("history %1").arg(uin)); };
    select(QStringLiteral("100010"));
    // The items are triggered without opening the menu. In mock mode opening it would disable
    // Report, and Qt ignores trigger() on a disabled action, so "report 100010" would be missing.
    for (const MacContactCommand command : {MacContactCommand::message, MacContactCommand::report,
                                            MacContactCommand::contactInfo, MacContactCommand::contactHistory})
        item(command)->trigger();
    // A header selected: the contact commands do nothing.
    select(QStringLiteral("# Friends"));
    // The menu item and openSelectedContact() are both tried with a group row selected; neither
    // may add a fifth entry to the calls.
    item(MacContactCommand::message)->trigger();
    controller->openSelectedContact();
    EXPECT_EQ(calls, (QStringList{"open 100010", "report 100010", "info 100010", "history 100010"}));
    EXPECT_TRUE(alerts.recorded().isEmpty());
}

TEST_F(ContactCommands, AliasIsTrimmedAndMayBeCleared)
{
    QList<std::pair<quint64, QString>> calls;
    controller->onSetAlias = [&](quint64 uin, QString alias) { calls.append({uin, alias}); };
    // Builds an answer that types into the dialog's field and then presses a button. ASSERT cannot
    // be used in a lambda that returns a value, hence EXPECT followed by a null check.
    auto typeAndAnswer = [](QString text, int answer) {
        return [text, answer](const AlertRequest& request) {
            auto* field = qobject_cast<QLineEdit*>(request.accessoryView);
            EXPECT_NE(field, nullptr);
            if (field)
                field->setText(text);
            return answer;
        };
    };
    // Three answers for the three dialogs opened below: a name with spaces around it, a blank one,
    // and a cancelled one.
    alerts.answerWith(typeAndAnswer(QStringLiteral("  Ansi \n"), alertFirstButtonReturn));
    alerts.answerWith(typeAndAnswer(QStringLiteral("   "), alertFirstButtonReturn));
    alerts.answerWith(typeAndAnswer(QStringLiteral("Ignored"), alertSecondButtonReturn));
    select(QStringLiteral("100010"));
    for (int i = 0; i < 3; ++i)
        controller->setSelectedContactAlias();

    // The blank answer still makes a call, with an empty alias, which is how an alias is cleared.
    // Cancel makes none, so three dialogs give two calls.
    EXPECT_EQ(calls, (QList<std::pair<quint64, QString>>{{anselm, "Ansi"}, {anselm, ""}}));
    const AlertRequest& request = alerts.recorded().first().request;
    EXPECT_EQ(request.messageText, QStringLiteral("Set Local Alias"));
    EXPECT_EQ(request.informativeText,
              QStringLiteral("Alias for Anselm (100010). Leave blank to use the profile name."));
    EXPECT_EQ(request.buttonTitles, (QStringList{"Save", "Cancel"}));
    EXPECT_EQ(alerts.recorded().first().parent, controller->window());
}

TEST_F(ContactCommands, MoveOffersGeneralThenTheGroupsAndGeneralMeansNoGroup)
{
    QList<std::pair<quint64, std::optional<QString>>> calls;
    controller->onMoveToGroup = [&](quint64 uin, std::optional<QString> group) { calls.append({uin, group}); };
    QStringList offered;
    int preselected = -1;
    // Notes what the popup offers and what it preselects before changing it. A negative position
    // leaves the preselected entry, as if the user confirmed at once.
    auto choose = [&](int position) {
        return [&, position](const AlertRequest& request) {
            auto* popup = qobject_cast<QComboBox*>(request.accessoryView);
            EXPECT_NE(popup, nullptr);
            if (!popup)
                return 0;
            // Emptied per dialog, otherwise the entries of several dialogs would pile up in the
            // list.
            offered.clear();
            for (int i = 0; i < popup->count(); ++i)
                offered.append(popup->itemText(i));
            preselected = popup->currentIndex();
            if (position >= 0)
                popup->setCurrentIndex(position);
            return alertFirstButtonReturn;
        };
    };
    select(QStringLiteral("100010"));
    // Position 2 is "Work", and the callback receives the id "work" instead of the title shown.
    alerts.answerWith(choose(2));
    controller->moveSelectedContact();
    EXPECT_EQ(offered, (QStringList{"General", "Friends", "Work"}));
    // Index 1 is "Friends", the group Anselm is in.
    EXPECT_EQ(preselected, 1);

    // Position 0 is "General", which is passed on as no group at all and not as an id.
    alerts.answerWith(choose(0));
    controller->moveSelectedContact();

    // A group id no group has preselects "General"; confirming passes no group.
    state.contacts[1].groupID = QStringLiteral("gone");
    controller->render(state);
    select(QStringLiteral("100010"));
    // Confirms without touching the popup, so the preselected entry itself decides what is passed.
    alerts.answerWith(choose(-1));
    controller->moveSelectedContact();
    EXPECT_EQ(preselected, 0);

    EXPECT_EQ(calls, (QList<std::pair<quint64, std::optional<QString>>>{
                         {anselm, QStringLiteral("work")}, {anselm, std::nullopt}, {anselm, std::nullopt}}));
    EXPECT_EQ(alerts.recorded().first().request.messageText, QStringLiteral("Move to Group"));
    EXPECT_EQ(alerts.recorded().first().request.buttonTitles, (QStringList{"Move", "Cancel"}));
    EXPECT_EQ(alerts.recorded().first().request.style, AlertStyle::question);
}

TEST_F(ContactCommands, RemoveAsksWithTheLabelAndUin)
{
    QList<quint64> removed;
    controller->onRemoveContact = [&](quint64 uin) { removed.append(uin); };
    select(QStringLiteral("100010"));
    // Cancel first, then Remove. One entry after two dialogs shows that the cancelled one removed
    // nothing.
    alerts.answer(alertSecondButtonReturn);
    alerts.answer(alertFirstButtonReturn);
    controller->removeSelectedContact();
    controller->removeSelectedContact();
    EXPECT_EQ(removed, QList<quint64>{anselm});
    const AlertRequest& request = alerts.recorded().first().request;
    EXPECT_EQ(request.messageText, QStringLiteral("Remove Anselm?"));
    EXPECT_EQ(request.informativeText, QStringLiteral("This removes UIN 100010 from your contact list."));
    EXPECT_EQ(request.buttonTitles, (QStringList{"Remove", "Cancel"}));
    EXPECT_EQ(request.style, AlertStyle::warning);
}

// A dialog that asks for a name opens with the keyboard in its field: typing goes there.
TEST_F(ContactCommands, NameDialogsOpenReadyForTyping)
{
    // The name also serves as the expected dialog title, so a dialog opened by the wrong command
    // fails the title check.
    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        {"Set Local Alias",
         [&] {
             select(QStringLiteral("100010"));
             controller->setSelectedContactAlias();
         }},
        {"Create Group", [&] { controller->createGroup(); }},
        {"Rename Group",
         [&] {
             // Renaming acts on the selected group, so a group row has to be selected before the
             // dialog can open.
             select(QStringLiteral("# Work"));
             controller->renameSelectedGroup();
         }},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        // Declared inside the loop, so a dialog that focuses nothing is compared as empty and not
        // with the name left by the dialog before it.
        QString focused;
        // The focus has to be read while the dialog is being answered. The second button then
        // cancels, so no name is passed on.
        alerts.answerWith(noteFocusedControlThenAnswer(focused, alertSecondButtonReturn));
        dialog.open();
        EXPECT_EQ(alerts.recorded().last().request.messageText.toStdString(), dialog.name);
        EXPECT_EQ(alerts.recorded().last().request.style, AlertStyle::question);
        EXPECT_EQ(focused.toStdString(), "dialogTextField");
    }
}

TEST_F(ContactCommands, GroupNameDialogsTrimAndIgnoreBlankNames)
{
    QStringList calls;
    controller->onCreateGroup = [&](QString name) { calls.append(QStringLiteral("create ") + name); };
    controller->onRenameGroup = [&](QString id, QString name) { calls.append(QStringLiteral("rename %1 %2").arg(id, name)); };
    controller->onDeleteGroup = [&](QString id) { calls.append(QStringLiteral("delete ") + id); };
    // Holds what the field contained before the test typed into it. The "?" marks a dialog without
    // a line edit, so that it cannot pass for an empty field.
    QString shownName;
    auto type = [&](QString text) {
        return [&, text](const AlertRequest& request) {
            auto* field = qobject_cast<QLineEdit*>(request.accessoryView);
            shownName = field ? field->text() : QStringLiteral("?");
            if (field)
                field->setText(text);
            return alertFirstButtonReturn;
        };
    };
    // The first name is trimmed to "Family"; the second is blank after trimming and makes no call
    // although the dialog is confirmed.
    alerts.answerWith(type(QStringLiteral("  Family ")));
    alerts.answerWith(type(QStringLiteral("  ")));
    controller->createGroup();
    EXPECT_EQ(shownName, QString());
    controller->createGroup();

    // The right click makes "Work" the group that the two items below act on. Item 1 renames and
    // item 2 deletes.
    contextClickOn(QStringLiteral("# Work"));
    alerts.answerWith(type(QStringLiteral("Office")));
    controller->groupOnlyMenuItems().at(1)->trigger();
    EXPECT_EQ(shownName, QStringLiteral("Work"));
    // The rename was recorded but not rendered, so this dialog still asks about "Work" and not
    // "Office".
    alerts.answer(alertFirstButtonReturn);
    controller->groupOnlyMenuItems().at(2)->trigger();

    // The built-in group: nothing to rename or delete.
    contextClickOn(QStringLiteral("# General"));
    // Called directly, since the menu items are disabled for this group; the methods themselves
    // must also refuse, without opening a dialog.
    controller->renameSelectedGroup();
    controller->deleteSelectedGroup();

    EXPECT_EQ(calls, (QStringList{"create Family", "rename work Office", "delete work"}));
    const auto& recorded = alerts.recorded();
    // The four are create, create with a blank name, rename and delete; "General" adds none.
    // ASSERT stops the test here because the lines below index up to 3.
    ASSERT_EQ(recorded.size(), 4);
    EXPECT_EQ(recorded.at(0).request.messageText, QStringLiteral("Create Group"));
    EXPECT_EQ(recorded.at(0).request.buttonTitles, (QStringList{"Create", "Cancel"}));
    EXPECT_EQ(recorded.at(2).request.messageText, QStringLiteral("Rename Group"));
    EXPECT_EQ(recorded.at(2).request.buttonTitles, (QStringList{"Rename", "Cancel"}));
    EXPECT_EQ(recorded.at(3).request.messageText, QStringLiteral("Delete Work?"));
    EXPECT_EQ(recorded.at(3).request.informativeText, QStringLiteral("Contacts in this group move to General."));
    EXPECT_EQ(recorded.at(3).request.buttonTitles, (QStringList{"Delete", "Cancel"}));
}

TEST_F(ContactCommands, AGroupDialogAnsweredAfterTheWindowWentAwayDoesNothing)
{
    int created = 0;
    controller->onCreateGroup = [&](QString) { ++created; };
    // Destroys the controller while createGroup() is still waiting for its answer. The name is
    // valid and the answer confirms, so the only thing that can hold back the callback is
    // createGroup() noticing that its controller is gone.
    alerts.answerWith([this](const AlertRequest& request) {
        qobject_cast<QLineEdit*>(request.accessoryView)->setText(QStringLiteral("Late"));
        // release() empties the fixture's pointer before the delete, so the controller is not
        // deleted a second time when the fixture is torn down.
        delete controller.release();
        return alertFirstButtonReturn;
    });
    controller->createGroup();
    EXPECT_EQ(created, 0);
}

// Adds a contact list of adjustable length and an answer that works the check boxes of the Send
// Contacts dialog. What the dialog showed is kept in shape, and what was sent is collected in
// sent.
class SendContacts : public ContactCommands {
protected:
    // The recipient Anselm and `others` further contacts named "Peer 1", "Peer 2", ...
    void renderWithPeers(int others)
    {
        // The list is replaced, not extended, so the method can be called repeatedly in one test
        // with different numbers.
        state.contacts = {mockState().contacts.at(1)};
        // Numbers are padded to two digits, "Peer 01", so that sorting by name matches sorting by
        // number up to 99. Odd peers are offline and even ones online: 200001 offline, 200002
        // online.
        for (int i = 1; i <= others; ++i)
            state.contacts.append(person(200000 + i, QStringLiteral("Peer %1").arg(i, 2, 10, QLatin1Char('0')),
                                         i % 2 ? PresenceStatus::offline : PresenceStatus::online));
        controller->render(state);
        select(QStringLiteral("100010"));
    }

    QList<QList<SharedContactCard>> sent;
    // Copied out while the dialog is being answered, so the checks can run after the command has
    // returned. It describes the latest dialog.
    struct ListShape {
        QSize size;
        Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded;
        QStringList titles;
    } shape;

    // Ticks the first count boxes in list order and confirms. A count above the number of boxes
    // ticks them all, and 0 confirms with the ticks as they were.
    ScriptedAlertPresenter::Answer tick(int count)
    {
        return [this, count](const AlertRequest& request) {
            auto* list = qobject_cast<QScrollArea*>(request.accessoryView);
            EXPECT_NE(list, nullptr);
            if (!list)
                return 0;
            shape.size = list->size();
            shape.vertical = list->verticalScrollBarPolicy();
            shape.titles.clear();
            // The check boxes come back in the order they were added to the list widget, which the
            // tests take as the order shown.
            const QList<QCheckBox*> boxes = list->widget()->findChildren<QCheckBox*>();
            for (QCheckBox* box : boxes)
                shape.titles.append(box->text());
            for (int i = 0; i < count && i < boxes.size(); ++i)
                boxes.at(i)->setChecked(true);
            return alertFirstButtonReturn;
        };
    }
};

TEST_F(SendContacts, ListsAvailableContactsFirstAndSendsAtMostTen)
{
    controller->onSendContacts = [&](quint64 to, QList<SharedContactCard> cards) {
        EXPECT_EQ(to, anselm);
        sent.append(cards);
    };
    renderWithPeers(12);
    // Of twelve peers the six online ones come first, 02 to 12, then the offline ones from index
    // 6. The first ten are therefore those six and 01, 03, 05 and 07, which makes 07 the last card
    // although twelve boxes were to be ticked.
    alerts.answerWith(tick(12));
    controller->sendContactsToSelectedContact();

    EXPECT_EQ(shape.size, QSize(380, 220));
    EXPECT_EQ(shape.vertical, Qt::ScrollBarAsNeeded);
    EXPECT_EQ(shape.titles.first(), QStringLiteral("Peer 02 (200002)"));
    EXPECT_EQ(shape.titles.at(6), QStringLiteral("Peer 01 (200001)"));
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent.first().size(), 10);
    EXPECT_EQ(sent.first().first(), (SharedContactCard{200002, QStringLiteral("Peer 02")}));
    EXPECT_EQ(sent.first().at(6), (SharedContactCard{200001, QStringLiteral("Peer 01")}));
    EXPECT_EQ(sent.first().last(), (SharedContactCard{200007, QStringLiteral("Peer 07")}));
    const AlertRequest& request = alerts.recorded().first().request;
    EXPECT_EQ(request.messageText, QStringLiteral("Send Contacts"));
    EXPECT_EQ(request.informativeText, QStringLiteral("Choose up to 10 contacts to send to Anselm."));
    EXPECT_EQ(request.buttonTitles, (QStringList{"Send", "Cancel"}));
    EXPECT_EQ(request.style, AlertStyle::question);
}

TEST_F(SendContacts, ListHeightFollowsTheNumberOfCandidates)
{
    struct Case {
        int candidates;
        QSize size;
        Qt::ScrollBarPolicy vertical;
    };
    controller->onSendContacts = [&](quint64, QList<SharedContactCard> cards) { sent.append(cards); };
    // The height is 22 pixels per candidate, held between two rows and ten: 1 gives 44, 3 gives
    // 66, 10 gives 220. An eleventh keeps 220 and lets the scroll bar appear.
    for (const Case& c : {Case{1, {380, 44}, Qt::ScrollBarAlwaysOff}, Case{3, {380, 66}, Qt::ScrollBarAlwaysOff},
                          Case{10, {380, 220}, Qt::ScrollBarAlwaysOff}, Case{11, {380, 220}, Qt::ScrollBarAsNeeded}}) {
        renderWithPeers(c.candidates);
        // The dialog is confirmed, not cancelled, so an empty selection alone has to keep the
        // callback from being made.
        alerts.answerWith(tick(0));
        controller->sendContactsToSelectedContact();
        EXPECT_EQ(shape.size, c.size) << c.candidates;
        EXPECT_EQ(shape.vertical, c.vertical) << c.candidates;
    }
    EXPECT_TRUE(sent.isEmpty()) << "nothing ticked, nothing sent";
}

TEST_F(SendContacts, NoDialogWithoutACandidateAndNamesStayPlain)
{
    controller->onSendContacts = [&](quint64, QList<SharedContactCard> cards) { sent.append(cards); };
    // Neither the recipient nor the user's own UIN counts as a candidate, which leaves nobody and
    // so no dialog.
    state.contacts = {state.contacts.at(1), person(mockUIN, QStringLiteral("Me"))};
    controller->render(state);
    select(QStringLiteral("100010"));
    controller->sendContactsToSelectedContact();
    EXPECT_TRUE(alerts.recorded().isEmpty());

    state.contacts.append(person(200001, QStringLiteral("Tom & <b>Jerry</b>")));
    controller->render(state);
    select(QStringLiteral("100010"));
    alerts.answerWith(tick(1));
    controller->sendContactsToSelectedContact();
    // Qt takes a single & in a check box text as a shortcut marker, so it is doubled for display.
    // The card sent keeps the name as it was.
    EXPECT_EQ(shape.titles, QStringList{"Tom && <b>Jerry</b> (200001)"});
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().first().displayName, QStringLiteral("Tom & <b>Jerry</b>"));
}

} // namespace
} // namespace zav::test
