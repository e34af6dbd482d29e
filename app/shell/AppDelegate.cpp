#include "app/shell/AppDelegate.h"

#include "app/theme/ClassicTheme.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ModalDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace zav {

namespace {

using namespace std::chrono_literals;

// How long the status item waits at most for the first window's first paint.
constexpr auto statusItemLatestDelay = 1s;

// The presence a presence item stands for: its data must be an integer from 1 to 8.
std::optional<PresenceStatus> representedPresence(const QAction* item)
{
    if (item->data().typeId() != QMetaType::Int)
        return std::nullopt;
    return presenceStatusFromRawValue(item->data().toInt());
}

} // namespace

AppDelegate::AppDelegate(CoordinatorFactory makeCoordinator, PresenceImageSource images, DesktopFacilities desktop,
                         QObject* parent)
    : QObject(parent)
    , m_makeCoordinator(std::move(makeCoordinator))
    , m_images(std::move(images))
    , m_desktop(std::move(desktop))
{
    m_statusPresentation.skin = currentSkin();
}

MacVisualSkin AppDelegate::currentSkin()
{
    return ClassicTheme::currentSkin();
}

AppDelegate::~AppDelegate()
{
    // The coordinator's windows go before the menus their menu bars share.
    m_coordinator.reset();
    qDeleteAll(m_mainMenu);
}

void AppDelegate::launch()
{
    // The program keeps running with its status item when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    // The menu comes first: the coordinator shows the sign-in window as it is made, and the
    // window takes its menu bar as it shows, so that it appears at its final size and is
    // painted once (a bar added after it appeared would grow it and paint it again).
    buildMainMenu();
    m_coordinator = m_makeCoordinator();
    m_coordinator->setOnMenuBarChanged([self = QPointer(this)](const MacStatusItemPresentation& presentation) {
        if (self)
            self->applyStatusPresentation(presentation);
    });
    m_coordinator->setMenusForWindows(
        [self = QPointer(this)] { return self ? self->menusForWindows() : QList<QMenu*>(); });
    m_coordinator->setShowNotificationElsewhere([self = QPointer(this)](const UserNotification& notification) {
        if (self)
            self->showNotificationElsewhere(notification);
    });
    m_coordinator->setHiddenWindowsReachable(
        [self = QPointer(this)] { return self && self->m_desktop.hasSystemTray(); });
    validateMainMenu();
    // The desktop tells of no tray coming or going, so it is asked now and then.
    m_trayShown = m_desktop.hasSystemTray();
    auto* desktopCheck = new QTimer(this);
    desktopCheck->setInterval(desktopCheckInterval);
    connect(desktopCheck, &QTimer::timeout, this, &AppDelegate::followDesktop);
    desktopCheck->start();
    m_coordinator->start();
    installStatusItemAfterFirstPaint();
}

void AppDelegate::handleReopen()
{
    if (m_coordinator)
        m_coordinator->reopen();
}

bool AppDelegate::isSignedIn() const
{
    return m_coordinator && m_coordinator->state().activeUIN.has_value();
}

bool AppDelegate::confirmQuit()
{
    if (!isSignedIn())
        return true;
    const quint64 asked = *m_coordinator->state().activeUIN;
    if (!m_coordinator->confirmsExit(asked))
        return true;
    AlertRequest question;
    question.messageText = QStringLiteral("Quit Murvale?");
    question.informativeText =
        QStringLiteral("You will stop receiving messages on this computer until the application is opened again.");
    question.buttonTitles = {QStringLiteral("Quit"), QStringLiteral("Cancel")};
    question.style = AlertStyle::question;
    if (runAlert(question, nullptr) == alertFirstButtonReturn)
        return true;
    // The account asked for ended while the question was open, which closed it: the answer
    // is the one for whoever is signed in now.
    if (m_coordinator->state().activeUIN != asked)
        return confirmQuit();
    return false;
}

void AppDelegate::requestQuit()
{
    // The quit request comes back through the event filter, which asks first.
    QCoreApplication::quit();
}

void AppDelegate::quitWithoutAsking()
{
    // The same request as every quit, let through without the question: the dialogs end
    // and the windows close as at a Quit.
    m_quittingWithoutAsking = true;
    QCoreApplication::quit();
    // Ends every event loop, a dialog's as well, even if a window kept the request back.
    QCoreApplication::exit(0);
}

void AppDelegate::applyStatusPresentation(const MacStatusItemPresentation& presentation)
{
    // Kept for the status item when it is not up yet.
    m_statusPresentation = presentation;
    if (m_statusItem)
        m_statusItem->apply(presentation);
    // Every rendering reports here, so the menus follow the signed-in state as it changes.
    validateMainMenu();
}

