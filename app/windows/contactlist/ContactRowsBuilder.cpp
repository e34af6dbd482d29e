#include "app/windows/contactlist/ContactRowsBuilder.h"

#include "app/windows/contactlist/ContactCollation.h"
#include "app/windows/contactlist/ContactOrdering.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace zav {

namespace {

// Renames and departures leave stale keys behind; past this many per live contact the
// cache starts over rather than growing with the history of the list. An empty list (signed
// out, an account switch under way) keeps them: the same contacts usually come back.
constexpr std::size_t staleKeyFactor = 2;

} // namespace

QList<ContactRow> ContactRowsBuilder::build(const QList<ContactGroup>& groups, const QList<Contact>& contacts,
                                            const ContactRowsRequest& request)
{
    if (!contacts.isEmpty() && m_sortKeys.size() > staleKeyFactor * static_cast<std::size_t>(contacts.size()) + 64)
        m_sortKeys.clear();

    QHash<QString, QList<Contact>> membersByGroupID;
    for (const ContactGroup& group : groups)
        membersByGroupID.insert(group.id, {});
    QList<Contact> general;
    for (const Contact& contact : contacts) {
        const auto bucket = contact.groupID ? membersByGroupID.find(*contact.groupID) : membersByGroupID.end();
        if (bucket == membersByGroupID.end())
            general.append(contact);
        else
            bucket->append(contact);
    }

    QList<ContactRow> rows;
    rows.reserve(contacts.size() + groups.size() + 1);
    appendGroup(rows, generalGroupName(), general, request);

    QList<ContactGroup> ordered = groups;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ContactGroup& a, const ContactGroup& b) { return a.sortOrder < b.sortOrder; });
    for (const ContactGroup& group : ordered)
        appendGroup(rows, group.name, membersByGroupID.value(group.id), request);
    return rows;
}

void ContactRowsBuilder::appendGroup(QList<ContactRow>& rows, const QString& name, const QList<Contact>& members,
                                     const ContactRowsRequest& request)
{
    const bool filtering = !request.query.isEmpty();
    QList<Contact> shown;
    if (filtering) {
        for (const Contact& contact : members) {
            if (contactMatchesQuery(contact, request.query))
                shown.append(contact);
        }
        if (shown.isEmpty())
            return;
    }
    rows.append(ContactRow::group(name, members));
    if (!filtering) {
        if (request.collapsedGroups.contains(name))
            return;
        shown = members;
    }
    for (const qsizetype position : sortedOrder(shown, request.byStatus))
        rows.append(ContactRow::contact(shown.at(position)));
}

const QCollatorSortKey& ContactRowsBuilder::sortKey(const QString& label)
{
    auto found = m_sortKeys.find(label);
    if (found == m_sortKeys.end())
        found = m_sortKeys.emplace(label, labelCollator().sortKey(label)).first;
    return found->second;
}

// The same order as contactSortsBefore, compared through cached collation keys.
std::vector<qsizetype> ContactRowsBuilder::sortedOrder(const QList<Contact>& contacts, bool byStatus)
{
    struct Entry {
        bool available;
        const QCollatorSortKey* key;
        quint64 uin;
        qsizetype position;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(contacts.size()));
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const Contact& contact = contacts.at(i);
        entries.push_back({byStatus && isAvailable(contact.presence), &sortKey(contactLabel(contact)), contact.uin, i});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.available != b.available)
            return a.available;
        const int order = a.key->compare(*b.key);
        if (order != 0)
            return order < 0;
        return a.uin < b.uin;
    });
    std::vector<qsizetype> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.push_back(entry.position);
    return order;
}

} // namespace zav
