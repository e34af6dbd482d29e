// The commands behind the context menu. Each one that asks first runs a modal alert whose
// first button alone goes on; every command ends, if at all, in one of the window's closures.
#include "app/windows/contactlist/ContactListWindowController.h"

#include "app/theme/ClassicTheme.h"
#include "app/windows/contactlist/ContactListTableView.h"
#include "app/windows/contactlist/ContactOrdering.h"
#include "app/windows/contactlist/PlainText.h"
#include "platform/ui/AlertPresenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zav {

namespace {

// Limits the cards that are sent and decides when the list may scroll. The dialog's text spells
// out the number 10 itself, so change both together.
constexpr int maximumSharedContacts = 10;
constexpr int contactChoiceWidth = 360;
constexpr int contactChoiceRowHeight = 22;
constexpr int contactListWidth = 380;
constexpr int contactListMinimumHeight = 44;
// Equals ten rows of 22, the point past which the scroll bar is allowed.
constexpr int contactListMaximumHeight = 220;

// Any result other than the first button counts as a refusal, so each request must list its
// confirming button first.
bool confirmed(const AlertRequest& request, QWidget* parent)
{
    return runAlert(request, parent) == alertFirstButtonReturn;
}

// The caller keeps ownership. Requests get only the raw pointer, and the field must live past the
// alert because its text is read afterwards.
std::unique_ptr<QLineEdit> dialogTextField(const QString& text)
{
    auto field = std::make_unique<QLineEdit>(text);
    field->setObjectName(QStringLiteral("dialogTextField"));
    field->setFixedSize(300, 24);
    return field;
}

// The scrolling list of checkboxes of the send-contacts dialog, 22 pixels per contact
// between 44 and 220 pixels tall, scrolling only past ten contacts.
std::unique_ptr<QScrollArea> contactChoiceList(const QList<Contact>& candidates)
{
    auto list = std::make_unique<QScrollArea>();
    list->setObjectName(QStringLiteral("sendContactsList"));
    // Has no parent here; setWidget below hands it to the scroll area, which then deletes it
    // together with its checkboxes.
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QFontMetrics metrics(ClassicTheme::font());
    for (const Contact& candidate : candidates) {
        const QString title = contactLabel(candidate) + QStringLiteral(" (") + QString::number(candidate.uin) + ')';
        // A checkbox would read an ampersand in its text as a shortcut marker, hence
        // withoutMnemonics. Eliding leaves 24 of the 360 pixels free, and the tooltip carries the
        // full title for names that were cut.
        auto* box = new QCheckBox(withoutMnemonics(metrics.elidedText(title, Qt::ElideRight, contactChoiceWidth - 24)));
        // sendContactsToSelectedContact finds the box again by this name, so both places must
        // build it alike.
        box->setObjectName(QStringLiteral("contact-") + QString::number(candidate.uin));
        box->setFont(ClassicTheme::font());
        box->setToolTip(plainToolTip(title));
        layout->addWidget(box);
    }
    // Three contacts give 66. A single one gives 22, which the clamp below raises to 44, while
    // twelve give 264, which is held to 220 and scrolls.
    const int stackHeight = contactChoiceRowHeight * int(candidates.size());
    stack->setFixedSize(contactChoiceWidth, stackHeight);
    list->setWidget(stack);
    list->setFrameShape(QFrame::StyledPanel);
    list->setFrameShadow(QFrame::Sunken);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(candidates.size() > maximumSharedContacts ? Qt::ScrollBarAsNeeded
                                                                                : Qt::ScrollBarAlwaysOff);
    list->setFixedSize(contactListWidth,
                       std::clamp(stackHeight, contactListMinimumHeight, contactListMaximumHeight));
    return list;
}

} // namespace

void ContactListWindowController::toggleBlockedContact()
{
    const std::optional<Contact> contact = selectedContact();
    if (!contact || !onSetBlocked)
        return;
    // Asks for the opposite of what the state holds now. Nothing is changed locally; the menu text
    // follows m_state.blockedUINs when the menu is next updated.
    onSetBlocked(contact->uin, !m_state.blockedUINs.contains(contact->uin));
}

void ContactListWindowController::reportSelectedContact()
{
    if (const std::optional<Contact> contact = selectedContact(); contact && onReportContact)
        onReportContact(contact->uin);
}

void ContactListWindowController::showSelectedContactInfo()
{
    if (const std::optional<Contact> contact = selectedContact(); contact && onShowContactInfo)
        onShowContactInfo(contact->uin);
}

