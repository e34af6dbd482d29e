#include "app/windows/preferences/LoginItems.h"

#include "platform/core/FileSystemError.h"
#include "platform/core/OwnerOnlyPaths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace zav {

namespace {

// The Exec key's form of one argument: quoted where the shell would read a character
// otherwise, with the quoting's own characters escaped, "%" doubled (field codes), and the
// whole escaped once more as every string value of an entry is.
QString execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quoted = argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(), [](QChar c) {
                            return reserved.contains(c);
                        });
    QString text;
    for (const QChar c : argument) {
        if (quoted && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            text += u'\\';
        text += c;
    }
    if (quoted)
        text = QLatin1Char('"') + text + QLatin1Char('"');
    text.replace(u'%', QStringLiteral("%%"));
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\t', QStringLiteral("\\t"));
    text.replace(u'\r', QStringLiteral("\\r"));
    return text;
}

} // namespace

QString autostartFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return QDir(config).filePath(QStringLiteral("autostart"));
}

QString autostartEntryPath()
{
    const QString folder = autostartFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("murvale.desktop"));
}

bool startsAtLogin()
{
    const QString path = autostartEntryPath();
    return !path.isEmpty() && QFile::exists(path);
}

QByteArray autostartEntry(const QString& programPath)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Murvale\n"
                                        "Comment=Chat with your contacts\n"
                                        "Exec=%1\n"
                                        "Icon=murvale\n"
                                        "Terminal=false\n")
                             .arg(execArgument(programPath));
    return text.toUtf8();
}

// The desktop runs the entry's Exec line at the user's next login, so whoever may change
// the entry may run anything as the user: the entry and the folders made for it are the
// user's alone, whatever the umask. Folders that were there keep their modes.
void startAtLogin(const QString& programPath)
{
    const QString folder = autostartFolder();
    if (folder.isEmpty())
        throw FileSystemError::locateFolder(QStringLiteral("autostart"), QStringLiteral("no configuration folder"));
    try {
        owner_only::createFolders(folder);
    } catch (const FileSystemError&) {
        throw FileSystemError::createFolder(
            folder, QStringLiteral("the folder could not be made (a file may stand in its place)"));
    }
    QSaveFile file(autostartEntryPath());
    const QByteArray entry = autostartEntry(programPath);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError::writeFile(file.fileName(), file.errorString());
    // Before the first byte: the new entry is still unnamed (or an empty temporary) here, and
    // it replaces the old one, whatever that one's mode, with these permissions.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemError::writeFile(file.fileName(), reason);
    }
    if (file.write(entry) != entry.size() || !file.commit())
        throw FileSystemError::writeFile(file.fileName(), file.errorString());
}

void stopStartingAtLogin()
{
    QFile file(autostartEntryPath());
    if (file.fileName().isEmpty() || !file.exists())
        return;
    if (!file.remove())
        throw FileSystemError::removeItem(file.fileName(), file.errorString());
}

} // namespace zav
