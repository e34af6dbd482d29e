/*
 * Checks how the notification settings of a desktop are found and opened. Shell scripts named like
 * the desktops' settings programs stand in a temporary folder, and the search is steered by
 * XDG_CURRENT_DESKTOP and PATH. The first test passes both in an environment object; the
 * coordinator tests set them in the process itself and then look for the script's output file or
 * for the alert shown instead.
 */
#include "app/shell/DesktopNotificationSettings.h"
#include "platform/ui/ModalAlert.h"
#include "tests/shell/CoordinatorFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zav {
namespace {

// A folder of stand-ins for the desktops' settings programs, each writing what it was asked
// to open beside itself.
class SettingsPrograms {
public:
    explicit SettingsPrograms(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile program(path(name));
            EXPECT_TRUE(program.open(QIODevice::WriteOnly));
            // The script writes its arguments to its own path with .opened added, so a test can
            // read what was asked for from the same folder.
            program.write("#!/bin/sh\necho \"$@\" > \"$0.opened\"\n");
            // Closing writes out the buffered text and lets the script be run; Linux refuses to
            // execute a file that is still open for writing.
            program.close();
            program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

QProcessEnvironment desktopEnvironment(const QString& desktop, const QString& path)
{
    QProcessEnvironment environment;
    // A null desktop leaves the variable unset, while an empty one sets it to nothing; the table
    // below has a case for each.
    if (!desktop.isNull())
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    environment.insert(QStringLiteral("PATH"), path);
    return environment;
}

TEST(DesktopNotificationSettingsTest, FindsTheSettingsOfTheKnownDesktopsOnThePath)
{
    const SettingsPrograms programs({"gnome-control-center", "systemsettings5", "cinnamon-settings"});
    // This program exists, but its folder is not on the path given to the search, so XFCE must
    // come out without one.
    const SettingsPrograms elsewhere({"xfce4-notifyd-config"});
    const struct {
        const char* desktop;
        const char* program; // none expected when null
        QStringList arguments;
    } cases[] = {
        {"GNOME", "gnome-control-center", {"notifications"}},
        {"ubuntu:GNOME", "gnome-control-center", {"notifications"}},
        {"kde", "systemsettings5", {"kcm_notifications"}},
        {"X-Cinnamon", "cinnamon-settings", {"notifications"}},
        {"XFCE", nullptr, {}},    // its program is not on the path
        {"openbox", nullptr, {}}, // no settings of its own
        {"", nullptr, {}},
        {nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop ? c.desktop : "(unset)");
        const std::optional<NotificationSettingsProgram> found = notificationSettingsProgram(
            desktopEnvironment(c.desktop ? QString::fromLatin1(c.desktop) : QString(), programs.folder()));
        if (!c.program) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        // The program is expected with its full path in the folder searched, not as a bare name.
        EXPECT_EQ(*found, (NotificationSettingsProgram{programs.path(QLatin1String(c.program)), c.arguments}));
    }
}

// Sets an environment variable of this process for one test.
class ScopedVariable {
public:
    // The old value is read in the initialisers, before the body overwrites it. The name is kept
    // as a pointer, so it must outlive the object, as a string literal does.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_previous(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // qgetenv gives an empty value both for an unset variable and for an empty one, so the
        // separate flag decides whether to restore or to remove.
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, and possibly too early.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

using NotificationPermissionTest = AppCoordinatorTest;

TEST_F(NotificationPermissionTest, OpensTheDesktopsNotificationSettings)
{
    const SettingsPrograms programs({"gnome-control-center"});
    const ScopedVariable desktop("XDG_CURRENT_DESKTOP", "GNOME");
    const ScopedVariable path("PATH", programs.folder().toUtf8() + ':' + qgetenv("PATH"));
    auto coordinator = make();
    test::ScriptedAlertPresenter alerts;

    coordinator->requestNotificationPermission();

    QFile opened(programs.path("gnome-control-center.opened"));
    // The shell creates the output file before echo writes to it, so its existence alone would be
    // too early a sign.
    ASSERT_TRUE(test::processEventsUntil([&] { return opened.exists() && opened.size() > 0; }));
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), "notifications\n");
    EXPECT_TRUE(alerts.recorded().isEmpty());
}

TEST_F(NotificationPermissionTest, ElsewhereSaysThatTheDesktopDecides)
{
    const ScopedVariable desktop("XDG_CURRENT_DESKTOP", "openbox");
    auto coordinator = make();
    test::ScriptedAlertPresenter alerts;
    // The answer is queued beforehand because the alert is shown and answered within the call; the
    // check after it runs no event loop.
    alerts.answer(alertFirstButtonReturn);

    coordinator->requestNotificationPermission();

    ASSERT_EQ(alerts.recorded().size(), 1);
    const AlertRequest& told = alerts.recorded()[0].request;
    EXPECT_EQ(told.messageText, "Notification Permission");
    EXPECT_EQ(told.informativeText, "Murvale needs no permission to show notifications on this desktop. Whether and "
                                    "how they appear is up to the desktop's notification settings.");
    EXPECT_EQ(told.style, AlertStyle::informational);
}

} // namespace
} // namespace zav
