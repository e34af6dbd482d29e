#pragma once

#include "app/preferences/MacPreferences.h"
#include "app/windows/contactlist/CollapsedGroupsStore.h"
#include "app/windows/contactlist/ContactMenuContext.h"
#include "app/windows/contactlist/ContactRow.h"
#include "app/windows/contactlist/ContactRowPresentation.h"
#include "app/windows/contactlist/ContactRowsBuilder.h"
#include "app/windows/contactlist/MacContactCommand.h"
#include "domain/ApplicationState.h"
#include "domain/SharedContactCard.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;

namespace zav {

class ClassicListFrameView;
class ClassicPanelView;
class ClassicSurfaceButton;
class ContactListModel;
class ContactListRowDelegate;
class ContactListTableView;
class UserDefaults;

// The narrow, tall contact-list window: an "Add contact" button, the search field, the
// contact table in a framed well, a "Menu" button and the status button. It shows the
// signed-in account's groups and contacts and turns every request into a call of one of
// its closures, which the coordinator fills; it never changes the application state.
class ContactListWindowController final : public QObject {
    Q_OBJECT

public:
    // The selection carried across a rebuild: the account it belongs to and a contact's
    // UIN or a group's name.
    struct SelectionKey {
        quint64 owner = 0;
        std::variant<quint64, QString> key;
    };

    explicit ContactListWindowController(UserDefaults& defaults, QObject* parent = nullptr);
    ~ContactListWindowController() override;

    // Requests, filled by the coordinator; an unset one makes its request do nothing.
    std::function<void(quint64)> onOpenConversation;
    std::function<void(PresenceStatus)> onPresenceChange;
    std::function<void()> onPreferences;
    std::function<void()> onSignOut;
    std::function<void()> onAddContact;
    std::function<void()> onAuthorizationRequests;
    std::function<void(quint64, bool)> onSetBlocked;
    std::function<void(quint64)> onReportContact;
    std::function<void(quint64)> onShowContactInfo;
    std::function<void(quint64)> onShowContactHistory;
    std::function<void(quint64, QList<SharedContactCard>)> onSendContacts;
    std::function<void()> onShowProfile;
    std::function<void()> onShowSessions;
    std::function<void()> onShowArchive;
    std::function<void()> onShowSecurity;
    std::function<void()> onChangeActiveUser;
    std::function<void()> onAddAnotherAccount;
    std::function<void()> onShowHelp;
    std::function<void()> onShowAbout;
    std::function<void()> onShowBlockedUsers;
    std::function<void(QString)> onCreateGroup;
    std::function<void(QString, QString)> onRenameGroup;
    std::function<void(QString)> onDeleteGroup;
    std::function<void(quint64, QString)> onSetAlias;
    std::function<void(quint64, std::optional<QString>)> onMoveToGroup;
    std::function<void(quint64)> onRemoveContact;
    // Menus the Menu button carries below its own items: the program's main menu where the
    // desktop shows it nowhere else. Unset or empty: none.
    std::function<QList<QMenu*>()> carriedMenus;

    QWidget* window() const { return m_window.get(); }
    void showWindow();

    void render(const ApplicationState& state);
    // The only writer of the classic look's current skin.
    void apply(const MacPreferences& preferences);

    // The text after "Current status: " in the status button's tooltip.
    static QString connectionDescription(const ConnectionState& connection);

    const ApplicationState& state() const { return m_state; }
    const MacPreferences& preferences() const { return m_preferences; }
    const QList<ContactRow>& rows() const;
    const QSet<QString>& collapsedGroups() const { return m_collapsedGroups; }
    std::optional<quint64> collapseOwnerUIN() const { return m_collapseOwnerUIN; }

    QLineEdit* searchField() const { return m_searchField; }
    ContactListTableView* table() const { return m_table; }
    ClassicListFrameView* listFrame() const { return m_listFrame; }
    ClassicSurfaceButton* addContactButton();
    ClassicSurfaceButton* menuButton();
    ClassicSurfaceButton* statusButton();

