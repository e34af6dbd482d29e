/*
 * Decides which text a contact goes by, whether it matches a search and where it sorts. Matching
 * and sorting both take their text from contactLabel, so they agree with the name a row shows.
 * ContactRowsBuilder repeats the label choice and reaches the same order through ranks, so a
 * change here has to be made there too.
 */
#include "app/windows/contactlist/ContactOrdering.h"

#include "app/windows/contactlist/ContactCollation.h"
#include "platform/core/UnicodeText.h"

namespace zav {

QString contactLabel(const Contact& contact)
{
    return contact.localAlias.isEmpty() ? contact.displayName : contact.localAlias;
}

bool isAvailable(PresenceStatus presence)
{
    return presence != PresenceStatus::offline && presence != PresenceStatus::invisible;
}

QString searchQuery(const QString& searchText)
{
    return searchText.trimmed();
}

namespace {

QString foldedForSearch(const QString& text)
{
    // Composing first lets a letter typed as base plus combining accent match the same letter held
    // as one code point.
    return unicode::caseFolded(text.normalized(QString::NormalizationForm_C));
}

} // namespace

bool contactMatchesQuery(const Contact& contact, const QString& query)
{
    if (QString::number(contact.uin).contains(query))
        return true;
    return foldedForSearch(contactLabel(contact)).contains(foldedForSearch(query));
}

bool contactSortsBefore(const Contact& a, const Contact& b, bool byStatus)
{
    if (byStatus) {
        const bool aAvailable = isAvailable(a.presence);
        if (aAvailable != isAvailable(b.presence))
            return aAvailable;
    }
    const int order = labelCollator().compare(contactLabel(a), contactLabel(b));
    if (order != 0)
        return order < 0;
    // Separates equal labels; for equal UINs it is false both ways, as a sort comparison must be.
    return a.uin < b.uin;
}

} // namespace zav
