// Loaded into the real program by the end-to-end tests (LD_PRELOAD), never linked into
// it: once the application object exists it listens on the local socket named by
// ZAV_AGENT_SOCKET and lets the test read and drive the program's widgets. One JSON
// object per line in each direction. Queries answer at once; actions (click, key, text,
// menu) run from the event loop after the answer, so an action that opens a modal alert
// does not hold up the answer, and the test can then answer the alert.
//
// Loaded first, it also takes the place of the multimedia library's QSoundEffect::play, so
// the test learns which event sounds the program played; none of them reaches a loudspeaker.

#include "tests/support/UserClose.h"
#include "tests/support/WindowSystemTitle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

// Only the class's declaration: linking the multimedia library would load it at start.
#include <QtMultimedia/QSoundEffect>


namespace {

// The file names of the sounds the program played, in order.
QStringList& playedSounds()
{
    static QStringList played;
    return played;
}

QList<QWidget*> visibleWindows()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible() && !qobject_cast<QMenu*>(widget))
            windows.append(widget);
    }
    return windows;
}

// The first widget with that object name in a visible window, newest windows last.
QWidget* findWidget(const QString& name)
{
    for (QWidget* window : visibleWindows()) {
        if (window->objectName() == name)
            return window;
        for (QWidget* child : window->findChildren<QWidget*>(name)) {
            if (child->isVisibleTo(window))
                return child;
        }
    }
    return nullptr;
}

QString widgetText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return text->toPlainText();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->toPlainText();
    return widget->windowTitle();
}

// Every text shown in a window: labels, fields, buttons, text views and list rows.
QStringList textsIn(QWidget* window)
{
    QStringList texts{window->windowTitle()};
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window))
            continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(child)) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row)
                texts.append(model->index(row, 0, view->rootIndex()).data().toString());
            continue;
        }
        const QString text = widgetText(child);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QJsonObject describe(QWidget* window)
{
    return QJsonObject{
        {"class", QString::fromLatin1(window->metaObject()->className())},
        {"objectName", window->objectName()},
        {"title", window->windowTitle()},
        {"titleBar", zav::test::windowSystemTitle(*window)},
        {"active", window->isActiveWindow()},
        {"texts", QJsonArray::fromStringList(textsIn(window))},
    };
}

// The menu open in front: the submenu last opened, else the menu itself.
QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// A menu item's title as the menu shows it: "&&" stands for one "&".
QString shownText(const QAction* action)
{
    return QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QAction* actionTitled(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions) {
        if (shownText(action) == text)
            return action;
    }
    return nullptr;
}

QWidget* findWindow(const QString& name)
{
    for (QWidget* window : visibleWindows()) {
        if (window->objectName() == name || QLatin1String(window->metaObject()->className()) == name)
            return window;
    }
    return nullptr;
}

QAction* findAction(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu)
            continue;
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

Qt::KeyboardModifiers modifiersFrom(const QJsonArray& names)
{
    Qt::KeyboardModifiers modifiers;
    for (const QJsonValue& name : names) {
        if (name == "ctrl")
            modifiers |= Qt::ControlModifier;
        else if (name == "shift")
            modifiers |= Qt::ShiftModifier;
        else if (name == "alt")
            modifiers |= Qt::AltModifier;
    }
    return modifiers;
}

Qt::Key keyFrom(const QString& name)
{
    if (name == "Return")
        return Qt::Key_Return;
    if (name == "Escape")
        return Qt::Key_Escape;
    if (name == "Tab")
        return Qt::Key_Tab;
    return Qt::Key(QKeySequence(name)[0].key());
}

// Runs an action once the answer has gone out.
void later(std::function<void()> action)
{
    QTimer::singleShot(0, qApp, std::move(action));
}

