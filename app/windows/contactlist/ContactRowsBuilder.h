#pragma once

#include "app/windows/contactlist/ContactRow.h"
#include "domain/Contact.h"
#include "domain/ContactGroup.h"

#include <QCollatorSortKey>
#include <QList>
#include <QSet>
#include <QString>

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
    QList<ContactRow> build(const QList<ContactGroup>& groups, const QList<Contact>& contacts,
                            const ContactRowsRequest& request);

private:
    // Positions into the contacts being built.
    using Positions = std::vector<qsizetype>;
    struct KnownLabel {
        QCollatorSortKey key;
        // Labels the collation treats as equal share a rank.
        std::size_t rank = 0;
    };
    // The label a contact had at the last build, and where its key is kept.
    struct LabelOfContact {
        QString label;
        KnownLabel* known = nullptr;
    };

    // The label's entry, collating the label first when it is new.
    const KnownLabel& knownLabel(const Contact& contact);
    void rankLabels();
    // The rank of every contact's label, in the order of contacts.
    std::vector<std::size_t> labelRanks(const QList<Contact>& contacts);

    // Every contact, ordered by its label's rank, then by UIN.
    static Positions labelOrder(const QList<Contact>& contacts, const std::vector<std::size_t>& ranks);

    // The rows of one group: nothing when a filter matches no member; else the header,
    // then (unless collapsed without a filter) the matching members in order. Its members
    // come in state order and in label order.
    void appendGroup(QList<ContactRow>& rows, const QString& name, const QList<Contact>& contacts,
                     const Positions& members, const Positions& byLabel, const ContactRowsRequest& request) const;

    std::unordered_map<QString, KnownLabel> m_labels;
    // Finding a label by the contact's UIN (and checking it is unchanged) costs less than
    // hashing the label.
    std::unordered_map<quint64, LabelOfContact> m_labelOfContact;
    bool m_ranksValid = true;
};

} // namespace zav
