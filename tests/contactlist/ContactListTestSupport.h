/*
 * Builds contacts and writes row lists as plain strings, so that a test can compare a whole list
 * in one expectation. The stream operators stand in the global namespace beside the Qt types,
 * where argument-dependent lookup from GoogleTest finds them, so a failed comparison prints
 * readable text.
 */
#pragma once

#include "app/windows/contactlist/ContactRow.h"
#include "domain/Contact.h"
#include "domain/ContactGroup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << '"' << text.toStdString() << '"';
}

inline std::ostream& operator<<(std::ostream& os, const QStringList& texts)
{
    return os << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace zav::test {

inline Contact person(quint64 uin, const QString& name, PresenceStatus presence = PresenceStatus::online,
                      std::optional<QString> groupID = std::nullopt)
{
    Contact contact;
    contact.uin = uin;
    contact.displayName = name;
    contact.presence = presence;
    contact.groupID = std::move(groupID);
    return contact;
}

// The rows written the way a reader checks them: "# General" for a header, the UIN for a contact.
inline QStringList describe(const QList<ContactRow>& rows)
{
    QStringList lines;
    for (const ContactRow& row : rows) {
        // A row is either a header or a contact, so its kind is checked before one of the two
        // accessors is called.
        if (row.isGroup())
            lines.append(QStringLiteral("# ") + row.asGroup().name);
        else
            lines.append(QString::number(row.asContact().uin));
    }
    return lines;
}

} // namespace zav::test
