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
// It remembers the collation keys of the labels it has seen, so that rebuilding a large
// list after one presence change does not collate every label again.
class ContactRowsBuilder {
public:
    QList<ContactRow> build(const QList<ContactGroup>& groups, const QList<Contact>& contacts,
                            const ContactRowsRequest& request);

    // The rows of one group: nothing when a filter matches no member; else the header,
    // then (unless collapsed without a filter) the matching members in order.
    void appendGroup(QList<ContactRow>& rows, const QString& name, const QList<Contact>& members,
                     const ContactRowsRequest& request);

private:
    const QCollatorSortKey& sortKey(const QString& label);
    // Positions into contacts, in the contact-list order.
    std::vector<qsizetype> sortedOrder(const QList<Contact>& contacts, bool byStatus);

    std::unordered_map<QString, QCollatorSortKey> m_sortKeys;
};

} // namespace zav
