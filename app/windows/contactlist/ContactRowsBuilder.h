#pragma once

#include "app/windows/contactlist/ContactRow.h"
#include "domain/Contact.h"
#include "domain/ContactList.h"
#include "domain/ContactGroup.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <vector>

namespace zav {

// The name of the built-in group of contacts that belong to no known group.
inline QString generalGroupName()
{
    return QStringLiteral("General");
}

// What decides which rows exist and in which order.
struct ContactRowsRequest {
    QString query;                // trimmed search text; empty means no filter
    QSet<QString> collapsedGroups; // by name; ignored while filtering
    bool byStatus = true;          // available contacts first
};

// Turns the groups and contacts of a state into table rows: "General" first, then the
// groups by ascending sort order, each header followed by its sorted, visible members.
// It remembers each contact's label with its collation key and the label's rank among all
// the labels it knows, so that rebuilding a large list sorts by numbers and collates only
// the labels that are new.
class ContactRowsBuilder {
public:
    QList<ContactRow> build(const QList<ContactGroup>& groups, const ContactList& contacts,
                            const ContactRowsRequest& request);

private:
    // Positions into the contacts being built.
    using Positions = std::vector<qsizetype>;
    struct KnownLabel {
        QCollatorSortKey key;
        // Labels the collation treats as equal share a rank.
        std::size_t rank = 0;
    };
    // What the contact at one position had at the last build: its label and where the
    // label's key is kept, its group ID and the bucket that ID had.
    struct SeenAtPosition {
        quint64 uin = 0;
        QString label;
        KnownLabel* known = nullptr;
        std::optional<QString> groupID;
        std::size_t bucket = 0;
    };

    // The label's entry, collating the label first when it is new.
    const KnownLabel& knownLabel(const Contact& contact, qsizetype position);
    void rankLabels();
    // The rank of every contact's label, in the order of contacts.
    std::vector<std::size_t> labelRanks(const ContactList& contacts);

    // The bucket of the contact's group ID: 0 for none or an unknown one.
    std::size_t bucketOf(const Contact& contact, qsizetype position, const QHash<QString, std::size_t>& buckets);

    // Every contact, ordered by its label's rank, then by UIN.
    static Positions labelOrder(const ContactList& contacts, const std::vector<std::size_t>& ranks);

    // The rows of one group: nothing when a filter matches no member; else the header,
    // then (unless collapsed without a filter) the matching members in order. Its members
    // come in state order and in label order.
    void appendGroup(QList<ContactRow>& rows, const QString& name, const ContactList& contacts,
                     const Positions& members, const Positions& byLabel, const ContactRowsRequest& request) const;

    std::unordered_map<QString, KnownLabel> m_labels;
    // Contacts mostly keep their place, their label and their group from one state to the
    // next: looking at the same position costs less than hashing texts. Positions past the
    // current list are kept for the next longer one.
    std::vector<SeenAtPosition> m_seenAtPosition;
    // The group IDs in bucket order when the buckets above were seen.
    QStringList m_bucketIDs;
    bool m_ranksValid = true;
};

} // namespace zav
