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
    const std::size_t known = std::max(m_labels.size(), m_labelOfContact.size());
    if (!contacts.isEmpty() && known > staleKeyFactor * static_cast<std::size_t>(contacts.size()) + 64) {
        m_labelOfContact.clear();
        m_labels.clear();
    }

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

const ContactRowsBuilder::KnownLabel& ContactRowsBuilder::knownLabel(const Contact& contact)
{
    const QString& label = contact.localAlias.isEmpty() ? contact.displayName : contact.localAlias;
    LabelOfContact& ofContact = m_labelOfContact[contact.uin];
    if (ofContact.known && ofContact.label == label)
        return *ofContact.known;
    auto known = m_labels.find(label);
    if (known == m_labels.end()) {
        known = m_labels.emplace(label, KnownLabel{labelCollator().sortKey(label)}).first;
        m_ranksValid = false;
    }
    ofContact = LabelOfContact{label, &known->second};
    return known->second;
}

// Orders every known label once; until a new one comes, sorting compares ranks.
void ContactRowsBuilder::rankLabels()
{
    std::vector<KnownLabel*> ordered;
    ordered.reserve(m_labels.size());
    for (auto& [label, known] : m_labels)
        ordered.push_back(&known);
    std::sort(ordered.begin(), ordered.end(),
              [](const KnownLabel* a, const KnownLabel* b) { return a->key.compare(b->key) < 0; });
    std::size_t rank = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (i > 0 && ordered[i - 1]->key.compare(ordered[i]->key) != 0)
            ++rank;
        ordered[i]->rank = rank;
    }
    m_ranksValid = true;
}

// The same order as contactSortsBefore: availability, then the label's rank, then the UIN.
std::vector<qsizetype> ContactRowsBuilder::sortedOrder(const QList<Contact>& contacts, bool byStatus)
{
    struct Entry {
        bool available;
        std::size_t rank;
        quint64 uin;
        qsizetype position;
    };
    std::vector<const KnownLabel*> labels;
    labels.reserve(static_cast<std::size_t>(contacts.size()));
    for (const Contact& contact : contacts)
        labels.push_back(&knownLabel(contact));
    if (!m_ranksValid)
        rankLabels();
    std::vector<Entry> entries;
    entries.reserve(labels.size());
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const Contact& contact = contacts.at(i);
        entries.push_back({byStatus && isAvailable(contact.presence), labels[std::size_t(i)]->rank, contact.uin, i});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.available != b.available)
            return a.available;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.uin != b.uin)
            return a.uin < b.uin;
        return a.position < b.position;
    });
    std::vector<qsizetype> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.push_back(entry.position);
    return order;
}

} // namespace zav