QJsonObject handle(const QJsonObject& request)
{
    const QString op = request["op"].toString();
    const QString name = request["name"].toString();
    if (op == "windows") {
        QJsonArray windows;
        for (QWidget* window : visibleWindows())
            windows.append(describe(window));
        return {{"ok", true}, {"windows", windows}};
    }
    if (op == "openMenu") {
        // What the user sees in the menu open in front, as it is shown.
        QMenu* menu = openMenu();
        if (!menu)
            return {{"ok", false}, {"error", "no menu is open"}};
        QJsonArray items;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            items.append(QJsonObject{
                {"text", shownText(action)}, {"enabled", action->isEnabled()}, {"submenu", action->menu() != nullptr}});
        }
        return {{"ok", true}, {"items", items}};
    }
    if (op == "chooseMenuItem") {
        // A click on an item of the menu open in front: a submenu opens, an item is chosen.
        QMenu* menu = openMenu();
        QAction* action = menu ? actionTitled(menu->actions(), request["text"].toString()) : nullptr;
        if (!action || !action->isEnabled())
            return {{"ok", false}, {"error", "no enabled item " + request["text"].toString()}};
        later([menu = QPointer<QMenu>(menu), action = QPointer<QAction>(action)] {
            if (menu && action)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        });
        return {{"ok", true}};
    }
    if (op == "openMenuBar") {
        QWidget* window = findWindow(name);
        auto* bar = window ? window->findChild<QMenuBar*>() : nullptr;
        QAction* title = bar && bar->isVisible() ? actionTitled(bar->actions(), request["text"].toString()) : nullptr;
        if (!title)
            return {{"ok", false}, {"error", "no menu bar title " + request["text"].toString()}};
        later([bar = QPointer<QMenuBar>(bar), title = QPointer<QAction>(title)] {
            if (bar && title)
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        });
        return {{"ok", true}};
    }
    if (op == "sounds")
        return {{"ok", true}, {"sounds", QJsonArray::fromStringList(playedSounds())}};
    if (op == "closeWindows") {
        // As the user closing each window with its close button.
        later([] {
            for (QWidget* window : visibleWindows())
                zav::test::closeAsTheUser(*window);
        });
        return {{"ok", true}};
    }
    if (op == "closeWindow") {
        QWidget* window = findWindow(name);
        if (!window)
            return {{"ok", false}, {"error", "no visible window " + name}};
        later([window = QPointer<QWidget>(window)] {
            if (window)
                zav::test::closeAsTheUser(*window);
        });
        return {{"ok", true}};
    }
    if (op == "action") {
        QAction* action = findAction(request["text"].toString());
        if (!action)
            return {{"ok", false}, {"error", "no such menu item"}};
        const bool enabled = action->isEnabled();
        if (request["trigger"].toBool() && enabled)
            later([action = QPointer<QAction>(action)] {
                if (action)
                    action->trigger();
            });
        return {{"ok", true}, {"enabled", enabled}, {"checked", action->isChecked()}};
    }

    QWidget* widget = findWidget(name);
    if (!widget)
        return {{"ok", false}, {"error", "no visible widget named " + name}};
    if (op == "text")
        return {{"ok", true}, {"text", widgetText(widget)}, {"enabled", widget->isEnabled()}};
    const QPointer<QWidget> target(widget);
    if (op == "setText") {
        const QString text = request["text"].toString();
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->setText(text);
        else if (auto* edit = qobject_cast<QTextEdit*>(widget))
            edit->setPlainText(text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            plain->setPlainText(text);
        else
            return {{"ok", false}, {"error", "not a text field"}};
        return {{"ok", true}};
    }
    if (op == "click") {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button)
            return {{"ok", false}, {"error", "not a button"}};
        later([target] {
            if (auto* button = qobject_cast<QAbstractButton*>(target.data()))
                button->click();
        });
        return {{"ok", true}};
    }
    if (op == "key") {
        const Qt::Key key = keyFrom(request["key"].toString());
        const Qt::KeyboardModifiers modifiers = modifiersFrom(request["modifiers"].toArray());
        // Closing the window in the same turn of the event loop as the key, as a user who
        // sends and closes at once: whatever the key started finishes with the window gone.
        const bool closeWindow = request["thenCloseWindow"].toBool();
        later([target, key, modifiers, closeWindow] {
            if (target) {
                target->activateWindow();
                target->setFocus();
                QTest::keyClick(target.data(), key, modifiers);
            }
            if (target && closeWindow)
                target->window()->close();
        });
        return {{"ok", true}};
    }
    if (op == "rowCount") {
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        if (!view || !view->model())
            return {{"ok", false}, {"error", "not a list"}};
        return {{"ok", true}, {"rows", view->model()->rowCount(view->rootIndex())}};
    }
    if (op == "clickRow" || op == "doubleClickRow") {
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        if (!view)
            return {{"ok", false}, {"error", "not a list"}};
        const QString rowText = request["text"].toString();
        const bool twice = op == "doubleClickRow";
        const QAbstractItemModel* model = view->model();
        for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            if (!index.data().toString().contains(rowText))
                continue;
            later([view = QPointer<QAbstractItemView>(view), index = QPersistentModelIndex(index), twice] {
                if (!view || !index.isValid())
                    return;
                const QPoint centre = view->visualRect(index).center();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
                if (twice)
                    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
            });
            return {{"ok", true}};
        }
        return {{"ok", false}, {"error", "no row showing " + rowText}};
    }
    return {{"ok", false}, {"error", "unknown op " + op}};
}

void startAgent()
{
    const QString socketName = qEnvironmentVariable("ZAV_AGENT_SOCKET");
    if (socketName.isEmpty())
        return;
    auto* server = new QLocalServer(qApp);
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->canReadLine()) {
                    const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
                    QJsonObject reply = handle(request);
                    reply["id"] = request["id"];
                    socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
                    socket->flush();
                }
            });
        }
    });
    server->listen(socketName);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startAgent)

void QSoundEffect::play()
{
    playedSounds().append(property("source").toUrl().fileName());
}