void ContactListWindowController::showSelectedContactHistory()
{
    if (const std::optional<Contact> contact = selectedContact(); contact && onShowContactHistory)
        onShowContactHistory(contact->uin);
}

// Collects the possible contacts, lets the user tick some in an alert, then passes the ticked ones
// to onSendContacts as cards. Recipient and candidates are copies taken before the alert, so a
// state change while it is open doesn't alter what the checkboxes stand for.
void ContactListWindowController::sendContactsToSelectedContact()
{
    const std::optional<Contact> recipient = selectedContact();
    if (!recipient)
        return;
    QList<Contact> candidates;
    for (const Contact& contact : m_state.contacts) {
        // Leaves out the recipient and the user's own entry. Without an active UIN the second
        // comparison is true for every contact, so only the recipient is skipped.
        if (contact.uin != recipient->uin && contact.uin != m_state.activeUIN)
            candidates.append(contact);
    }
    // Always available contacts first here, whatever the list's own sort option says.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Contact& a, const Contact& b) { return contactSortsBefore(a, b, true); });
    // With nobody to offer, no dialog opens at all.
    if (candidates.isEmpty())
        return;

    std::unique_ptr<QScrollArea> list = contactChoiceList(candidates);
    AlertRequest request;
    request.messageText = QStringLiteral("Send Contacts");
    request.informativeText =
        QStringLiteral("Choose up to 10 contacts to send to ") + contactLabel(*recipient) + QStringLiteral(".");
    request.accessoryView = list.get();
    request.buttonTitles = {QStringLiteral("Send"), QStringLiteral("Cancel")};
    request.style = AlertStyle::question;
    // The alert is modal and events keep running under it, so this controller may be destroyed
    // before it returns. The QPointer then turns null and must be tested before any member is
    // touched.
    QPointer<ContactListWindowController> alive(this);
    if (!confirmed(request, m_window.get()) || !alive)
        return;

    QList<SharedContactCard> cards;
    // Goes through the candidates in the order shown, so the cards keep that order. If twelve
    // boxes are ticked, the first ten are sent and the other two are dropped without a message.
    for (const Contact& candidate : candidates) {
        const auto* box = list->findChild<QCheckBox*>(QStringLiteral("contact-") + QString::number(candidate.uin));
        if (box && box->isChecked() && cards.size() < maximumSharedContacts)
            cards.append(SharedContactCard{candidate.uin, contactLabel(candidate)});
    }
    // Confirming with no box ticked ends here without a call.
    if (!cards.isEmpty() && onSendContacts)
        onSendContacts(recipient->uin, cards);
}

void ContactListWindowController::setSelectedContactAlias()
{
    const std::optional<Contact> contact = selectedContact();
    if (!contact)
        return;
    // Starts with the present alias, so confirming without an edit passes the same alias on, apart
    // from spaces at its ends.
    std::unique_ptr<QLineEdit> field = dialogTextField(contact->localAlias);
    AlertRequest request;
    request.messageText = QStringLiteral("Set Local Alias");
    request.informativeText = QStringLiteral("Alias for ") + contact->displayName + QStringLiteral(" (") +
                              QString::number(contact->uin) +
                              QStringLiteral("). Leave blank to use the profile name.");
    request.accessoryView = field.get();
    request.buttonTitles = {QStringLiteral("Save"), QStringLiteral("Cancel")};
    request.style = AlertStyle::question;
    QPointer<ContactListWindowController> alive(this);
    // A field holding only spaces is trimmed to an empty string, which is still passed on: that is
    // how an alias gets cleared. The alive test comes before onSetAlias because the closure is a
    // member.
    if (confirmed(request, m_window.get()) && alive && onSetAlias)
        onSetAlias(contact->uin, field->text().trimmed());
}

