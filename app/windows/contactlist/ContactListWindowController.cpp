/*
 * Builds the contact-list window and keeps its rows in step with the application state, the search
 * text, the collapsed groups and the preferences. A render notes the selection as an account plus
 * a contact or group name, adopts the account's collapsed groups, and then either updates the
 * changed rows in place or rebuilds the list. Search edits, group toggles and changed preferences
 * go through the same rebuild, which ends by finding the noted selection again. That selection
 * must be read before the state or the rows are replaced, because it is resolved from a row number
 * in the old rows.
 */
#include "app/windows/contactlist/ContactListWindowController.h"

#include "app/theme/ClassicListFrameView.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "app/windows/contactlist/ContactListModel.h"
#include "app/windows/contactlist/ContactListRowDelegate.h"
#include "app/windows/contactlist/ContactListTableView.h"
#include "app/windows/contactlist/ContactOrdering.h"
#include "app/windows/contactlist/PlainText.h"
#include "platform/graphics/FrameGeometry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

namespace zav {

namespace {

constexpr int initialWidth = 120;
constexpr int initialHeight = 540;
constexpr int minimumWidth = 116;
constexpr int minimumHeight = 400;
constexpr qreal margin = 6;
constexpr qreal gap = 4;
constexpr qreal buttonHeight = 23;
constexpr qreal searchFieldHeight = 22;
constexpr qreal listInset = 2;

QString productName()
{
    return QStringLiteral("Murvale");
}

// Compares where the characters are stored, not the characters. True means equal texts; false may
// still mean two equal texts stored apart, so a caller needs a full comparison to fall back on.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

// The next state copies the contacts it leaves alone, and a copy shares its texts: telling
// those apart by where their texts are stored spares comparing every name on each update.
bool unchangedCopy(const Contact& a, const Contact& b)
{
    // The has_value comparison comes before the texts: once both agree on having a group, testing
    // a's alone is enough to dereference both.
    return a.uin == b.uin && a.presence == b.presence && a.unreadCount == b.unreadCount &&
           a.birthdayToday == b.birthdayToday && a.mobileOnline == b.mobileOnline &&
           sameText(a.displayName, b.displayName) && sameText(a.localAlias, b.localAlias) &&
           a.groupID.has_value() == b.groupID.has_value() && (!a.groupID || sameText(*a.groupID, *b.groupID));
}

} // namespace

ContactListWindowController::ContactListWindowController(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_collapsedGroupsStore(defaults)
    , m_state(ApplicationState::signedOut(true))
    , m_preferences(MacPreferences::fallback())
{
    // layoutViews dereferences the panel, the buttons, the search field and the table, so it has
    // to follow buildWindow.
    buildWindow();
    buildContactMenu();
    layoutViews();
}

// Defined here, where QMenu and QWidget are complete types, because the unique_ptr members need
// that to delete them.
ContactListWindowController::~ContactListWindowController() = default;

void ContactListWindowController::buildWindow()
{
    // The window has no parent, so the unique_ptr owns it; the panel and the widgets on it are
    // deleted with it.
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("contactListWindow"));
    m_window->setWindowTitle(productName());
    m_window->setMinimumSize(minimumWidth, minimumHeight);
    m_window->resize(initialWidth, initialHeight);
    // Installed before the child widgets exist. A hidden widget gets its resize event no sooner
    // than when it is shown, so layoutViews is not reached through the filter while the window is
    // being built.
    m_window->installEventFilter(this);

    m_panel = new ClassicPanelView(m_window.get());
    m_panel->setPanelColor(ClassicTheme::contactListPanelColor());

    m_searchField = new QLineEdit(m_panel);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Find contact"));
    m_searchField->setFont(ClassicTheme::font());
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setAccessibleName(QStringLiteral("Find contact"));
    ClassicTheme::styleTextField(m_searchField);
    // The selection key is worked out from the old rows before rebuildRows replaces them.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { rebuildRows(currentSelectionKey()); });

    m_listFrame = new ClassicListFrameView(m_panel);
    m_listFrame->setObjectName(QStringLiteral("listFrame"));
    m_table = new ContactListTableView(m_listFrame);
    m_table->setObjectName(QStringLiteral("contactTable"));
    m_table->setAccessibleName(QStringLiteral("Contacts"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Parented to the controller, so it is deleted after the window member, and with it the table
    // and the delegate that refer to the model.
    m_model = new ContactListModel(this);
    m_table->setModel(m_model);
    m_delegate = new ContactListRowDelegate(*m_model, m_table);
    m_table->setItemDelegate(m_delegate);
    QPalette palette = m_table->palette();
    palette.setColor(QPalette::Base, ClassicTheme::listBackgroundColor());
    m_table->setPalette(palette);

    connect(m_table, &QAbstractItemView::doubleClicked, this, [this] { openSelectedContact(); });
    // The closures are stored in the table, so they hold a guarded pointer and do nothing once the
    // controller is gone.
    QPointer<ContactListWindowController> weakSelf(this);
    m_table->setSelectedGroupExpanded = [weakSelf](std::optional<bool> expanded) {
        if (!weakSelf)
            return false;
        const int row = weakSelf->m_table->selectedRow();
        // Answering false hands the key back to the list, so Left, Right, Space and Return keep
        // their usual meaning on a contact row.
        if (row < 0 || row >= weakSelf->rows().size() || !weakSelf->rows().at(row).isGroup())
            return false;
        weakSelf->setGroup(weakSelf->rows().at(row).asGroup().name, expanded);
        // The key counts as taken even when setGroup returns early because a search is on.
        return true;
    };
    m_table->hasGroupHeaderButton = [weakSelf](int row) {
        return weakSelf && row < weakSelf->rows().size() && weakSelf->m_model->presentation(row).isGroup &&
               weakSelf->m_model->presentation(row).headerEnabled;
    };
    m_table->groupHeaderClicked = [weakSelf](int row) {
        if (!weakSelf || row >= weakSelf->rows().size() || !weakSelf->m_model->presentation(row).isGroup)
            return;
        // Held by value so that the group name stays valid while toggleGroup rebuilds the rows.
        const ContactRowPresentation header = weakSelf->m_model->presentation(row);
        weakSelf->toggleGroup(header.groupName, header.expanded);
    };
    m_table->contextMenuRequested = [weakSelf](const QPoint& at, bool fromMouse) {
        if (!weakSelf)
            return;
        // The items are brought up to date for the clicked or selected row before the menu
        // appears.
        weakSelf->menuNeedsUpdate(fromMouse);
        weakSelf->m_contactMenu->popup(at);
    };

    // These accessors create their buttons on first call. Calling them here fills the member
    // pointers that layoutViews and render use directly.
    addContactButton();
    menuButton();
    statusButton();
}

ClassicSurfaceButton* ContactListWindowController::addContactButton()
{
    if (!m_addContactButton) {
        m_addContactButton =
            new ClassicSurfaceButton(QStringLiteral("Add contact"), ClassicSurfaceButtonKind::addContact, m_panel);
        m_addContactButton->setObjectName(QStringLiteral("addContactButton"));
        m_addContactButton->setFont(ClassicTheme::font());
        // A click on the button leaves the keyboard focus where it was, for instance in the search
        // field.
        m_addContactButton->setFocusPolicy(Qt::NoFocus);
        m_addContactButton->setToolTip(QStringLiteral("Search the Global Directory"));
        m_addContactButton->setAccessibleName(QStringLiteral("Add contact"));
        m_addContactButton->setEnabled(static_cast<bool>(onAddContact));
        connect(m_addContactButton, &QAbstractButton::clicked, this, [this] { addContact(); });
    }
    return m_addContactButton;
}

ClassicSurfaceButton* ContactListWindowController::menuButton()
{
    if (!m_menuButton) {
        m_menuButton = new ClassicSurfaceButton(QStringLiteral("Menu"), ClassicSurfaceButtonKind::menu, m_panel);
        m_menuButton->setObjectName(QStringLiteral("menuButton"));
        m_menuButton->setFont(ClassicTheme::font());
        m_menuButton->setFocusPolicy(Qt::NoFocus);
        m_menuButton->setToolTip(QStringLiteral("Menu"));
        m_menuButton->setAccessibleName(QStringLiteral("Menu"));
        connect(m_menuButton, &QAbstractButton::clicked, this, [this] { showMainMenu(); });
    }
    return m_menuButton;
}

ClassicSurfaceButton* ContactListWindowController::statusButton()
{
    if (!m_statusButton) {
        m_statusButton =
            new ClassicSurfaceButton(displayName(PresenceStatus::offline), ClassicSurfaceButtonKind::status, m_panel);
        m_statusButton->setObjectName(QStringLiteral("statusButton"));
        m_statusButton->setFont(ClassicTheme::font());
        m_statusButton->setFocusPolicy(Qt::NoFocus);
        m_statusButton->setAccessibleName(QStringLiteral("Current status"));
        connect(m_statusButton, &QAbstractButton::clicked, this, [this] { showPresenceMenu(); });
    }
    return m_statusButton;
}

void ContactListWindowController::showWindow()
{
    m_window->show();
}

bool ContactListWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Resize)
        layoutViews();
    // The filter just watches: the base class returns false, so the window still handles the event
    // itself.
    return QObject::eventFilter(watched, event);
}

// Frames are measured from the bottom-left corner: the status button, the menu button above
// it, then the list, which takes the height the search field and the add button at the top
// leave over.
void ContactListWindowController::layoutViews()
{
    const int panelHeight = m_window->height();
    m_panel->setGeometry(0, 0, m_window->width(), panelHeight);

    // Kept at 1 or more so that a very narrow window cannot give a zero or negative width.
    const qreal w = std::max<qreal>(m_window->width() - 2 * margin, 1);
    const qreal statusY = margin;
    const qreal menuY = statusY + buttonHeight + gap;
    const qreal addY = panelHeight - margin - buttonHeight;
    const qreal searchY = addY - gap - searchFieldHeight;
    const qreal listY = menuY + buttonHeight + gap;
    // At the initial height of 540 the add button starts at 511, the search field at 485 and the
    // list at 60, which leaves the list 485 - 4 - 60 = 421 pixels. At the minimum height of 400 it
    // gets 281.
    const qreal listHeight = std::max<qreal>(1, (searchY - gap) - listY);

    m_statusButton->setGeometry(frameFromBottomLeft(QRectF(margin, statusY, w, buttonHeight), panelHeight));
    m_menuButton->setGeometry(frameFromBottomLeft(QRectF(margin, menuY, w, buttonHeight), panelHeight));
    m_addContactButton->setGeometry(frameFromBottomLeft(QRectF(margin, addY, w, buttonHeight), panelHeight));
    m_searchField->setGeometry(frameFromBottomLeft(QRectF(margin, searchY, w, searchFieldHeight), panelHeight));
    m_listFrame->setGeometry(frameFromBottomLeft(QRectF(margin, listY, w, listHeight), panelHeight));
    const int inset = int(listInset);
    // Reads the frame's new size, so the frame has to be placed first. The inset leaves the
    // frame's border uncovered on its four sides.
    m_table->setGeometry(QRect(QPoint(0, 0), m_listFrame->size()).adjusted(inset, inset, -inset, -inset));
}

const QList<ContactRow>& ContactListWindowController::rows() const
{
    return m_model->rows();
}

QString ContactListWindowController::query() const
{
    return searchQuery(m_searchField->text());
}

void ContactListWindowController::render(const ApplicationState& state)
{
    const std::optional<SelectionKey> key = currentSelectionKey();
    adoptCollapsedGroups(state.activeUIN);
    // Compares the next state with m_state, so it must run before m_state is overwritten. An
    // account switch gives nullopt, and the rebuild that follows picks up the collapsed groups
    // just adopted.
    const std::optional<QList<Contact>> inPlace = changedInPlace(state);
    // The list shows no messages; holding them would make the store copy what it changes next.
    m_state = state.withoutConversations();

    if (m_state.activeUIN)
        m_window->setWindowTitle(
            literalWindowTitle(m_state.displayName + QStringLiteral(" (") + QString::number(*m_state.activeUIN) + ')'));
    else
        m_window->setWindowTitle(productName());

    // A render for a contact's change leaves the status button as it is: it repaints only
    // when the presence it shows changes (a new text repaints by itself).
    m_statusButton->setText(displayName(m_state.selectedPresence));
    if (m_statusButton->presence() != m_state.selectedPresence) {
        m_statusButton->setPresence(m_state.selectedPresence);
        m_statusButton->update();
    }
    m_statusButton->setToolTip(QStringLiteral("Current status: ") + connectionDescription(m_state.connection));

    // Every row stays where it is: the same rows would be rebuilt and the same selection
    // restored, so only the changed contacts' rows are updated.
    if (inPlace) {
        m_model->updateInPlace(*inPlace, rowsAppearance());
        restoreSelection(key);
    } else {
        rebuildRows(key);
    }
}

// The contacts that changed when nothing else did and none of them changes its row: the
// same account, groups and blocked users, the same contacts in the same order, each with
// its label and group, and its availability while available contacts sort first. Chunks
// of contacts the next list still shares with the last one are skipped unread, so a
// change of one contact costs the same in a short list as in a long one.
std::optional<QList<Contact>> ContactListWindowController::changedInPlace(const ApplicationState& next) const
{
    const ContactList& last = m_state.contacts;
    // Nullopt asks the caller for a full rebuild. The size check also keeps the paired indexing
    // below within both lists.
    if (next.activeUIN != m_state.activeUIN || next.contacts.size() != last.size() ||
        !(next.groups == m_state.groups) || next.blockedUINs != m_state.blockedUINs)
        return std::nullopt;
    // An empty list, unlike nullopt, means that the rows stand and no contact changed.
    if (next.contacts.isSharedWith(last))
        return QList<Contact>();
    const bool byStatus = m_preferences.isEnabled(MacPreferenceOption::sortByStatus);
    QList<Contact> changed;
    const qsizetype chunks = next.contacts.chunkCount();
    for (qsizetype chunk = next.contacts.nextUnsharedChunk(last, 0); chunk < chunks;
         chunk = next.contacts.nextUnsharedChunk(last, chunk + 1)) {
        // The last chunk may be partly filled. If the capacity were 64, chunk 1 of 100 contacts
        // would run from 64 up to 100 rather than 128.
        const qsizetype end = std::min(next.contacts.size(), (chunk + 1) * ContactList::chunkCapacity);
        for (qsizetype i = chunk * ContactList::chunkCapacity; i < end; ++i) {
            const Contact& before = last.at(i);
            const Contact& after = next.contacts.at(i);
            // Another UIN at the same position means that contacts were added, removed or
            // reordered.
            if (before.uin != after.uin)
                return std::nullopt;
            // The cheap test comes first; a full comparison then catches equal contacts whose
            // texts are stored apart.
            if (unchangedCopy(before, after) || before == after)
                continue;
            // With sorting by status on, a contact that turns available forces a rebuild, while
            // one that moves between two available presences is added to the list of changes.
            if (contactLabel(before) != contactLabel(after) || before.groupID != after.groupID ||
                (byStatus && isAvailable(before.presence) != isAvailable(after.presence)))
                return std::nullopt;
            changed.append(after);
        }
    }
    return changed;
}

void ContactListWindowController::adoptCollapsedGroups(std::optional<quint64> owner)
{
    // For the same account the set in memory stays as it is, so frequent renders do not read the
    // store again. Signing out empties the set.
    if (owner == m_collapseOwnerUIN)
        return;
    m_collapseOwnerUIN = owner;
    m_collapsedGroups = owner ? loadCollapsedGroups(*owner) : QSet<QString>();
}

void ContactListWindowController::apply(const MacPreferences& preferences)
{
    // Compared with the theme's current skin rather than with m_preferences, so the skin is
    // applied even when the preferences equal the ones already held.
    if (preferences.visualSkin != ClassicTheme::currentSkin()) {
        ClassicTheme::setCurrentSkin(preferences.visualSkin);
        m_statusButton->update();
        m_table->viewport()->update();
    }
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;

    const bool onTop = m_preferences.isEnabled(MacPreferenceOption::alwaysOnTop);
    if (m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
        // Changing a window flag makes Qt hide the window, so its visibility is noted first and
        // restored afterwards. The test above avoids this flicker when the flag already matches.
        const bool wasVisible = m_window->isVisible();
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (wasVisible)
            m_window->show();
    }
    rebuildRows(currentSelectionKey());
}

QString ContactListWindowController::connectionDescription(const ConnectionState& connection)
{
    // Each as call asks for the alternative that kind() has just named, which is why its result is
    // dereferenced unchecked. A new case must keep that pairing.
    switch (connection.kind()) {
    case ConnectionState::Case::offline: {
        const auto& reason = connection.as<ConnectionState::Offline>()->reason;
        return reason ? *reason : QStringLiteral("Offline");
    }
    case ConnectionState::Case::connecting:
        return QStringLiteral("Connecting (attempt %1)\u2026").arg(connection.as<ConnectionState::Connecting>()->attempt);
    case ConnectionState::Case::online:
        return displayName(connection.as<ConnectionState::Online>()->presence);
    case ConnectionState::Case::waiting:
        return QStringLiteral("Waiting to reconnect (%1)").arg(connection.as<ConnectionState::Waiting>()->attempt);
    case ConnectionState::Case::updateRequired:
        return QStringLiteral("Update required");
    case ConnectionState::Case::signedOut:
        // Leaves the switch for the shared return below, which also gives the function a result
        // for an unlisted value.
        break;
    }
    return QStringLiteral("Signed out");
}

std::optional<ContactListWindowController::SelectionKey> ContactListWindowController::currentSelectionKey() const
{
    if (!m_state.activeUIN)
        return std::nullopt;
    // A row number would not survive a rebuild that inserts or removes rows above it, so the key
    // names the contact or group instead.
    const int row = m_table->selectedRow();
    if (row < 0 || row >= rows().size())
        return std::nullopt;
    const ContactRow& selected = rows().at(row);
    if (selected.isGroup())
        return SelectionKey{*m_state.activeUIN, selected.asGroup().name};
    return SelectionKey{*m_state.activeUIN, selected.asContact().uin};
}

void ContactListWindowController::rebuildRows(const std::optional<SelectionKey>& restoring)
{
    // The initialisers are positional: search text, collapsed groups, then whether to sort by
    // status.
    ContactRowsRequest request{query(), m_collapsedGroups, m_preferences.isEnabled(MacPreferenceOption::sortByStatus)};
    m_model->setRows(m_builder.build(m_state.groups, m_state.contacts, request), rowsAppearance());

    // Comes after setRows because the key is looked up in the new rows.
    restoreSelection(restoring);
}

// Only within the same account: the first row showing the contact or a header of that name.
void ContactListWindowController::restoreSelection(const std::optional<SelectionKey>& key)
{
    // Stays -1 without a key or for another account, and selectRow then clears the selection.
    int target = -1;
    if (key && m_state.activeUIN && *m_state.activeUIN == key->owner) {
        if (const auto* uin = std::get_if<quint64>(&key->key))
            target = m_model->firstRowOfContact(*uin);
        else
            target = m_model->firstRowOfHeader(std::get<QString>(key->key));
    }
    // Selecting must not scroll the list.
    const int scrolledTo = m_table->verticalScrollBar()->value();
    // Skipped when the row is already selected, so an unchanged selection is not cleared and set
    // again.
    if (target != m_table->selectedRow())
        m_table->selectRow(target);
    // The scroll bar clamps the old value if the new list is shorter.
    m_table->verticalScrollBar()->setValue(scrolledTo);
}

ContactRowsAppearance ContactListWindowController::rowsAppearance() const
{
    ContactRowsAppearance appearance;
    appearance.blockedUINs = m_state.blockedUINs;
    // Taken from the same query that rebuildRows hands to the builder, so the rows and their look
    // agree on whether a search is on.
    appearance.filtering = !query().isEmpty();
    appearance.collapsedGroups = m_collapsedGroups;
    appearance.userTooltips = m_preferences.isEnabled(MacPreferenceOption::userTooltips);
    appearance.highlightUnread = m_preferences.isEnabled(MacPreferenceOption::highlightUnread);
    return appearance;
}

void ContactListWindowController::setGroup(const QString& name, std::optional<bool> expanded)
{
    // During a search the collapsed set and its stored copy stay as they were.
    if (!query().isEmpty())
        return;
    // A wish of true expands and false collapses. With none, a name missing from the set is
    // collapsed and one already in it is expanded.
    const bool collapse = expanded ? !*expanded : !m_collapsedGroups.contains(name);
    if (collapse)
        m_collapsedGroups.insert(name);
    else
        m_collapsedGroups.remove(name);
    if (m_state.activeUIN) {
        saveCollapsedGroups(m_collapsedGroups, *m_state.activeUIN);
        // Selects the group's header, so a contact that was selected inside a group being
        // collapsed gives way to that header. The key copies the name before the rows are
        // replaced.
        rebuildRows(SelectionKey{*m_state.activeUIN, name});
    } else {
        // Signed out there is no account to save under, so the change lives in memory until
        // another account is adopted.
        rebuildRows(std::nullopt);
    }
}

QSet<QString> ContactListWindowController::loadCollapsedGroups(quint64 uin) const
{
    return m_collapsedGroupsStore.load(uin);
}

void ContactListWindowController::saveCollapsedGroups(const QSet<QString>& names, quint64 uin)
{
    m_collapsedGroupsStore.save(names, uin);
}

std::optional<Contact> ContactListWindowController::selectedContact() const
{
    const int row = m_table->selectedRow();
    // The range test has to precede the access, as selectedRow gives -1 when nothing is selected.
    if (row < 0 || row >= rows().size() || !rows().at(row).isContact())
        return std::nullopt;
    return rows().at(row).asContact();
}

std::optional<ContactGroup> ContactListWindowController::selectedGroup() const
{
    // A right click on a header does not select it, so the clicked row takes precedence. With a
    // contact selected in row 5 and a right click on a header in row 3, row 3 decides; after the
    // keyboard opens the menu, the clicked row is -1 and the selection decides.
    const int row = m_table->clickedRow() >= 0 ? m_table->clickedRow() : m_table->selectedRow();
    if (row < 0 || row >= rows().size() || !rows().at(row).isGroup())
        return std::nullopt;
    const QString& name = rows().at(row).asGroup().name;
    // The general group's header yields no group, so commands that ask for the selected group find
    // none there.
    if (name == generalGroupName())
        return std::nullopt;
    return groupNamed(name);
}

std::optional<ContactGroup> ContactListWindowController::groupNamed(const QString& name) const
{
    for (const ContactGroup& group : m_state.groups) {
        // If two groups share a name, the first in the state's order is returned.
        if (group.name == name)
            return group;
    }
    return std::nullopt;
}

QList<ContactGroup> ContactListWindowController::groupsInSortOrder() const
{
    QList<ContactGroup> ordered = m_state.groups;
    // Sorts a copy and leaves the state untouched. Being stable, it keeps groups with equal
    // sortOrder in their given order: A(2), B(1), C(1) becomes B, C, A.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ContactGroup& a, const ContactGroup& b) { return a.sortOrder < b.sortOrder; });
    return ordered;
}

void ContactListWindowController::toggleGroup(const QString& name, bool expanded)
{
    // The argument is the header's present condition, so its opposite is what setGroup is asked
    // for.
    setGroup(name, !expanded);
    // Gives the list the keyboard focus, so the next Left, Right or Space acts on the header that
    // setGroup has selected.
    m_table->setFocus(Qt::MouseFocusReason);
}

} // namespace zav

#include "moc_ContactListWindowController.cpp"
