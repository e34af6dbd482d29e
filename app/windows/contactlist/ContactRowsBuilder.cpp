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

    const std::vector<std::size_t> ranks = labelRanks(contacts);

    // The members of each group ID, in state order; contacts of no known group go under
    // "General". Groups that share an ID share their members.
    QHash<QString, std::size_t> bucketOfGroupID;
    bucketOfGroupID.reserve(groups.size());
    for (const ContactGroup& group : groups) {
        if (!bucketOfGroupID.contains(group.id))
            bucketOfGroupID.insert(group.id, std::size_t(bucketOfGroupID.size()) + 1);
    }
    std::vector<Positions> buckets(std::size_t(bucketOfGroupID.size()) + 1);
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const std::optional<QString>& groupID = contacts.at(i).groupID;
        const auto bucket = groupID ? bucketOfGroupID.constFind(*groupID) : bucketOfGroupID.cend();
        buckets[bucket == bucketOfGroupID.cend() ? 0 : *bucket].push_back(i);
    }

    QList<ContactRow> rows;
    rows.reserve(contacts.size() + groups.size() + 1);
    appendGroup(rows, generalGroupName(), contacts, buckets[0], ranks, request);

    QList<ContactGroup> ordered = groups;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ContactGroup& a, const ContactGroup& b) { return a.sortOrder < b.sortOrder; });
    for (const ContactGroup& group : ordered)
        appendGroup(rows, group.name, contacts, buckets[bucketOfGroupID.value(group.id)], ranks, request);
    return rows;
}

void ContactRowsBuilder::appendGroup(QList<ContactRow>& rows, const QString& name, const QList<Contact>& contacts,
                                     const Positions& members, const std::vector<std::size_t>& ranks,
                                     const ContactRowsRequest& request) const
{
    const bool filtering = !request.query.isEmpty();
    Positions shown;
    if (filtering) {
        for (const qsizetype member : members) {
            if (contactMatchesQuery(contacts.at(member), request.query))
                shown.push_back(member);
        }
        if (shown.empty())
            return;
    }
    QList<Contact> all;
    all.reserve(qsizetype(members.size()));
    for (const qsizetype member : members)
        all.append(contacts.at(member));
    rows.append(ContactRow::group(name, std::move(all)));
    if (!filtering) {
        if (request.collapsedGroups.contains(name))
            return;
        shown = members;
    }

    // The same order as contactSortsBefore: availability, then the label's rank, then the UIN.
    struct Entry {
        bool available;
        std::size_t rank;
        quint64 uin;
        qsizetype position;
    };
    std::vector<Entry> entries;
    entries.reserve(shown.size());
    for (const qsizetype position : shown) {
        const Contact& contact = contacts.at(position);
        entries.push_back({request.byStatus && isAvailable(contact.presence), ranks[std::size_t(position)],
                           contact.uin, position});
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
    for (const Entry& entry : entries)
        rows.append(ContactRow::contact(contacts.at(entry.position)));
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

std::vector<std::size_t> ContactRowsBuilder::labelRanks(const QList<Contact>& contacts)
{
    std::vector<const KnownLabel*> labels;
    labels.reserve(static_cast<std::size_t>(contacts.size()));
    for (const Contact& contact : contacts)
        labels.push_back(&knownLabel(contact));
    if (!m_ranksValid)
        rankLabels();
    std::vector<std::size_t> ranks;
    ranks.reserve(labels.size());
    for (const KnownLabel* label : labels)
        ranks.push_back(label->rank);
    return ranks;
}

} // namespace zav
