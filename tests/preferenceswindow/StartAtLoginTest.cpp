#include "app/windows/preferences/LoginItems.h"
#include "tests/preferenceswindow/PreferencesWindowTestSupport.h"
#include "tests/support/TemporaryHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace zav::test {
namespace {

// The Exec line reads back as the one program path, whatever characters it holds: the
// desktop would otherwise start something else, or nothing.
TEST(AutostartEntryTest, NamesTheProgramInTheFormTheDesktopReads)
{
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

// "Start at Login…" asks, changes the autostart entry and says what came of it, in a
// private home: added, removed, left alone on Cancel, or refused by the file system.
class StartAtLoginTest : public PreferencesWindowFixture {
protected:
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
        ScriptedAlertPresenter scripted;
        scripted.answer(c.answer);
        scripted.answer(alertFirstButtonReturn);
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
    EXPECT_EQ(written.readAll(), autostartEntry(QCoreApplication::applicationFilePath()));
}

} // namespace
} // namespace zav::test