    // Rows.
    std::optional<SelectionKey> currentSelectionKey() const;
    void rebuildRows(const std::optional<SelectionKey>& restoring);
    void setGroup(const QString& name, std::optional<bool> expanded);
    QSet<QString> loadCollapsedGroups(quint64 uin) const;
    void saveCollapsedGroups(const QSet<QString>& names, quint64 uin);
    std::optional<Contact> selectedContact() const;
    std::optional<ContactGroup> selectedGroup() const;

    // Window actions.
    void addContact();
    void openSelectedContact();
    void showPreferences();
    void showAuthorizationRequests();
    void signOut();
    void showProfile();
    void showSessions();
    void showArchive();
    void showSecurity();
    void changeActiveUser();
    void addAnotherAccount();
    void showHelp();
    void showAbout();
    void showBlockedUsers();
    void exitApplication();
    void showPresenceMenu();
    void showMainMenu();
    void presenceMenuSelected(const QAction* item);
    void toggleGroup(const QString& name, bool expanded);

    // The two pop-up menus, built afresh each time they open.
    std::unique_ptr<QMenu> makePresenceMenu();
    std::unique_ptr<QMenu> makeMainMenu();

    // The context menu.
    QMenu* contactMenu() const { return m_contactMenu; }
    QAction* blockMenuItem() const { return m_blockMenuItem; }
    QAction* contactMenuItem(MacContactCommand command) const { return m_contactMenuItems.at(command); }
    const QList<QAction*>& contactOnlyMenuItems() const { return m_contactOnlyMenuItems; }
    const QList<QAction*>& groupOnlyMenuItems() const { return m_groupOnlyMenuItems; }
    const QList<QAction*>& emptyOnlyMenuItems() const { return m_emptyOnlyMenuItems; }
    // openedByMouse: the menu opens for a right click (below the rows it clears the
    // selection); otherwise it follows the selected row.
    ContactMenuContext contactMenuContext(bool openedByMouse);
    void updateContactMenu(const ContactMenuContext& context);
    void menuNeedsUpdate(bool openedByMouse);

    // Contact commands.
    void toggleBlockedContact();
    void reportSelectedContact();
    void showSelectedContactInfo();
    void showSelectedContactHistory();
    void sendContactsToSelectedContact();
    void setSelectedContactAlias();
    void moveSelectedContact();
    void removeSelectedContact();
    void createGroup();
    void renameSelectedGroup();
    void deleteSelectedGroup();
    void runGroupNameDialog(const std::optional<ContactGroup>& renaming);

private:
    void buildWindow();
    void buildContactMenu();
    void layoutViews();
    void adoptCollapsedGroups(std::optional<quint64> owner);
    ContactRowsAppearance rowsAppearance() const;
    void restoreSelection(const std::optional<SelectionKey>& key);
    std::optional<QList<Contact>> changedInPlace(const ApplicationState& next) const;
    QString query() const;
    bool signedIn() const { return m_state.activeUIN.has_value(); }
    std::optional<ContactGroup> groupNamed(const QString& name) const;
    QList<ContactGroup> groupsInSortOrder() const;
    ContactMenuContext contextOfRow(int row) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    CollapsedGroupsStore m_collapsedGroupsStore;
    ApplicationState m_state;
    MacPreferences m_preferences;
    QSet<QString> m_collapsedGroups;
    std::optional<quint64> m_collapseOwnerUIN;
    ContactRowsBuilder m_builder;

    std::unique_ptr<QWidget> m_window;
    ClassicPanelView* m_panel = nullptr;
    QLineEdit* m_searchField = nullptr;
    ContactListTableView* m_table = nullptr;
    ContactListModel* m_model = nullptr;
    ContactListRowDelegate* m_delegate = nullptr;
    ClassicListFrameView* m_listFrame = nullptr;
    ClassicSurfaceButton* m_addContactButton = nullptr;
    ClassicSurfaceButton* m_menuButton = nullptr;
    ClassicSurfaceButton* m_statusButton = nullptr;
    std::unique_ptr<QMenu> m_poppedMenu;

    QMenu* m_contactMenu = nullptr;
    QAction* m_blockMenuItem = nullptr;
    std::map<MacContactCommand, QAction*> m_contactMenuItems;
    QList<QAction*> m_contactOnlyMenuItems;
    QList<QAction*> m_groupOnlyMenuItems;
    QList<QAction*> m_emptyOnlyMenuItems;
};

} // namespace zav
