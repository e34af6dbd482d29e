/*
 * Tests starting the program at login, from the text of the desktop entry up to the button in the
 * preferences window. autostartEntry() makes the text, startAtLogin() writes it under the home
 * folder, and startsAtLogin() is expected to agree with whether the file exists. The tests that
 * write files run in a TemporaryHome, because the entry's path derives from the home folder.
 * Answers to the dialogs are queued before the click, since the click runs the whole exchange
 * before it returns.
 */
#include "app/windows/preferences/LoginItems.h"
#include "tests/preferenceswindow/PreferencesWindowTestSupport.h"
#include "tests/support/FileMode.h"
#include "tests/support/TemporaryHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

namespace zav::test {
namespace {

// The Exec line reads back as the one program path, whatever characters it holds: the
// desktop would otherwise start something else, or nothing.
TEST(AutostartEntryTest, NamesTheProgramInTheFormTheDesktopReads)
{
    // Two layers of escaping meet here. Inside quotes a dollar sign, a double quote or a backslash
    // gets a backslash, and the entry file's string rules then double every backslash. So $ has
    // two backslashes before it in the file, and one backslash becomes two, then four. A space
    // needs the quotes alone. A percent sign is doubled because Exec uses it for field codes, and
    // that needs no quotes.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/murvale", "Exec=/usr/bin/murvale"},
        {"/home/ann/My Programs/murvale", "Exec=\"/home/ann/My Programs/murvale\""},
        {"/opt/100%/murvale", "Exec=/opt/100%%/murvale"},
        {"/opt/$HOME/\"x\"/murvale", "Exec=\"/opt/\\\\$HOME/\\\\\"x\\\\\"/murvale\""},
        {"/opt/back\\slash/murvale", "Exec=\"/opt/back\\\\\\\\slash/murvale\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QList<QByteArray> lines = autostartEntry(QString::fromUtf8(c.path)).split('\n');
        EXPECT_EQ(lines.first(), "[Desktop Entry]");
        EXPECT_TRUE(lines.contains("Type=Application"));
        EXPECT_TRUE(lines.contains(c.exec)) << autostartEntry(QString::fromUtf8(c.path)).toStdString();
    }
}

// The desktop runs the entry's Exec line at the next login: nobody but the user may change
// the entry, nor the folders made for it, whatever the umask. Folders that were there keep
// their modes.
TEST(StartAtLoginFileModeTest, TheEntryAndTheFoldersMadeForItAreTheUsersAlone)
{
    const struct {
        const char* name;
        unsigned configBefore; // 0: no such folder
        unsigned autostartBefore;
        unsigned entryBefore;
        unsigned configAfter;
        unsigned autostartAfter;
    } cases[] = {
        {"no configuration folder", 0, 0, 0, 0700, 0700},
        {"no autostart folder", 0775, 0, 0, 0775, 0700},
        {"both folders there", 0755, 0777, 0, 0755, 0777},
        {"an entry writable by others", 0755, 0755, 0666, 0755, 0755},
    };
    // With umask 000 the system takes no bits away, so the private modes must come from
    // startAtLogin() itself.
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", umask 0" << std::oct << mask);
            const UmaskScope umask(mask);
            TemporaryHome home;
            const QString config = QDir(home.path()).filePath(QStringLiteral(".config"));
            const QString autostart = config + QStringLiteral("/autostart");
            const QString entry = autostart + QStringLiteral("/murvale.desktop");
            // Each case starts without the configuration folder; removeRecursively() also succeeds
            // when there is none.
            ASSERT_TRUE(QDir(config).removeRecursively());
            // mkdir() is subject to the umask, so chmod() sets exactly the mode the row asks for:
            // 0777 under umask 022 would otherwise end as 0755. A mode of 0 makes nothing and
            // succeeds.
            const auto make = [](const QString& folder, unsigned mode) {
                return mode == 0 ||
                       (QDir().mkdir(folder) && ::chmod(QFile::encodeName(folder).constData(), mode) == 0);
            };
            ASSERT_TRUE(make(config, c.configBefore));
            ASSERT_TRUE(make(autostart, c.autostartBefore));
            if (c.entryBefore != 0) {
                QFile earlier(entry);
                ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
                ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), c.entryBefore), 0);
            }

            startAtLogin(QStringLiteral("/usr/bin/murvale"));

            EXPECT_EQ(modeOf(config), c.configAfter);
            EXPECT_EQ(modeOf(autostart), c.autostartAfter);
            // Holds for the row with an earlier entry too: its 0666 has to shrink to 0600, so
            // overwriting the file in place without setting its mode is not enough.
            EXPECT_EQ(modeOf(entry), 0600u);
            QFile written(entry);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), autostartEntry(QStringLiteral("/usr/bin/murvale")));
        }
    }
}

