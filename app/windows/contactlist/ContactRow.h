#pragma once

#include "app/windows/contactlist/ContactOrdering.h"
#include "domain/Contact.h"
#include "domain/ContactList.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <variant>

namespace zav {

// One row of the contact table: a group header or a contact.
class ContactRow {
public:
    // What a header knows of each member of its group: enough to count it.
    struct Member {
        quint64 uin = 0;
        bool available = false;
        friend bool operator==(const Member&, const Member&) = default;
    };
    // A header counts every member of its group, in state order, whatever the search
    // filter lets through and whether or not the group is collapsed: its count never
    // depends on either.
    struct Group {
        QString name;
        QList<Member> members;
        qsizetype availableMembers = 0; // kept with members, so that no count walks them
        friend bool operator==(const Group&, const Group&) = default;
    };

    static Member memberOf(const Contact& contact);

    static ContactRow groupWithMembers(QString name, QList<Member> members)
    {
        const auto available = std::count_if(members.cbegin(), members.cend(), [](const Member& m) { return m.available; });
        return ContactRow(Group{std::move(name), std::move(members), qsizetype(available)});
    }
    static ContactRow group(QString name, const QList<Contact>& contacts)
    {
        QList<Member> members;
        members.reserve(contacts.size());
        for (const Contact& contact : contacts)
            members.append(memberOf(contact));
        return groupWithMembers(std::move(name), std::move(members));
    }
    static ContactRow contact(Contact contact) { return ContactRow(ContactList{std::move(contact)}, 0); }
    // The row of the contact at a position of a contact list. The row shares the list rather
    // than copying the contact: a full list of rows then costs one reference per row.
    ContactRow(ContactList contacts, qsizetype position)
        : m_value(std::in_place_type<InList>, InList{std::move(contacts), position})
    {
    }

    bool isGroup() const { return std::holds_alternative<Group>(m_value); }
    bool isContact() const { return std::holds_alternative<InList>(m_value); }

    // Only valid for the matching case.
    const Group& asGroup() const { return std::get<Group>(m_value); }
    const Contact& asContact() const
    {
        const InList& entry = std::get<InList>(m_value);
        return entry.contacts.at(entry.position);
    }

    // A header's view of a member that changed where it stands; false when the header has
    // no member with that UIN. The member is looked for at `slot` first, when given.
    bool replaceMember(const Contact& member, qsizetype slot = -1)
    {
        auto* header = std::get_if<Group>(&m_value);
        if (!header)
            return false;
        if (slot < 0 || slot >= header->members.size() || header->members.at(slot).uin != member.uin) {
            const auto known = std::find_if(header->members.cbegin(), header->members.cend(),
                                            [&](const Member& each) { return each.uin == member.uin; });
            if (known == header->members.cend())
                return false;
            slot = known - header->members.cbegin();
        }
        Member& known = header->members[slot];
        header->availableMembers += qsizetype(isAvailable(member.presence)) - qsizetype(known.available);
        known = memberOf(member);
        return true;
    }

    friend bool operator==(const ContactRow& a, const ContactRow& b)
    {
        if (a.isGroup() || b.isGroup())
            return a.isGroup() && b.isGroup() && a.asGroup() == b.asGroup();
        return a.asContact() == b.asContact();
    }

private:
    struct InList {
        ContactList contacts;
        qsizetype position = 0;
    };

    explicit ContactRow(Group group) : m_value(std::move(group)) {}

    std::variant<Group, InList> m_value;
};

inline ContactRow::Member ContactRow::memberOf(const Contact& contact)
{
    return Member{contact.uin, isAvailable(contact.presence)};
}

} // namespace zav
