#include "app/shell/AppDelegate.h"

#include "platform/ui/ModalDialogs.h"
#include "platform/ui/WindowBase.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace zav {

namespace {

// A window of the program's own, placed by the window manager. Menus are popups of their
// windows, and a window that bypasses the window manager is none of the user's: on X11 the
// tray icon is such a window, docked in the tray, and hiding it would leave the program
// with nothing on screen to bring it back from.
bool isProgramWindow(const QWidget* window)
{
    return window->isWindow() && !qobject_cast<const QMenu*>(window)
           && !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

// The program's shown windows, listed before any of them changes: a menu bar that goes
// takes its menus, themselves top-level popups, with it.
QList<QWidget*> shownWindows()
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && isProgramWindow(window))
            shown.append(window);
    }
    return shown;
}

// Whether the window's title bar offers to minimise it. Windows made without that button
// (the sign-in window, Preferences, dialogs) stay: a plain window manager may have nothing
// to bring a minimised window back from.
bool canBeMinimized(const QWidget* window)
{
    return window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
}

void setIdentifier(QAction* item, MacMenuIdentifier identifier)
{
    item->setProperty("identifier", rawValue(identifier));
}

void setShortcut(QAction* item, const QKeySequence& keys)
{
    item->setShortcut(keys);
    // The menu bar sits on some of the program's windows; its keys work in all of them.
    item->setShortcutContext(Qt::ApplicationShortcut);
}

} // namespace

QAction* AppDelegate::addItem(QMenu* menu, const QString& title, void (AppDelegate::*action)(),
                              std::optional<MacMenuIdentifier> identifier)
{
    QAction* item = menu->addAction(title);
    connect(item, &QAction::triggered, this, action);
    if (identifier)
        setIdentifier(item, *identifier);
    return item;
}

void AppDelegate::buildMainMenu()
{
    auto* application = new QMenu(QStringLiteral("Murvale"));
    application->setObjectName(QStringLiteral("applicationMenu"));
    addItem(application, QStringLiteral("About Murvale"), &AppDelegate::showAbout);
    application->addSeparator();
    setShortcut(addItem(application, QStringLiteral("Preferences…"), &AppDelegate::showPreferences,
                        MacMenuIdentifier::preferences),
                QKeySequence(Qt::CTRL | Qt::Key_Comma));
    application->addSeparator();
    QAction* hide = application->addAction(QStringLiteral("Hide Murvale"));
    connect(hide, &QAction::triggered, this, &AppDelegate::hideApplication);
    setShortcut(hide, QKeySequence(Qt::CTRL | Qt::Key_H));
    application->addSeparator();
    QAction* quit = application->addAction(QStringLiteral("Quit Murvale"));
    connect(quit, &QAction::triggered, this, &AppDelegate::requestQuit);
    setShortcut(quit, QKeySequence(Qt::CTRL | Qt::Key_Q));

    auto* account = new QMenu(QStringLiteral("My UIN"));
    account->setObjectName(QStringLiteral("accountMenu"));
    addItem(account, QStringLiteral("My Details…"), &AppDelegate::showAccountDetails, MacMenuIdentifier::accountDetails);
    addItem(account, QStringLiteral("Active Sessions…"), &AppDelegate::showActiveSessions,
            MacMenuIdentifier::activeSessions);
    addItem(account, QStringLiteral("Message Archive…"), &AppDelegate::showMessageArchive,
            MacMenuIdentifier::messageArchive);
    account->addSeparator();
    addItem(account, QStringLiteral("Security & Privacy…"), &AppDelegate::showSecurityPrivacy,
            MacMenuIdentifier::securityPrivacy);
    addItem(account, QStringLiteral("Notifications…"), &AppDelegate::showNotificationPreferences,
            MacMenuIdentifier::notifications);
    addItem(account, QStringLiteral("Change Password…"), &AppDelegate::showChangePassword,
            MacMenuIdentifier::changePassword);
    addItem(account, QStringLiteral("Change Active User…"), &AppDelegate::changeActiveUser,
            MacMenuIdentifier::changeActiveUser);
    account->addSeparator();
    addItem(account, QStringLiteral("Sign Out"), &AppDelegate::signOut, MacMenuIdentifier::signOut);
    for (QAction* item : account->actions()) {
        if (item->isSeparator())
            continue;
        // Menus read '&' as a mnemonic mark, so it is doubled to show; the accessibility
        // label is the plain title without its ellipsis.
        const QString title = item->text();
        item->setProperty("accessibilityLabel", QString(title).remove(QChar(0x2026)));
        item->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }

    auto* window = new QMenu(QStringLiteral("Window"));
    window->setObjectName(QStringLiteral("windowMenu"));
    setShortcut(addItem(window, QStringLiteral("Contact List"), &AppDelegate::showContacts),
                QKeySequence(Qt::CTRL | Qt::Key_0));
    window->addSeparator();
    QAction* minimize = window->addAction(QStringLiteral("Minimize"));
    connect(minimize, &QAction::triggered, this, &AppDelegate::minimizeActiveWindow);
    setShortcut(minimize, QKeySequence(Qt::CTRL | Qt::Key_M));

    auto* help = new QMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    setShortcut(addItem(help, QStringLiteral("Help Topics…"), &AppDelegate::showHelpTopics),
                QKeySequence(Qt::CTRL | Qt::Key_Question));
    help->addSeparator();
    addItem(help, QStringLiteral("About Murvale"), &AppDelegate::showAbout);

    m_mainMenu = {application, account, window, help};
    // Without a global menu bar the keys would only work while a menu is open; and quitting
    // is confirmed wherever it was asked for. Windows are taken in as they show, before they
    // appear; any already shown are taken in now.
    qApp->installEventFilter(this);
    for (QWidget* window : shownWindows())
        adoptWindow(window);
    for (QMenu* menu : std::as_const(m_mainMenu))
        connect(menu, &QMenu::aboutToShow, this, &AppDelegate::validateMainMenu);
}