// "Start at Login…" asks, changes the autostart entry and says what came of it, in a
// private home: added, removed, left alone on Cancel, or refused by the file system.
class StartAtLoginTest : public PreferencesWindowFixture {
protected:
    // Declared before entry, which is built from its path. The base class, with its window, is
    // constructed before both, so the home folder has to be looked up at the click, not when the
    // window is made.
    TemporaryHome home;
    const QString entry = QDir(home.path()).filePath(QStringLiteral(".config/autostart/murvale.desktop"));
};

TEST_F(StartAtLoginTest, AsksChangesTheEntryAndSaysWhatCameOfIt)
{
    const struct {
        const char* name;
        std::function<void(const QString& entry)> before;
        int answer;
        bool startsAfter;
        QStringList shown;
        std::vector<AlertStyle> styles;
    } cases[] = {
        {"added", [](const QString&) {}, alertFirstButtonReturn, true,
         {"Start Murvale at Login? | Murvale adds the entry ~/.config/autostart/murvale.desktop to your desktop's "
          "autostart folder, so that it starts when you log in.",
          "Murvale Starts at Login | Your desktop will start Murvale when you log in, from the entry "
          "~/.config/autostart/murvale.desktop."},
         {AlertStyle::question, AlertStyle::informational}},
        {"removed", [](const QString&) { startAtLogin(QStringLiteral("/usr/bin/murvale")); }, alertFirstButtonReturn,
         false,
         {"Stop Starting Murvale at Login? | Your desktop starts Murvale when you log in, from the entry "
          "~/.config/autostart/murvale.desktop. Removing the entry stops that.",
          "Murvale No Longer Starts at Login | The entry ~/.config/autostart/murvale.desktop was removed."},
         {AlertStyle::question, AlertStyle::informational}},
        {"cancelled", [](const QString&) {}, alertSecondButtonReturn, false,
         {"Start Murvale at Login? | Murvale adds the entry ~/.config/autostart/murvale.desktop to your desktop's "
          "autostart folder, so that it starts when you log in."},
         {AlertStyle::question}},
        {"refused: a file where the folder belongs",
         [](const QString& entry) {
             // Needs .config to exist, as open() makes no folders; the cleanup below removes just
             // autostart and leaves .config. ASSERT_TRUE in a lambda leaves only the lambda, so
             // the click would still follow a failure.
             QFile blocker(QFileInfo(entry).path());
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         alertFirstButtonReturn, false,
         {"Start Murvale at Login? | Murvale adds the entry ~/.config/autostart/murvale.desktop to your desktop's "
          "autostart folder, so that it starts when you log in.",
          "Start at Login Not Changed | The entry could not be written to ~/.config/autostart: the folder could "
          "not be made (a file may stand in its place)."},
         {AlertStyle::question, AlertStyle::warning}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so recorded() holds only that row's alerts.
        ScriptedAlertPresenter scripted;
        scripted.answer(c.answer);
        // The first answer is for the question, this one for the alert with the result. The
        // cancelled row shows just the question.
        scripted.answer(alertFirstButtonReturn);
        // Clears what the row before left. A plain file at the autostart path is not a directory,
        // so removeRecursively() leaves it and QFile::remove() has to take it.
        QDir(QFileInfo(entry).path()).removeRecursively();
        QFile::remove(QFileInfo(entry).path());
        c.before(entry);

        button("loginItemsButton").click();

        EXPECT_EQ(startsAtLogin(), c.startsAfter);
        EXPECT_EQ(QFile::exists(entry), c.startsAfter);
        QStringList shown;
        std::vector<AlertStyle> styles;
        for (const auto& recorded : scripted.recorded()) {
            shown.append(recorded.request.messageText + QStringLiteral(" | ") + recorded.request.informativeText);
            styles.push_back(recorded.request.style);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(styles, c.styles);
    }
}

TEST_F(StartAtLoginTest, TheEntryStartsThisProgram)
{
    alerts.answer(alertFirstButtonReturn);
    alerts.answer(alertFirstButtonReturn);
    button("loginItemsButton").click();
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The running program is the test binary here, so the expected path must be read at run time.
    EXPECT_EQ(written.readAll(), autostartEntry(QCoreApplication::applicationFilePath()));
}

} // namespace
} // namespace zav::test
