#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zav {

// The commands of the contact menu. The raw values only identify the cases; they are
// neither stored nor shown.
enum class MacContactCommand {
    message,
    setLocalAlias,
    moveToGroup,
    remove,
    block,
    report,
    contactInfo,
    contactHistory,
    sendFiles,
    sendURL,
    sendContacts,
};

inline constexpr std::array<MacContactCommand, 11> allMacContactCommands{
    MacContactCommand::message,        MacContactCommand::setLocalAlias, MacContactCommand::moveToGroup,
    MacContactCommand::remove,         MacContactCommand::block,         MacContactCommand::report,
    MacContactCommand::contactInfo,    MacContactCommand::contactHistory, MacContactCommand::sendFiles,
    MacContactCommand::sendURL,        MacContactCommand::sendContacts,
};

QString rawValue(MacContactCommand command);
std::optional<MacContactCommand> macContactCommandFromRawValue(const QString& raw);

// The item's title; the block item's title changes with the contact (see the menu).
QString menuTitle(MacContactCommand command);

// The legacy icon shown beside the item in the old-style skin; none for most commands.
std::optional<QString> legacyImageName(MacContactCommand command);

} // namespace zav
