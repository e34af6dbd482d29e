#pragma once

#include "domain/Contact.h"
#include "domain/PresenceStatus.h"

#include <QString>

namespace zav {

// Wherever a contact is shown, sorted, searched or sent: its local alias when the user set
// one, else the name it chose itself.
QString contactLabel(const Contact& contact);

// Offline and invisible contacts cannot be reached; every other presence counts as there.
bool isAvailable(PresenceStatus presence);

// The search text with surrounding white space and line breaks removed; the filter is on
// while it is not empty.
QString searchQuery(const QString& searchText);

// A contact matches when its label contains the query regardless of case, or its UIN in
// decimal contains the query as plain text (digits find every UIN holding them).
bool contactMatchesQuery(const Contact& contact, const QString& query);

// The contact-list order: with byStatus, available contacts first; then by label in the
// user's collation ignoring case; labels the collation treats as equal by smaller UIN.
bool contactSortsBefore(const Contact& a, const Contact& b, bool byStatus);

} // namespace zav
