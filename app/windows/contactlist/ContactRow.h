#pragma once

#include "domain/Contact.h"

#include <QList>
#include <QString>

#include <variant>

namespace zav {

// One row of the contact table: a group header or a contact.
class ContactRow {
public:
    // A header carries every member of its group, in state order, whatever the search
    // filter lets through and whether or not the group is collapsed: its count never
    // depends on either.
    struct Group {
        QString name;
        QList<Contact> contacts;
        friend bool operator==(const Group&, const Group&) = default;
    };

    static ContactRow group(QString name, QList<Contact> contacts)
    {
        return ContactRow(Group{std::move(name), std::move(contacts)});
    }
    static ContactRow contact(Contact contact) { return ContactRow(std::move(contact)); }

    bool isGroup() const { return std::holds_alternative<Group>(m_value); }
    bool isContact() const { return std::holds_alternative<Contact>(m_value); }

    // Only valid for the matching case.
    const Group& asGroup() const { return std::get<Group>(m_value); }
    const Contact& asContact() const { return std::get<Contact>(m_value); }

    // A header's copy of a member that changed where it stands; false when the header has
    // no member with that UIN.
    bool replaceMember(const Contact& member)
    {
        auto* header = std::get_if<Group>(&m_value);
        if (!header)
            return false;
        for (Contact& contact : header->contacts) {
            if (contact.uin == member.uin) {
                contact = member;
                return true;
            }
        }
        return false;
    }

    friend bool operator==(const ContactRow&, const ContactRow&) = default;

private:
    explicit ContactRow(std::variant<Group, Contact> value) : m_value(std::move(value)) {}

    std::variant<Group, Contact> m_value;
};

} // namespace zav
