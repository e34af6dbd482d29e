#include "app/windows/contactlist/ContactRowsBuilder.h"

#include "app/windows/contactlist/ContactCollation.h"
#include "app/windows/contactlist/ContactOrdering.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

namespace zav {

namespace {

// Renames and departures leave stale keys behind; past this many per live contact the
// cache starts over rather than growing with the history of the list. An empty list (signed
// out, an account switch under way) keeps them: the same contacts usually come back.
constexpr std::size_t staleKeyFactor = 2;

} // namespace

QList<ContactRow> ContactRowsBuilder::build(const QList<ContactGroup>& groups, const ContactList& contacts,
                                            const ContactRowsRequest& request)
{
    const std::size_t known = std::max(m_labels.size(), m_seenAtPosition.size());
    if (!contacts.isEmpty() && known > staleKeyFactor * static_cast<std::size_t>(contacts.size()) + 64) {
        m_seenAtPosition.clear();
        m_labels.clear();
    }

    const Positions byLabel = labelOrder(contacts, labelRanks(contacts));

    // The members of each group ID, in state order and in label order; contacts of no known
    // group go under "General". Groups that share an ID share their members.
    QHash<QString, std::size_t> bucketOfGroupID;
    bucketOfGroupID.reserve(groups.size());
    QStringList bucketIDs;
    for (const ContactGroup& group : groups) {
        if (!bucketOfGroupID.contains(group.id)) {
            bucketOfGroupID.insert(group.id, std::size_t(bucketOfGroupID.size()) + 1);
            bucketIDs.append(group.id);
        }
    }
    // Buckets seen under other groups mean nothing now; a list without contacts sees none.
    if (!contacts.isEmpty() && bucketIDs != m_bucketIDs) {
        for (SeenAtPosition& seen : m_seenAtPosition)
            seen.groupID.reset();
        m_bucketIDs = bucketIDs;
    }
    const std::size_t bucketCount = std::size_t(bucketOfGroupID.size()) + 1;
    std::vector<Positions> inStateOrder(bucketCount);
    std::vector<Positions> inLabelOrder(bucketCount);
    std::vector<std::size_t> bucketOfContact(std::size_t(contacts.size()));
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        bucketOfContact[std::size_t(i)] = bucketOf(contacts.at(i), i, bucketOfGroupID);
        inStateOrder[bucketOfContact[std::size_t(i)]].push_back(i);
    }
    for (const qsizetype position : byLabel)
        inLabelOrder[bucketOfContact[std::size_t(position)]].push_back(position);

    QList<ContactRow> rows;
    rows.reserve(contacts.size() + groups.size() + 1);
    appendGroup(rows, generalGroupName(), contacts, inStateOrder[0], inLabelOrder[0], request);

    QList<ContactGroup> ordered = groups;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ContactGroup& a, const ContactGroup& b) { return a.sortOrder < b.sortOrder; });
    for (const ContactGroup& group : ordered) {
        const std::size_t bucket = bucketOfGroupID.value(group.id);
        appendGroup(rows, group.name, contacts, inStateOrder[bucket], inLabelOrder[bucket], request);
    }
    return rows;
}

// The same order as contactSortsBefore: available members first (when sorting by status),
// each part in label order.
void ContactRowsBuilder::appendGroup(QList<ContactRow>& rows, const QString& name, const ContactList& contacts,
                                     const Positions& members, const Positions& byLabel,
                                     const ContactRowsRequest& request) const
{
    const bool filtering = !request.query.isEmpty();
    Positions shown;
    if (filtering) {
        for (const qsizetype member : byLabel) {
            if (contactMatchesQuery(contacts.at(member), request.query))
                shown.push_back(member);
        }
        if (shown.empty())
            return;
    }
    QList<ContactRow::Member> counted(qsizetype(members.size()));
    ContactRow::Member* next = counted.data();
    for (const qsizetype member : members)
        *next++ = ContactRow::memberOf(contacts.at(member));
    rows.append(ContactRow::groupWithMembers(name, std::move(counted)));
    if (!filtering && request.collapsedGroups.contains(name))
        return;

    const Positions& listed = filtering ? shown : byLabel;
    if (!request.byStatus) {
        for (const qsizetype position : listed)
            rows.append(ContactRow(contacts, position));
        return;
    }
    for (const bool available : {true, false}) {
        for (const qsizetype position : listed) {
            if (isAvailable(contacts.at(position).presence) == available)
                rows.append(ContactRow(contacts, position));
        }
    }
}

