/*
 * Starts the program in a throwaway home with the agent preloaded, then drives it over a local
 * socket with one JSON object per line each way. start() has to succeed before anything else is
 * useful, because the queries and actions go through request(), which pairs an answer with its
 * question by number. Actions such as clicks and keys are only queued when their answer arrives,
 * so a test follows them with waitUntil() to see the effect. Waiting keeps this process's event
 * loop turning, so servers living in the test can answer the program meanwhile.
 */
#include "tests/shell/agent/ProgramDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QEventLoop>

namespace zav::test {

// The paths are built from m_home, so it must stay declared before them: members are initialised
// in declaration order.
ProgramDriver::ProgramDriver(QString programPath, QString agentPath)
    : m_homePath(m_home.path())
    , m_programPath(std::move(programPath))
    , m_socketPath(m_home.filePath("agent.socket"))
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    const QList<QPair<QString, QString>> folders = {
        {"HOME", m_homePath},
        {"XDG_DATA_HOME", m_homePath + "/.local/share"},
        {"XDG_CONFIG_HOME", m_homePath + "/.config"},
        {"XDG_CACHE_HOME", m_homePath + "/.cache"},
        {"XDG_STATE_HOME", m_homePath + "/.local/state"},
        {"XDG_RUNTIME_DIR", m_homePath + "/runtime"},
    };
    for (const auto& [name, folder] : folders) {
        QDir().mkpath(folder);
        m_environment.insert(name, folder);
    }
    // The runtime folder must be accessible to its owner alone, as the XDG rules for
    // XDG_RUNTIME_DIR demand.
    QFile::setPermissions(m_homePath + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Set only in the child's environment, so the test process itself does not load the agent.
    m_environment.insert("LD_PRELOAD", agentPath);
    m_environment.insert("ZAV_AGENT_SOCKET", m_socketPath);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// The process is ended before the members go, since m_home removes its folder on destruction and
// the program could still be writing there.
ProgramDriver::~ProgramDriver()
{
    m_socket.abort();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ProgramDriver::start(const QStringList& arguments)
{
    // The environment is handed over here, not in the constructor, so changes made through
    // environment() count if they come before start().
    m_process.setProcessEnvironment(m_environment);
    m_process.start(m_programPath, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(15000);
    // The agent listens only once the program has its application object, so early attempts fail
    // and are repeated for up to 15 seconds, or until the program ends.
    while (!deadline.hasExpired()) {
        m_socket.connectToServer(m_socketPath);
        if (m_socket.waitForConnected(500))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return false;
}

QJsonObject ProgramDriver::request(QJsonObject request)
{
    const int id = m_nextID++;
    request["id"] = id;
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        while (m_socket.canReadLine()) {
            const QJsonObject reply = QJsonDocument::fromJson(m_socket.readLine()).object();
            // An answer with another number is dropped. If request 7 timed out, its late answer
            // may be read while request 8 waits; 7 is not 8, so reading goes on.
            if (reply["id"].toInt() == id)
                return reply;
        }
        // Checked after the buffered lines are read, so an answer that came just before the
        // connection closed still counts.
        if (m_socket.state() != QLocalSocket::ConnectedState)
            break;
        // Keeps this side's own servers (a service double) answering the program meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    // This has none of the result keys, so callers reading one get an empty text, an empty array
    // or false.
    return {{"ok", false}, {"error", "no answer"}};
}

QJsonArray ProgramDriver::windows()
{
    return request({{"op", "windows"}})["windows"].toArray();
}

bool ProgramDriver::isWindowVisible(const QString& objectName)
{
    for (const QJsonValue& window : windows()) {
        if (window["objectName"].toString() == objectName || window["class"].toString() == objectName)
            return true;
    }
    return false;
}

bool ProgramDriver::showsText(const QString& text)
{
    for (const QJsonValue& window : windows()) {
        for (const QJsonValue& shown : window["texts"].toArray()) {
            if (shown.toString().contains(text))
                return true;
        }
    }
    return false;
}

QString ProgramDriver::text(const QString& widgetName)
{
    return request({{"op", "text"}, {"name", widgetName}})["text"].toString();
}

bool ProgramDriver::setText(const QString& widgetName, const QString& text)
{
    return request({{"op", "setText"}, {"name", widgetName}, {"text", text}})["ok"].toBool();
}

// True means the button was found and the click queued, not that it has run.
bool ProgramDriver::click(const QString& widgetName)
{
    return request({{"op", "click"}, {"name", widgetName}})["ok"].toBool();
}

bool ProgramDriver::closeWindow(const QString& windowName)
{
    return request({{"op", "closeWindow"}, {"name", windowName}})["ok"].toBool();
}

bool ProgramDriver::key(const QString& widgetName, const QString& key, const QStringList& modifiers,
                        bool thenCloseWindow)
{
    return request({{"op", "key"},
                    {"name", widgetName},
                    {"key", key},
                    {"modifiers", QJsonArray::fromStringList(modifiers)},
                    {"thenCloseWindow", thenCloseWindow}})["ok"]
        .toBool();
}

bool ProgramDriver::clickRow(const QString& listName, const QString& rowText)
{
    return request({{"op", "clickRow"}, {"name", listName}, {"text", rowText}})["ok"].toBool();
}

bool ProgramDriver::doubleClickRow(const QString& listName, const QString& rowText)
{
    return request({{"op", "doubleClickRow"}, {"name", listName}, {"text", rowText}})["ok"].toBool();
}

QJsonObject ProgramDriver::menuItem(const QString& title, bool trigger)
{
    // The state returned was read before the trigger runs, so a toggled item still reports its old
    // "checked".
    return request({{"op", "action"}, {"text", title}, {"trigger", trigger}});
}

bool ProgramDriver::openMenuBar(const QString& windowName, const QString& title)
{
    return request({{"op", "openMenuBar"}, {"name", windowName}, {"text", title}})["ok"].toBool();
}

QJsonArray ProgramDriver::openMenu()
{
    return request({{"op", "openMenu"}})["items"].toArray();
}

bool ProgramDriver::choose(const QStringList& path)
{
    for (const QString& text : path) {
        // The previous click may not have opened its submenu yet, so each step polls until its
        // item shows enabled. An empty path succeeds at once.
        const bool shown = waitUntil([&] {
            for (const QJsonValue& item : openMenu()) {
                if (item["text"].toString() == text && item["enabled"].toBool())
                    return true;
            }
            return false;
        });
        if (!shown || !request({{"op", "chooseMenuItem"}, {"text", text}})["ok"].toBool())
            return false;
    }
    return true;
}

QStringList ProgramDriver::soundsPlayed()
{
    QStringList sounds;
    for (const QJsonValue& sound : request({{"op", "sounds"}})["sounds"].toArray())
        sounds.append(sound.toString());
    return sounds;
}

bool ProgramDriver::waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    QDeadlineTimer deadline(timeoutMilliseconds);
    while (!condition()) {
        // The condition gets one last try after the deadline or the program's end. With a timeout
        // of 0 it is therefore tested twice before false is returned.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool ProgramDriver::waitForExit(int timeoutMilliseconds)
{
    // The program may already have ended while an earlier request ran the event loop;
    // waitForFinished() then answers false at once.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    return m_process.waitForFinished(timeoutMilliseconds);
}

} // namespace zav::test