// Offers General and the named groups in a popup, preselects the contact's present group and
// passes the choice to onMoveToGroup. An empty group ID stands for General.
void ContactListWindowController::moveSelectedContact()
{
    const std::optional<Contact> contact = selectedContact();
    if (!contact)
        return;
    auto popup = std::make_unique<QComboBox>();
    popup->setObjectName(QStringLiteral("groupPopup"));
    popup->setFixedSize(300, 26);
    // General takes position 0, which shifts each named group by one: the group at index 2 of the
    // sorted list sits at position 3.
    popup->addItem(generalGroupName());
    const QList<ContactGroup> offered = groupsInSortOrder();
    for (const ContactGroup& group : offered)
        popup->addItem(group.name);
    if (contact->groupID) {
        const auto current = std::find_if(offered.begin(), offered.end(),
                                          [&](const ContactGroup& group) { return group.id == *contact->groupID; });
        // A group ID that isn't among the offered groups leaves the popup on its first item,
        // General.
        if (current != offered.end())
            popup->setCurrentIndex(int(current - offered.begin()) + 1);
    }
    AlertRequest request;
    request.messageText = QStringLiteral("Move to Group");
    request.accessoryView = popup.get();
    request.buttonTitles = {QStringLiteral("Move"), QStringLiteral("Cancel")};
    request.style = AlertStyle::question;
    QPointer<ContactListWindowController> alive(this);
    if (!confirmed(request, m_window.get()) || !alive)
        return;

    // Positions name the groups in the order of the state as it is now.
    const int position = popup->currentIndex();
    const QList<ContactGroup> current = groupsInSortOrder();
    std::optional<QString> groupID;
    // Undoes the shift by one: position 2 takes the group at index 1, and position 0 leaves
    // groupID empty for General.
    if (position >= 1 && position <= current.size())
        groupID = current.at(position - 1).id;
    if (onMoveToGroup)
        onMoveToGroup(contact->uin, groupID);
}

void ContactListWindowController::removeSelectedContact()
{
    // The copy keeps the UIN named in the question, so the confirmed removal hits that contact
    // even if the selection moves while the alert is open.
    const std::optional<Contact> contact = selectedContact();
    if (!contact)
        return;
    AlertRequest request;
    request.messageText = QStringLiteral("Remove ") + contactLabel(*contact) + QStringLiteral("?");
    request.informativeText =
        QStringLiteral("This removes UIN ") + QString::number(contact->uin) + QStringLiteral(" from your contact list.");
    request.buttonTitles = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    request.style = AlertStyle::warning;
    QPointer<ContactListWindowController> alive(this);
    if (confirmed(request, m_window.get()) && alive && onRemoveContact)
        onRemoveContact(contact->uin);
}

void ContactListWindowController::createGroup()
{
    // No group to rename means the dialog creates one.
    runGroupNameDialog(std::nullopt);
}

void ContactListWindowController::renameSelectedGroup()
{
    // The check matters beyond the missing selection: an empty optional passed on would turn the
    // rename into a create.
    if (const std::optional<ContactGroup> group = selectedGroup())
        runGroupNameDialog(group);
}

// Serves both creating and renaming; whether renaming holds a group decides the title, the
// starting text, the button and the closure that is called.
void ContactListWindowController::runGroupNameDialog(const std::optional<ContactGroup>& renaming)
{
    std::unique_ptr<QLineEdit> field = dialogTextField(renaming ? renaming->name : QString());
    AlertRequest request;
    request.messageText = renaming ? QStringLiteral("Rename Group") : QStringLiteral("Create Group");
    request.accessoryView = field.get();
    // The button title is read off messageText, so that must be set first, and a new wording of
    // the create title has to keep its first word.
    request.buttonTitles = {request.messageText.startsWith(QStringLiteral("Create")) ? QStringLiteral("Create")
                                                                                      : QStringLiteral("Rename"),
                            QStringLiteral("Cancel")};
    request.style = AlertStyle::question;
    QPointer<ContactListWindowController> alive(this);
    if (!confirmed(request, m_window.get()))
        return;
    // The field is a local, so reading it is fine before alive is tested; the closures below are
    // members and need that test.
    const QString name = field->text().trimmed();
    // A blank name is dropped quietly, and the dialog doesn't open again.
    if (name.isEmpty() || !alive)
        return;
    // The trimmed name is passed on without comparing it to the old name or to other groups here.
    if (!renaming && onCreateGroup)
        onCreateGroup(name);
    else if (renaming && onRenameGroup)
        onRenameGroup(renaming->id, name);
}

void ContactListWindowController::deleteSelectedGroup()
{
    // As with removing a contact, the copy ties the confirmed deletion to the group named in the
    // question, whatever is selected by then.
    const std::optional<ContactGroup> group = selectedGroup();
    if (!group)
        return;
    AlertRequest request;
    request.messageText = QStringLiteral("Delete ") + group->name + QStringLiteral("?");
    request.informativeText = QStringLiteral("Contacts in this group move to General.");
    request.buttonTitles = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    request.style = AlertStyle::warning;
    QPointer<ContactListWindowController> alive(this);
    if (confirmed(request, m_window.get()) && alive && onDeleteGroup)
        onDeleteGroup(group->id);
}

} // namespace zav
