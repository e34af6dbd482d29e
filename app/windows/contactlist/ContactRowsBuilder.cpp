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

QList<ContactRow> ContactRowsBuilder::build(const QList<ContactGroup>& groups, const QList<Contact>& contacts,
                                            const ContactRowsRequest& request)
{
    const std::size_t known = std::max(m_labels.size(), m_labelOfContact.size());
    if (!contacts.isEmpty() && known > staleKeyFactor * static_cast<std::size_t>(contacts.size()) + 64) {
        m_labelOfContact.clear();
        m_labels.clear();
    }

    const Positions byLabel = labelOrder(contacts, labelRanks(contacts));

    // The members of each group ID, in state order and in label order; contacts of no known
    // group go under "General". Groups that share an ID share their members.
    QHash<QString, std::size_t> bucketOfGroupID;
    bucketOfGroupID.reserve(groups.size());
    for (const ContactGroup& group : groups) {
        if (!bucketOfGroupID.contains(group.id))
            bucketOfGroupID.insert(group.id, std::size_t(bucketOfGroupID.size()) + 1);
    }
    const std::size_t bucketCount = std::size_t(bucketOfGroupID.size()) + 1;
    std::vector<Positions> inStateOrder(bucketCount);
    std::vector<Positions> inLabelOrder(bucketCount);
    std::vector<std::size_t> bucketOf(std::size_t(contacts.size()));
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const std::optional<QString>& groupID = contacts.at(i).groupID;
        const auto bucket = groupID ? bucketOfGroupID.constFind(*groupID) : bucketOfGroupID.cend();
        bucketOf[std::size_t(i)] = bucket == bucketOfGroupID.cend() ? 0 : *bucket;
        inStateOrder[bucketOf[std::size_t(i)]].push_back(i);
    }
    for (const qsizetype position : byLabel)
        inLabelOrder[bucketOf[std::size_t(position)]].push_back(position);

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
void ContactRowsBuilder::appendGroup(QList<ContactRow>& rows, const QString& name, const QList<Contact>& contacts,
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
    QList<ContactRow::Member> counted;
    counted.reserve(qsizetype(members.size()));
    for (const qsizetype member : members)
        counted.append(ContactRow::memberOf(contacts.at(member)));
    rows.append(ContactRow::groupWithMembers(name, std::move(counted)));
    if (!filtering && request.collapsedGroups.contains(name))
        return;

    const Positions& listed = filtering ? shown : byLabel;
    if (!request.byStatus) {
        for (const qsizetype position : listed)
            rows.append(ContactRow::contact(contacts.at(position)));
        return;
    }
    for (const bool available : {true, false}) {
        for (const qsizetype position : listed) {
            const Contact& contact = contacts.at(position);
            if (isAvailable(contact.presence) == available)
                rows.append(ContactRow::contact(contact));
        }
    }
}

// Ranks are dense, so one counting pass orders the contacts by label; contacts whose labels
// collate equal follow by UIN.
ContactRowsBuilder::Positions ContactRowsBuilder::labelOrder(const QList<Contact>& contacts,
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

const ContactRowsBuilder::KnownLabel& ContactRowsBuilder::knownLabel(const Contact& contact)
{
    const QString& label = contact.localAlias.isEmpty() ? contact.displayName : contact.localAlias;
    LabelOfContact& ofContact = m_labelOfContact[contact.uin];
    // The next state's label is usually the very text seen last time, shared, not copied.
    const bool sameText = ofContact.label.constData() == label.constData() && ofContact.label.size() == label.size();
    if (ofContact.known && (sameText || ofContact.label == label))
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
