#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace zav::test {

// The object names the main windows are found by.
inline const QString loginWindow = QStringLiteral("zav::LoginWindowController");
inline const QString contactListWindow = QStringLiteral("contactListWindow");
inline const QString conversationWindow = QStringLiteral("zav::ConversationWindow");

// Runs the real program under the offscreen platform, in a private home and runtime
// folder, with the test agent loaded into it, and talks to that agent: what windows are
// shown, what a widget says, and clicks, keys and menu items.
class ProgramDriver {
public:
    ProgramDriver(QString programPath, QString agentPath);
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    QProcessEnvironment& environment() { return m_environment; }
    const QString& homePath() const { return m_homePath; }

    // Starts the program and connects to its agent; false when either fails.
    bool start(const QStringList& arguments = {});

    QJsonObject request(QJsonObject request);

    // The visible windows, each with its class, object name, title, activity and texts.
    QJsonArray windows();
    bool isWindowVisible(const QString& objectName);
    // Whether some visible window shows a text containing this one.
    bool showsText(const QString& text);
    QString text(const QString& widgetName);

    bool setText(const QString& widgetName, const QString& text);
    bool click(const QString& widgetName);
    // As the user clicking the close button of a visible window, by class or object name.
    bool closeWindow(const QString& windowName);
    // With thenCloseWindow the widget's window is closed right after the key, before the
    // program handles anything else.
    bool key(const QString& widgetName, const QString& key, const QStringList& modifiers = {},
             bool thenCloseWindow = false);
    bool clickRow(const QString& listName, const QString& rowText);
    bool doubleClickRow(const QString& listName, const QString& rowText);
    // The menu item's state, wherever the program keeps it; triggers it when asked and
    // enabled.
    QJsonObject menuItem(const QString& title, bool trigger = false);

    // As the user goes through menus: opens a title of a window's menu bar; then, in the
    // menu open in front, clicks each item of the path in turn once it shows enabled (a
    // submenu opens, the last item is chosen). False when an item does not show enabled.
    bool openMenuBar(const QString& windowName, const QString& title);
    bool choose(const QStringList& path);
    // The items of the menu open in front, as shown: text, enabled, submenu.
    QJsonArray openMenu();

    // The file names of the event sounds the program played, in order.
    QStringList soundsPlayed();

    // Polls the agent until the condition holds; false after the deadline.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 15000);

    QProcess& process() { return m_process; }
    // Waits for the program to end by itself.
    bool waitForExit(int timeoutMilliseconds = 15000);

private:
    QTemporaryDir m_home;
    QString m_homePath;
    QString m_programPath;
    QString m_socketPath;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QLocalSocket m_socket;
    int m_nextID = 1;
};

} // namespace zav::test
