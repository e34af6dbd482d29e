#include "app/preferences/MacPreferencesStore.h"
#include "platform/settings/UserDefaults.h"
#include "tests/conversation/FakeNotificationService.h"
#include "tests/conversation/PrivateSessionBus.h"
#include "tests/shell/agent/ProgramDriver.h"

#include <QFile>

#include <csignal>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace zav {
namespace {

using test::ProgramDriver;

using test::contactListWindow;
using test::conversationWindow;
using test::loginWindow;
constexpr quint64 mockAccountUIN = 100000;

// The message text of the alert the program shows now, if any, is `message`.
bool alertShown(ProgramDriver& program, const QString& message)
{
    return program.request({{"op", "text"}, {"name", "alertMessageText"}})["text"].toString() == message;
}

class EndToEndTest : public testing::Test {
protected:
    EndToEndTest() : program(QStringLiteral(ZAV_PROGRAM_PATH), QStringLiteral(ZAV_AGENT_PATH)) {}

    // What the program keeps in the user's configuration folder, written before it starts.
    void setLocalOption(MacPreferenceOption option, bool enabled)
    {
        UserDefaults defaults(program.homePath() + "/.config/Murvale/user-defaults.conf");
        MacPreferencesStore store(defaults, MacPreferencesStore::applicationNamespace);
        MacPreferences preferences = MacPreferences::defaults();
        preferences.options[rawValue(option)] = enabled;
        store.save(preferences, mockAccountUIN);
    }

    void signIn()
    {
        ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));
        ASSERT_TRUE(program.setText("identifierField", "user@example.com"));
        ASSERT_TRUE(program.setText("passwordField", "any password"));
        ASSERT_TRUE(program.click("signInButton"));
        ASSERT_TRUE(program.waitUntil([&] {
            return !program.isWindowVisible(loginWindow) && program.isWindowVisible(contactListWindow) &&
                   program.menuItem("My Details…")["enabled"].toBool();
        }));
    }

    bool alertShown(const QString& message) { return zav::alertShown(program, message); }

    // What the desktop shows in the title bar of a visible window, by class or object name.
    QString titleBar(const QString& window)
    {
        for (const QJsonValue& shown : program.windows()) {
            if (shown["objectName"].toString() == window || shown["class"].toString() == window)
                return shown["titleBar"].toString();
        }
        return {};
    }

    ProgramDriver program;
};

TEST_F(EndToEndTest, MockModeFromSignInToSignOutAndQuit)
{
    // The desktop's notification service, alone on a bus of this test's own.
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    test::FakeNotificationService notifications(bus.connect("notifications"), {"body"});
    ASSERT_TRUE(notifications.isRegistered());
    program.environment().insert("DBUS_SESSION_BUS_ADDRESS", bus.address());

    ASSERT_TRUE(program.start({"--mock"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));
    EXPECT_TRUE(program.showsText("Local mock — no network connection"));
    EXPECT_FALSE(program.menuItem("My Details…")["enabled"].toBool());
    EXPECT_TRUE(program.menuItem("About Murvale")["enabled"].toBool());

    signIn();
    EXPECT_TRUE(program.menuItem("Sign Out")["enabled"].toBool());
    EXPECT_TRUE(program.showsText("Friends"));

    ASSERT_TRUE(program.doubleClickRow("contactTable", "Mirela"));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(conversationWindow); }));

    ASSERT_TRUE(program.setText("input", "hello"));
    ASSERT_TRUE(program.key("input", "Return", {"ctrl"}));
    EXPECT_TRUE(program.waitUntil([&] { return program.showsText("Mock reply: hello"); }));
    EXPECT_EQ(program.text("deliveryLabel"), "Sent");
    // The reply to the message window in front raises no notification.
    EXPECT_TRUE(notifications.received().isEmpty());

    // A reply that arrives after the window was closed does.
    ASSERT_TRUE(program.setText("input", "are you there?"));
    ASSERT_TRUE(program.key("input", "Return", {"ctrl"}, true));
    ASSERT_TRUE(program.waitUntil([&] { return !notifications.received().isEmpty(); }));
    EXPECT_EQ(notifications.received()[0].appName, "Murvale");
    EXPECT_EQ(notifications.received()[0].summary, "New Murvale message");
    EXPECT_TRUE(notifications.received()[0].body.startsWith("Mirela"));

    // Signing out closes the account's windows and brings back the sign-in window.
    program.menuItem("Sign Out", true);
    ASSERT_TRUE(program.waitUntil([&] {
        return program.isWindowVisible(loginWindow) && !program.isWindowVisible(contactListWindow) &&
               !program.isWindowVisible(conversationWindow);
    }));
    EXPECT_FALSE(program.menuItem("My Details…")["enabled"].toBool());

    // Signed out, quitting does not ask.
    program.menuItem("Quit Murvale", true);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
}

