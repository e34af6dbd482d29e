#include "app/preferences/MacPreferencesStore.h"
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "app/windows/account/MessageArchiveWindowController.h"
#include "app/windows/account/ProfileWindowController.h"
#include "app/windows/account/SessionsWindowController.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/preferences/PreferencesWindowController.h"
#include "app/windows/signin/AboutWindowController.h"
#include "app/windows/signin/AccountAccessWindowController.h"
#include "app/windows/signin/LoginWindowController.h"
#include "app/windows/voice/AttachmentPlaybackWindowController.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "app/windows/voice/VoiceRecordingWindowController.h"
#include "platform/settings/UserDefaults.h"
#include "tests/shell/ControlPlacement.h"
#include "tests/shell/WindowTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScriptedVoiceMedia.h"

#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace zav {
namespace {

// A window made for the test, with whatever keeps it alive.
struct MadeWindow {
    std::shared_ptr<void> owner;
    QWidget* window = nullptr;
};

template<class Window>
MadeWindow own(std::shared_ptr<Window> window)
{
    return {window, window.get()};
}

// A controller that keeps its window apart from itself.
template<class Controller>
MadeWindow ownController(std::shared_ptr<Controller> controller)
{
    return {controller, controller->window()};
}

// The registration form at its last stage, the tallest: a code was sent and accepted.
MadeWindow registrationAskingForTheUIN()
{
    auto window = std::make_shared<AccountAccessWindowController>(AccountAccessWindowController::Mode::registration);
    window->onStartRegistration = [](QString, StoreCompletion<EmailChallenge> completion) {
        completion(StoreResult<EmailChallenge>::success({QStringLiteral("r"), QStringLiteral("v"), QString()}));
    };
    window->onVerifyRegistration = [](QString, QString, StoreCompletion<RegistrationTicket> completion) {
        completion(StoreResult<RegistrationTicket>::success(
            {QStringLiteral("r"), QStringLiteral("1234567"), QStringLiteral("t"), QString()}));
    };
    test::control<QLineEdit>(*window, "email").setText(QStringLiteral("ann@example.org"));
    test::control<QLineEdit>(*window, "password").setText(QStringLiteral("correct horse battery"));
    test::control<QAbstractButton>(*window, "primary").click();
    test::deliverCompletions();
    test::control<QLineEdit>(*window, "code").setText(QStringLiteral("12345678"));
    test::control<QAbstractButton>(*window, "primary").click();
    test::deliverCompletions();
    return own(window);
}

struct WindowCase {
    const char* name;
    std::function<MadeWindow()> make;
    // Where neither a tray nor a global menu shows the main menu, the window shows it in a
    // bar of its own: every window but the contact list, which carries it in its Menu
    // button, and the voice windows, which sit above a message window that has the bar.
    bool carriesMenuBar = true;
};

// Lays a window out as it is shown, at a size, and lists what the user could not see or
// what covers something else.
QStringList faultsAt(QWidget& window, const QSize& size)
{
    window.resize(size);
    EXPECT_TRUE(test::processEventsUntil([&] { return window.size() == size; })) << "resized";
    QCoreApplication::sendPostedEvents();
    return test::overlappingControls(window) + test::controlsOutOfSight(window) + test::clippedLabels(window);
}

// The main menu's four menus in a bar across the window's top, in the desktop's font or a
// larger one, as a larger desktop font makes the bar taller.
QMenuBar* mainMenuBar(int fontPixelSize)
{
    auto* bar = new QMenuBar;
    if (fontPixelSize > 0) {
        QFont font = bar->font();
        font.setPixelSize(fontPixelSize);
        bar->setFont(font);
    }
    for (const char* title : {"Murvale", "My UIN", "Window", "Help"})
        bar->addMenu(QString::fromUtf8(title));
    return bar;
}

class WindowLayoutTest : public testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    MacPreferencesStore preferences{defaults, MacPreferencesStore::applicationNamespace};
    test::ScriptedVoiceMedia media;