// Ranks are dense, so one counting pass orders the contacts by label; contacts whose labels
// collate equal follow by UIN.
ContactRowsBuilder::Positions ContactRowsBuilder::labelOrder(const ContactList& contacts,
                                                             const std::vector<std::size_t>& ranks)
{
    const std::size_t rankCount = ranks.empty() ? 0 : *std::max_element(ranks.begin(), ranks.end()) + 1;
    std::vector<qsizetype> next(rankCount + 1, 0);
    for (const std::size_t rank : ranks)
        ++next[rank + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    Positions order(ranks.size());
    for (std::size_t i = 0; i < ranks.size(); ++i)
        order[std::size_t(next[ranks[i]]++)] = qsizetype(i);

    for (auto run = order.begin(); run != order.end();) {
        const std::size_t rank = ranks[std::size_t(*run)];
        const auto end = std::find_if(run, order.end(), [&](qsizetype p) { return ranks[std::size_t(p)] != rank; });
        if (end - run > 1) {
            std::stable_sort(run, end, [&](qsizetype a, qsizetype b) { return contacts.at(a).uin < contacts.at(b).uin; });
        }
        run = end;
    }
    return order;
}

const ContactRowsBuilder::KnownLabel& ContactRowsBuilder::knownLabel(const Contact& contact, qsizetype position)
{
    const QString& label = contact.localAlias.isEmpty() ? contact.displayName : contact.localAlias;
    if (std::size_t(position) >= m_seenAtPosition.size())
        m_seenAtPosition.resize(std::size_t(position) + 1);
    SeenAtPosition& seen = m_seenAtPosition[std::size_t(position)];
    // The next state's label is usually the very text seen last time, shared, not copied.
    const bool sameText = seen.label.constData() == label.constData() && seen.label.size() == label.size();
    if (seen.known && seen.uin == contact.uin && (sameText || seen.label == label))
        return *seen.known;
    auto known = m_labels.find(label);
    if (known == m_labels.end()) {
        known = m_labels.emplace(label, KnownLabel{labelCollator().sortKey(label)}).first;
        m_ranksValid = false;
    }
    seen.uin = contact.uin;
    seen.label = label;
    seen.known = &known->second;
    return known->second;
}

std::size_t ContactRowsBuilder::bucketOf(const Contact& contact, qsizetype position,
                                         const QHash<QString, std::size_t>& buckets)
{
    // Runs after knownLabel, which made the position's entry. The entry holds on to the ID
    // text it saw, so no other text can be stored where it is.
    SeenAtPosition& seen = m_seenAtPosition[std::size_t(position)];
    const std::optional<QString>& groupID = contact.groupID;
    if (!groupID)
        return 0;
    if (seen.groupID && seen.groupID->constData() == groupID->constData() && seen.groupID->size() == groupID->size())
        return seen.bucket;
    seen.groupID = groupID;
    seen.bucket = buckets.value(*groupID, 0);
    return seen.bucket;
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

std::vector<std::size_t> ContactRowsBuilder::labelRanks(const ContactList& contacts)
{
    std::vector<const KnownLabel*> labels;
    labels.reserve(static_cast<std::size_t>(contacts.size()));
    for (qsizetype i = 0; i < contacts.size(); ++i)
        labels.push_back(&knownLabel(contacts.at(i), i));
    if (!m_ranksValid)
        rankLabels();
    std::vector<std::size_t> ranks;
    ranks.reserve(labels.size());
    for (const KnownLabel* label : labels)
        ranks.push_back(label->rank);
    return ranks;
}

} // namespace zav