// A desktop with no tray, no global menu bar and no notification service, as under a plain
// window manager: the windows carry the main menu, and an incoming message still sounds.
TEST_F(EndToEndTest, OnADesktopWithoutTrayGlobalMenuOrNotificationServiceNothingIsOutOfReach)
{
    test::PrivateSessionBus bus; // nothing on it shows notifications
    ASSERT_TRUE(bus.isRunning());
    program.environment().insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ASSERT_TRUE(program.start({"--mock"}));
    signIn();

    // Change Password… from the contact list's Menu button.
    ASSERT_TRUE(program.click("menuButton"));
    ASSERT_TRUE(program.choose({"My UIN", "Change Password…"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible("zav::ChangePasswordWindowController"); }));

    // Preferences → Account → Delete Account…, from that window's own menu bar.
    ASSERT_TRUE(program.openMenuBar("zav::ChangePasswordWindowController", "Murvale"));
    ASSERT_TRUE(program.choose({"Preferences…"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible("zav::PreferencesWindowController"); }));
    ASSERT_TRUE(program.clickRow("categoryList", "Account"));
    ASSERT_TRUE(program.waitUntil([&] { return program.text("pageTitle") == "Account"; }));
    ASSERT_TRUE(program.click("deleteAccountButton"));
    ASSERT_TRUE(program.waitUntil([&] { return alertShown("Permanently Delete Account?"); }));
    ASSERT_TRUE(program.click("alertButton0")); // "Continue"
    ASSERT_TRUE(program.waitUntil([&] { return alertShown("Confirm Permanent Deletion"); }));
    ASSERT_TRUE(program.setText("deletionPassword", "any password"));
    ASSERT_TRUE(program.setText("deletionConfirmation", "DELETE"));
    ASSERT_TRUE(program.click("alertButton0")); // "Delete Account"
    // The mock service has no account to delete: nothing is sent, and the dialog says so.
    ASSERT_TRUE(program.waitUntil([&] { return alertShown("Deletion Not Started"); }));
    ASSERT_TRUE(program.click("alertButton0"));

    // A reply that arrives with its message window closed sounds, though no notification
    // can be shown.
    EXPECT_TRUE(program.soundsPlayed().isEmpty());
    ASSERT_TRUE(program.doubleClickRow("contactTable", "Mirela"));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(conversationWindow); }));
    ASSERT_TRUE(program.setText("input", "are you there?"));
    ASSERT_TRUE(program.key("input", "Return", {"ctrl"}, true));
    ASSERT_TRUE(program.waitUntil([&] { return !program.soundsPlayed().isEmpty(); }));
    EXPECT_EQ(program.soundsPlayed(), QStringList{"Glass.wav"});
}

