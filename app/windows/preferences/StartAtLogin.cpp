/*
 * Asks whether the desktop should start the program at login, changes the autostart entry and
 * reports the outcome, all in one blocking run of alerts. The current state is read first and
 * decides the question, the action and the wording of the report. Paths pass through pathForPeople
 * before they are shown.
 */
#include "app/windows/preferences/StartAtLogin.h"

#include "app/windows/preferences/LoginItems.h"
#include "platform/core/FileSystemError.h"
#include "platform/ui/AlertPresenter.h"

#include <QDir>

namespace zav {

namespace {

// Returns the code of the pressed button. The reports pass no button titles and ignore the result.
int show(QWidget* parent, const QString& message, const QString& informative, QStringList buttons, AlertStyle style)
{
    AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.buttonTitles = std::move(buttons);
    alert.style = style;
    return runAlert(alert, parent);
}

} // namespace

QString pathForPeople(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash keeps a sibling folder from matching: with home /home/me, /home/me/x becomes ~/x,
    // while /home/melon/x stays whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

void changeStartAtLogin(QWidget* parent, const QString& programPath)
{
    const QString entry = pathForPeople(autostartEntryPath());
    // Read once and kept, so the action and the report match the question the user answered. True
    // means the entry exists and will be removed.
    const bool starting = startsAtLogin();
    const int answer =
        starting ? show(parent, QStringLiteral("Stop Starting Murvale at Login?"),
                        QStringLiteral("Your desktop starts Murvale when you log in, from the entry ") + entry +
                            QStringLiteral(". Removing the entry stops that."),
                        {QStringLiteral("Remove"), QStringLiteral("Cancel")}, AlertStyle::question)
                 : show(parent, QStringLiteral("Start Murvale at Login?"),
                        QStringLiteral("Murvale adds the entry ") + entry +
                            QStringLiteral(" to your desktop's autostart folder, so that it starts when you log in."),
                        {QStringLiteral("Start at Login"), QStringLiteral("Cancel")}, AlertStyle::question);
    // Any answer but the first button leaves the entry untouched.
    if (answer != alertFirstButtonReturn)
        return;
    try {
        if (starting)
            stopStartingAtLogin();
        else
            startAtLogin(programPath);
    } catch (const FileSystemError& error) {
        // The path comes from the error, so it names the place that failed. Exceptions of other
        // types pass on to the caller.
        show(parent, QStringLiteral("Start at Login Not Changed"),
             (starting ? QStringLiteral("The entry could not be removed from ")
                       : QStringLiteral("The entry could not be written to ")) +
                 pathForPeople(error.path()) + QStringLiteral(": ") + error.reason() + QLatin1Char('.'),
             {}, AlertStyle::warning);
        return;
    }
    if (starting)
        show(parent, QStringLiteral("Murvale No Longer Starts at Login"),
             QStringLiteral("The entry ") + entry + QStringLiteral(" was removed."), {}, AlertStyle::informational);
    else
        show(parent, QStringLiteral("Murvale Starts at Login"),
             QStringLiteral("Your desktop will start Murvale when you log in, from the entry ") + entry +
                 QLatin1Char('.'),
             {}, AlertStyle::informational);
}

} // namespace zav