void AppDelegate::updateStatusMenu()
{
    const bool signedIn = isSignedIn();
    const PresenceStatus selected = m_coordinator ? m_coordinator->state().selectedPresence : PresenceStatus::offline;
    const QString presenceIdentifier = rawValue(MacMenuIdentifier::presence);
    bool preferencesSeen = false;
    bool signOutSeen = false;
    for (QAction* item : m_statusMenu->actions()) {
        const QString identifier = item->property("identifier").toString();
        if (identifier == presenceIdentifier) {
            const std::optional<PresenceStatus> presence = representedPresence(item);
            if (!presence)
                continue;
            item->setChecked(*presence == selected);
            item->setEnabled(signedIn);
            item->setIcon(QIcon(QPixmap::fromImage(statusImage(m_images, *presence, m_statusPresentation.skin))));
        } else if (identifier == rawValue(MacMenuIdentifier::preferences) && !preferencesSeen) {
            preferencesSeen = true;
            item->setEnabled(signedIn);
        } else if (identifier == rawValue(MacMenuIdentifier::signOut) && !signOutSeen) {
            signOutSeen = true;
            item->setEnabled(signedIn);
        }
    }
}

bool AppDelegate::isMenuItemEnabled(const QAction* item, bool signedIn)
{
    if (!macMenuIdentifierFromRawValue(item->property("identifier").toString()))
        return true;
    return signedIn;
}

void AppDelegate::validateMainMenu()
{
    const bool signedIn = isSignedIn();
    for (QMenu* menu : std::as_const(m_mainMenu)) {
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator())
                item->setEnabled(isMenuItemEnabled(item, signedIn));
        }
    }
}

void AppDelegate::showNotificationElsewhere(const UserNotification& notification)
{
    if (m_desktop.hasSystemTray()) {
        if (!m_statusItem)
            installStatusItem();
        m_statusItem->showMessage(notification);
        return;
    }
    // The notification stays unseen (its sound still plays): the window manager marks the
    // window instead, in its task list or title bar, until the user turns to it.
    if (!m_coordinator || !m_desktop.requestAttention)
        return;
    if (QWidget* window = m_coordinator->windowForAttention())
        m_desktop.requestAttention(window);
}

void AppDelegate::installStatusItem()
{
    m_statusItemAwaitsPaint = false;
    if (m_statusItem)
        return;
    buildStatusMenu();
    m_statusItem = new StatusItem(m_images, m_statusMenu.get(), this);
    connect(m_statusItem, &StatusItem::clicked, this, [this] { m_statusMenu->popup(QCursor::pos()); });
    // A click on the balloon brings the program forward, as a click on a notification does.
    connect(&m_statusItem->trayIcon(), &QSystemTrayIcon::messageClicked, this, &AppDelegate::showContacts);
    m_statusItem->apply(m_statusPresentation);
    m_statusItem->trayIcon().show();
}

void AppDelegate::installStatusItemAfterFirstPaint()
{
    // The status item shows nothing in the windows, and putting it up asks the desktop about
    // its tray: a window about to be painted for the first time (the sign-in window at
    // launch) goes first, and the item follows its first paint (see eventFilter). A window
    // the desktop never exposes, such as one shown on another workspace, is not painted, so
    // the item comes up after a while all the same.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    const bool windowAboutToPaint = std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() && window->windowHandle() && !window->windowHandle()->isExposed();
    });
    if (!windowAboutToPaint) {
        installStatusItem();
        return;
    }
    m_statusItemAwaitsPaint = true;
    QTimer::singleShot(statusItemLatestDelay, this, &AppDelegate::installStatusItem);
}

void AppDelegate::showContacts()
{
    if (m_coordinator)
        m_coordinator->reopen();
}

void AppDelegate::showPreferences()
{
    if (m_coordinator)
        m_coordinator->showPreferences();
}

void AppDelegate::showAccountDetails()
{
    if (m_coordinator)
        m_coordinator->showProfile();
}

void AppDelegate::showActiveSessions()
{
    if (m_coordinator)
        m_coordinator->showSessions();
}

void AppDelegate::showMessageArchive()
{
    if (m_coordinator)
        m_coordinator->showArchive();
}

void AppDelegate::showSecurityPrivacy()
{
    if (m_coordinator)
        m_coordinator->showSecurityPreferences();
}

void AppDelegate::showNotificationPreferences()
{
    if (m_coordinator)
        m_coordinator->showNotificationPreferences();
}

void AppDelegate::showChangePassword()
{
    if (m_coordinator)
        m_coordinator->showChangePassword();
}

void AppDelegate::showAbout()
{
    if (m_coordinator)
        m_coordinator->showAbout();
}

void AppDelegate::signOut()
{
    if (m_coordinator)
        m_coordinator->signOut();
}

void AppDelegate::changeActiveUser()
{
    if (m_coordinator)
        m_coordinator->changeActiveUser();
}

void AppDelegate::showHelpTopics()
{
    if (m_coordinator)
        m_coordinator->presentHelpTopics();
}

void AppDelegate::selectPresence(const QAction* sender)
{
    if (!m_coordinator || !sender)
        return;
    if (const std::optional<PresenceStatus> presence = representedPresence(sender))
        m_coordinator->setPresence(*presence);
}

} // namespace zav

#include "moc_AppDelegate.cpp"