    std::vector<WindowCase> windows()
    {
        using Mode = AccountAccessWindowController::Mode;
        AttachmentDescriptor voice;
        voice.kind = AttachmentKind::voice;
        voice.filename = QStringLiteral("voice-2026-03-14.m4a");
        return {
            {"sign-in", [] { return own(std::make_shared<LoginWindowController>(QStringLiteral("A subtitle"))); }},
            {"registration", [] { return own(std::make_shared<AccountAccessWindowController>(Mode::registration)); }},
            {"registration asking for the UIN", registrationAskingForTheUIN},
            {"password reset", [] { return own(std::make_shared<AccountAccessWindowController>(Mode::passwordReset)); }},
            {"about", [] { return own(std::make_shared<AboutWindowController>()); }},
            {"preferences",
             [this] {
                 auto window = std::make_shared<PreferencesWindowController>(preferences, true);
                 // With every note it can show.
                 window->hasSystemTray = [] { return false; };
                 window->update(ApplicationState());
                 return own(window);
             }},
            {"contact list", [this] { return ownController(std::make_shared<ContactListWindowController>(defaults)); },
             false},
            {"message window", [] { return ownController(std::make_shared<ConversationWindowController>(100001)); }},
            {"authorization requests", [] { return own(std::make_shared<AuthorizationRequestsWindowController>()); }},
            {"blocked users", [] { return own(std::make_shared<BlockedUsersWindowController>()); }},
            {"change password", [] { return own(std::make_shared<ChangePasswordWindowController>()); }},
            {"directory", [] { return own(std::make_shared<GlobalDirectoryWindowController>()); }},
            {"message archive", [] { return own(std::make_shared<MessageArchiveWindowController>()); }},
            {"profile", [] { return own(std::make_shared<ProfileWindowController>()); }},
            {"sessions", [] { return own(std::make_shared<SessionsWindowController>()); }},
            {"voice recorder",
             [] { return ownController(std::make_shared<VoiceRecordingWindowController>(100001, nullptr)); }, false},
            {"voice player",
             [voice] {
                 return ownController(std::make_shared<AttachmentPlaybackWindowController>(voice, QByteArray("v")));
             },
             false},
        };
    }
};

// Every window lays its controls out in the part below its menu bar, at every size it can
// take: none is cut off by the bar or the window's edges, none covers another, and every
// label's text fits it; also where a larger desktop font makes the bar taller.
TEST_F(WindowLayoutTest, EveryControlIsInSightUncoveredAndShowsItsWholeText)
{
    // The program gives a window its bar as the window shows; a picture of it may give it
    // the bar before.
    const struct {
        const char* name;
        bool withBar;
        bool onceShown;
        int fontPixelSize;
    } bars[] = {
        {"without a menu bar", false, false, 0},
        {"with a menu bar given as it shows", true, true, 0},
        {"with a menu bar given before it shows", true, false, 0},
        {"with a larger font's bar given as it shows", true, true, 24},
    };
    for (const WindowCase& c : windows()) {
        for (const auto& bar : bars) {
            if (bar.withBar && !c.carriesMenuBar)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + bar.name);
            const MadeWindow made = c.make();
            QWidget& window = *made.window;
            auto* framed = qobject_cast<WindowBase*>(&window);
            ASSERT_TRUE(framed || !bar.withBar);
            if (bar.withBar && !bar.onceShown)
                framed->setMenuBar(mainMenuBar(bar.fontPixelSize));
            window.show();
            if (bar.withBar && bar.onceShown)
                framed->setMenuBar(mainMenuBar(bar.fontPixelSize));
            std::vector<QSize> sizes{window.size()};
            if (window.minimumSize() != window.maximumSize())
                sizes.insert(sizes.end(), {window.minimumSize(), window.size() + QSize(240, 160)});
            for (const QSize& size : sizes) {
                const QStringList faults = faultsAt(window, size);
                EXPECT_TRUE(faults.isEmpty()) << size.width() << " x " << size.height() << ": "
                                              << faults.join(QStringLiteral("; ")).toStdString();
            }
            window.hide();
        }
    }
}

} // namespace
} // namespace zav