void AppDelegate::buildStatusMenu()
{
    m_statusMenu = std::make_unique<QMenu>();
    m_statusMenu->setObjectName(QStringLiteral("statusMenu"));
    QMenu* menu = m_statusMenu.get();
    addItem(menu, QStringLiteral("Show Contact List"), &AppDelegate::showContacts);
    addItem(menu, QStringLiteral("Preferences…"), &AppDelegate::showPreferences, MacMenuIdentifier::preferences);
    menu->addSeparator();
    for (const PresenceStatus presence : allPresenceStatuses()) {
        QAction* item = menu->addAction(displayName(presence));
        item->setCheckable(true);
        item->setData(rawValue(presence));
        setIdentifier(item, MacMenuIdentifier::presence);
        item->setIcon(QIcon(QPixmap::fromImage(statusImage(m_images, presence, currentSkin()))));
        connect(item, &QAction::triggered, this, [this, item] { selectPresence(item); });
    }
    menu->addSeparator();
    addItem(menu, QStringLiteral("Sign Out"), &AppDelegate::signOut, MacMenuIdentifier::signOut);
    QAction* quit = menu->addAction(QStringLiteral("Quit Murvale"));
    connect(quit, &QAction::triggered, this, &AppDelegate::requestQuit);

    // Without a global menu bar, the tray menu also carries the main menu.
    menu->addSeparator();
    for (QMenu* submenu : std::as_const(m_mainMenu))
        menu->addMenu(submenu);

    connect(menu, &QMenu::aboutToShow, this, &AppDelegate::updateStatusMenu);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Every request to quit, from whichever menu or window, comes here first. The open
    // dialogs end first, as their Cancel would; then the quit is confirmed as always.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        ModalDialogs::closeAll();
        if (!m_quittingWithoutAsking && !confirmQuit()) {
            event->ignore();
            return true;
        }
    }
    // The user closing the contact list (the program closing it is no such request) quits
    // where there is no tray. The window stays until the quit goes ahead, so that it is
    // still there when the confirmation is cancelled.
    if (event->type() == QEvent::Close && event->spontaneous() && closingQuits(watched)) {
        event->ignore();
        QTimer::singleShot(0, this, &AppDelegate::requestQuit);
        return true;
    }
    if (event->type() == QEvent::Show) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            adoptWindow(widget);
    }
    // A window's own paint comes first, its widgets' follow in the same turn, and the turn
    // ends with the picture on the screen: the status item comes up a turn later.
    if (m_statusItemAwaitsPaint && event->type() == QEvent::Paint && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow()) {
        m_statusItemAwaitsPaint = false;
        QTimer::singleShot(0, this, &AppDelegate::installStatusItem);
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::adoptWindow(QWidget* window)
{
    if (!isProgramWindow(window))
        return;
    updateMenuBar(window);
    for (const QMenu* menu : std::as_const(m_mainMenu)) {
        for (QAction* item : menu->actions()) {
            if (!item->shortcut().isEmpty() && !window->actions().contains(item))
                window->addAction(item);
        }
    }
}

QMenuBar* AppDelegate::makeMenuBar(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    // Each bar has menus of its own over the shared items: a desktop's global menu takes
    // over the menus it is given, which one menu cannot be for several windows.
    for (const QMenu* menu : std::as_const(m_mainMenu)) {
        QMenu* copy = bar->addMenu(menu->title());
        copy->setObjectName(menu->objectName());
        copy->addActions(menu->actions());
        connect(copy, &QMenu::aboutToShow, this, &AppDelegate::validateMainMenu);
    }
    return bar;
}

void AppDelegate::updateMenuBar(QWidget* window)
{
    // Where the desktop shows a global menu bar, every window hands its menus to it.
    if (m_desktop.hasGlobalMenuBar()) {
        static const char* const handedOver = "zavMenuBarHandedOver";
        if (!window->property(handedOver).toBool()) {
            window->setProperty(handedOver, true);
            makeMenuBar(window);
        }
        return;
    }
    // A tray menu carries the main menu where the desktop has a tray. Without one, each
    // window of the program shows the bar itself, growing by its height so that nothing of
    // the fixed layout is covered; a window kept above another (the voice recorder above its
    // message window) goes without, as the window below has it. The contact list, too narrow
    // for a bar, carries the menus in its Menu button instead.
    auto* framed = qobject_cast<WindowBase*>(window);
    if (!framed)
        return;
    const QWindow* handle = framed->windowHandle();
    const bool wanted = !m_desktop.hasSystemTray() && !(handle && handle->transientParent());
    if (wanted && !framed->menuBar())
        framed->setMenuBar(makeMenuBar(framed));
    else if (!wanted && framed->menuBar())
        framed->removeMenuBar();
}

QList<QMenu*> AppDelegate::menusForWindows() const
{
    return m_desktop.windowsCarryMainMenu() ? m_mainMenu : QList<QMenu*>();
}

void AppDelegate::followDesktop()
{
    const bool tray = m_desktop.hasSystemTray();
    if (tray == m_trayShown)
        return;
    m_trayShown = tray;
    // An icon shown while there was no tray is not in the tray that came since: it is
    // shown anew to be docked there.
    if (tray && m_statusItem) {
        m_statusItem->trayIcon().hide();
        m_statusItem->trayIcon().show();
    }
    // Hidden windows follow as they are shown again.
    const QList<QWidget*> shown = shownWindows();
    for (QWidget* window : shown)
        updateMenuBar(window);
    if (m_coordinator)
        m_coordinator->systemTrayChanged();
    // The windows hidden while the tray led back to them would now be out of reach, with the
    // program running unseen: it comes forward, as when it is started again.
    if (!tray && shown.isEmpty() && m_coordinator)
        m_coordinator->reopen();
}

bool AppDelegate::closingQuits(const QObject* window) const
{
    if (!m_coordinator || m_desktop.hasSystemTray())
        return false;
    // The program's main window: the contact list, or the sign-in window while nobody is
    // signed in. One shown to add another account leaves the contact list on screen.
    return m_coordinator->isContactListWindow(window) || (m_coordinator->isSignInWindow(window) && !isSignedIn());
}

void AppDelegate::hideApplication()
{
    const bool tray = m_desktop.hasSystemTray();
    for (QWidget* window : shownWindows()) {
        if (tray)
            window->hide();
        else if (canBeMinimized(window))
            window->showMinimized();
    }
}

void AppDelegate::minimizeActiveWindow()
{
    if (QWidget* window = QApplication::activeWindow(); window && canBeMinimized(window))
        window->showMinimized();
}

} // namespace zav