// The multimedia libraries come with the first sound or voice message, not at start.
TEST_F(EndToEndTest, StartsWithoutTheMultimediaLibraries)
{
    ASSERT_TRUE(program.start({"--mock"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.process().processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Widgets"));
    EXPECT_FALSE(mapped.contains("libQt6Multimedia"));
}

TEST_F(EndToEndTest, QuittingWhileSignedInAsksFirstWhenTheAccountWantsThat)
{
    setLocalOption(MacPreferenceOption::confirmExit, true);
    ASSERT_TRUE(program.start({"--mock"}));
    signIn();

    program.menuItem("Quit Murvale", true);
    ASSERT_TRUE(program.waitUntil([&] { return alertShown("Quit Murvale?"); }));
    ASSERT_TRUE(program.click("alertButton1")); // "Cancel"
    ASSERT_TRUE(program.waitUntil([&] { return !alertShown("Quit Murvale?"); }));
    EXPECT_EQ(program.process().state(), QProcess::Running);
    EXPECT_TRUE(program.isWindowVisible(contactListWindow));

    program.menuItem("Quit Murvale", true);
    ASSERT_TRUE(program.waitUntil([&] { return alertShown("Quit Murvale?"); }));
    ASSERT_TRUE(program.click("alertButton0")); // "Quit"
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.process().exitCode(), 0);
}

struct TerminationCase {
    const char* name;
    // Sent one right after the other.
    std::vector<int> sent;
};

void PrintTo(const TerminationCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerminationSignalTest : public EndToEndTest, public testing::WithParamInterface<TerminationCase> {};

// A logout or a stopped service (SIGTERM, and from a logout SIGHUP right after it), Ctrl+C
// (SIGINT) or a closed terminal (SIGHUP) ends the program as Quit does, with exit status 0,
// and promptly: not even a question the program was asking holds it up, and a second request
// does not cut the ending short.
TEST_P(TerminationSignalTest, EndsTheProgramAsQuitDoesWithoutAsking)
{
    setLocalOption(MacPreferenceOption::confirmExit, true);
    ASSERT_TRUE(program.start({"--mock"}));
    signIn();
    program.menuItem("Quit Murvale", true);
    ASSERT_TRUE(program.waitUntil([&] { return alertShown("Quit Murvale?"); }));

    const pid_t pid = pid_t(program.process().processId());
    ASSERT_GT(pid, 0);
    for (const int signalNumber : GetParam().sent)
        ASSERT_EQ(::kill(pid, signalNumber), 0);
    ASSERT_TRUE(program.waitForExit(5000)) << "still running";
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest,
                         testing::Values(TerminationCase{"Terminate", {SIGTERM}},
                                         TerminationCase{"Interrupt", {SIGINT}}, TerminationCase{"HangUp", {SIGHUP}},
                                         TerminationCase{"TerminateThenHangUpAsALogoutDoes", {SIGTERM, SIGHUP}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started under nohup, the program is meant to outlive its terminal: a hang-up leaves it
// running as it was; a logout's SIGTERM still ends it.
TEST_F(EndToEndTest, StartedWithHangUpsIgnoredItSurvivesOne)
{
    program.process().setChildProcessModifier([] { signal(SIGHUP, SIG_IGN); });
    ASSERT_TRUE(program.start({"--mock"}));
    // Taken while it runs: once it has ended, its id is 0, and a kill(0) reaches the tests.
    const pid_t pid = pid_t(program.process().processId());
    ASSERT_GT(pid, 0);
    signIn();

    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ASSERT_FALSE(program.waitForExit(1000)) << "ended by the hang-up";
    EXPECT_TRUE(program.isWindowVisible(contactListWindow));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(program.waitForExit(5000)) << "still running";
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
}

// With no tray here, closing the contact list would leave the program signed in with
// nothing on screen: it quits instead, after the question where the account asks for it.
TEST_F(EndToEndTest, WithoutATrayClosingTheContactListQuits)
{
    setLocalOption(MacPreferenceOption::confirmExit, true);
    ASSERT_TRUE(program.start({"--mock"}));
    signIn();

    ASSERT_TRUE(program.closeWindow(contactListWindow));
    ASSERT_TRUE(program.waitUntil([&] { return alertShown("Quit Murvale?"); }));
    ASSERT_TRUE(program.click("alertButton1")); // "Cancel"
    ASSERT_TRUE(program.waitUntil([&] { return !alertShown("Quit Murvale?"); }));
    EXPECT_EQ(program.process().state(), QProcess::Running);
    EXPECT_TRUE(program.isWindowVisible(contactListWindow));

    ASSERT_TRUE(program.closeWindow(contactListWindow));
    ASSERT_TRUE(program.waitUntil([&] { return alertShown("Quit Murvale?"); }));
    ASSERT_TRUE(program.click("alertButton0")); // "Quit"
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.process().exitCode(), 0);
}

struct QuitThroughDialogCase {
    const char* name;
    bool confirmExit;
    // Opens the dialog in the signed-in program and waits until it shows.
    std::function<bool(ProgramDriver&)> open;
    // A widget of the dialog that gets Ctrl+Q; none: the quit item of the menu is chosen.
    QString keyTarget;
};

void PrintTo(const QuitThroughDialogCase& c, std::ostream* out)
{
    *out << c.name;
}

class QuitThroughDialogTest : public EndToEndTest, public testing::WithParamInterface<QuitThroughDialogCase> {};

// A quit while a dialog waits for an answer: the dialog ends as its Cancel (or its only
// button) would, then the program quits, asking first when the account wants that.
TEST_P(QuitThroughDialogTest, TheDialogEndsAndTheProgramQuits)
{
    const QuitThroughDialogCase& c = GetParam();
    if (c.confirmExit)
        setLocalOption(MacPreferenceOption::confirmExit, true);
    ASSERT_TRUE(program.start({"--mock"}));
    signIn();
    ASSERT_TRUE(c.open(program));

    if (c.keyTarget.isEmpty())
        program.menuItem("Quit Murvale", true);
    else
        ASSERT_TRUE(program.key(c.keyTarget, "Q", {"ctrl"}));
    if (c.confirmExit) {
        ASSERT_TRUE(program.waitUntil([&] { return alertShown("Quit Murvale?"); }));
        ASSERT_TRUE(program.click("alertButton0")); // "Quit"
    }
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
}

bool showsAlert(ProgramDriver& program, const QString& message)
{
    return program.waitUntil([&] { return alertShown(program, message); });
}

bool opensHelpTopics(ProgramDriver& program)
{
    program.menuItem("Help Topics…", true);
    return showsAlert(program, "Murvale Help Topics");
}

bool opensAppearanceEditor(ProgramDriver& program)
{
    return program.doubleClickRow("contactTable", "Mirela") &&
           program.waitUntil([&] { return program.isWindowVisible(conversationWindow); }) &&
           program.click("appearanceButton") && showsAlert(program, "Conversation Appearance");
}

bool opensTheAttachPanel(ProgramDriver& program)
{
    return program.doubleClickRow("contactTable", "Mirela") &&
           program.waitUntil([&] { return program.isWindowVisible(conversationWindow); }) &&
           program.click("attachmentButton") && program.choose({"Choose Image or Document…"}) &&
           program.waitUntil([&] { return program.isWindowVisible("QFileDialog"); });
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, QuitThroughDialogTest,
    testing::Values(
        QuitThroughDialogCase{"AnAlertWithOnlyOK", false, &opensHelpTopics, "alertButton0"},
        QuitThroughDialogCase{"AnAlertWithOnlyOKOnAnAccountThatAsks", true, &opensHelpTopics, "alertButton0"},
        QuitThroughDialogCase{"TheAppearanceEditor", false, &opensAppearanceEditor, "preferredFontField"},
        QuitThroughDialogCase{"AColourDialogOverTheEditor", false,
                              [](ProgramDriver& program) {
                                  return opensAppearanceEditor(program) && program.click("incomingTextWell") &&
                                         program.waitUntil([&] { return program.isWindowVisible("QColorDialog"); });
                              },
                              {}},
        QuitThroughDialogCase{"ThePanelThatChoosesAFileToAttach", false, &opensTheAttachPanel, {}},
        // The panel's own question, which runs inside the panel.
        QuitThroughDialogCase{"ThePanelsFileNotFoundQuestion", false,
                              [](ProgramDriver& program) {
                                  return opensTheAttachPanel(program) &&
                                         program.setText("fileNameEdit", "no such file.txt") &&
                                         program.key("fileNameEdit", "Return") &&
                                         program.waitUntil([&] { return program.isWindowVisible("QMessageBox"); });
                              },
                              {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no tray here the windows carry the main menu in bars of their own; their title bars
// still read the windows' titles alone.
TEST_F(EndToEndTest, TitleBarsReadExactlyTheWindowsTitles)
{
    ASSERT_TRUE(program.start({"--mock"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));
    EXPECT_EQ(titleBar(loginWindow), "Murvale");
    signIn();

    ASSERT_TRUE(program.doubleClickRow("contactTable", "Mirela"));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(conversationWindow); }));
    EXPECT_EQ(titleBar(conversationWindow), "Mirela — Message Session");

    const QString preferencesWindow = QStringLiteral("zav::PreferencesWindowController");
    program.menuItem("Preferences…", true);
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(preferencesWindow); }));
    EXPECT_EQ(titleBar(preferencesWindow), "Murvale Preferences");
    EXPECT_TRUE(program.openMenuBar(preferencesWindow, "Murvale"));
}

// The program may end while the test is busy with something else, its end taken in by the
// event loop before anyone waits for it: waiting for the end afterwards still sees it.
TEST_F(EndToEndTest, AProgramThatHasAlreadyEndedCountsAsExited)
{
    ASSERT_TRUE(program.start({"--mock"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));
    program.menuItem("Quit Murvale", true);
    ASSERT_TRUE(program.waitUntil([&] { return program.process().state() == QProcess::NotRunning; }));
    EXPECT_TRUE(program.waitForExit());
    EXPECT_EQ(program.process().exitCode(), 0);
}

// A second start in the same session hands over to the running program and ends. Signed
// out, the sign-in window is the program's one window: with no tray here, closing it quits
// rather than leave the program running with nothing on screen.
TEST_F(EndToEndTest, ASecondStartHandsOverAndClosingTheSignInWindowQuits)
{
    ASSERT_TRUE(program.start({"--mock"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));

    QProcess second;
    QProcessEnvironment environment = program.environment();
    environment.remove("LD_PRELOAD");
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(ZAV_PROGRAM_PATH), {"--mock"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(program.process().state(), QProcess::Running);
    EXPECT_TRUE(program.isWindowVisible(loginWindow));

    ASSERT_TRUE(program.request({{"op", "closeWindows"}})["ok"].toBool());
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.process().exitCode(), 0);
}

} // namespace
} // namespace zav
