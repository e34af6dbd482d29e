#include "app/windows/contactlist/MacContactCommand.h"

namespace zav {

QString rawValue(MacContactCommand command)
{
    // Without a default label, compilers that check enum switches can point out a command added
    // later but not handled here. The return after the switch covers a value outside the listed
    // commands and gives a null string.
    switch (command) {
    case MacContactCommand::message:
        return QStringLiteral("message");
    case MacContactCommand::setLocalAlias:
        return QStringLiteral("setLocalAlias");
    case MacContactCommand::moveToGroup:
        return QStringLiteral("moveToGroup");
    case MacContactCommand::remove:
        return QStringLiteral("remove");
    case MacContactCommand::block:
        return QStringLiteral("block");
    case MacContactCommand::report:
        return QStringLiteral("report");
    case MacContactCommand::contactInfo:
        return QStringLiteral("contactInfo");
    case MacContactCommand::contactHistory:
        return QStringLiteral("contactHistory");
    case MacContactCommand::sendFiles:
        return QStringLiteral("sendFiles");
    case MacContactCommand::sendURL:
        return QStringLiteral("sendURL");
    case MacContactCommand::sendContacts:
        return QStringLiteral("sendContacts");
    }
    return {};
}

std::optional<MacContactCommand> macContactCommandFromRawValue(const QString& raw)
{
    // A command can be read back only if allMacContactCommands holds it, so a new one belongs in
    // that list as well as in rawValue. The comparison is exact and case-sensitive: "block" finds
    // a command, "Block" gives nullopt.
    for (const MacContactCommand command : allMacContactCommands) {
        if (rawValue(command) == raw)
            return command;
    }
    return std::nullopt;
}

QString menuTitle(MacContactCommand command)
{
    switch (command) {
    case MacContactCommand::message:
        return QStringLiteral("Message");
    case MacContactCommand::setLocalAlias:
        return QStringLiteral("Set Local Alias\u2026");
    case MacContactCommand::moveToGroup:
        return QStringLiteral("Move to Group\u2026");
    case MacContactCommand::remove:
        return QStringLiteral("Remove Contact\u2026");
    case MacContactCommand::block:
        return QStringLiteral("Block Contact");
    case MacContactCommand::report:
        return QStringLiteral("Report Contact\u2026");
    case MacContactCommand::contactInfo:
        return QStringLiteral("Info\u2026");
    case MacContactCommand::contactHistory:
        return QStringLiteral("History\u2026");
    case MacContactCommand::sendFiles:
        return QStringLiteral("Files\u2026");
    case MacContactCommand::sendURL:
        return QStringLiteral("Web Page Address (URL)\u2026");
    case MacContactCommand::sendContacts:
        return QStringLiteral("Contacts\u2026");
    }
    return {};
}

std::optional<QString> legacyImageName(MacContactCommand command)
{
    // Here a default is wanted, since having no image is a normal answer: block, remove, report,
    // moveToGroup and setLocalAlias end there. A new command also gets nullopt until it is given a
    // case, without a compiler warning.
    switch (command) {
    case MacContactCommand::message:
        return QStringLiteral("zav-action-message");
    case MacContactCommand::sendFiles:
        return QStringLiteral("zav-action-files");
    case MacContactCommand::sendURL:
        return QStringLiteral("zav-action-url");
    case MacContactCommand::sendContacts:
        return QStringLiteral("zav-action-contacts");
    case MacContactCommand::contactHistory:
        return QStringLiteral("zav-action-history");
    case MacContactCommand::contactInfo:
        return QStringLiteral("zav-action-info");
    default:
        return std::nullopt;
    }
}

} // namespace zav
