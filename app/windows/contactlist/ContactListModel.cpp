/*
 * Keeps the rows of the contact table and turns each change into narrow Qt model signals. setRows
 * compares the new list with the old by key and reports one moved row, or a removed and inserted
 * middle, followed by the rows that look different. updateInPlace leaves the order alone and finds
 * its rows through an index of contacts, which is built when first needed and dropped by setRows.
 * Views read the result through data() and presentation(), which work out a row's look on request.
 */
#include "app/windows/contactlist/ContactListModel.h"

#include <algorithm>
#include <utility>

namespace zav {

namespace {

// Compares identity, not looks, so a contact with a new presence still matches its old row. The
// kinds are compared first so that asGroup and asContact are only called on rows of that kind.
bool sameKey(const ContactRow& a, const ContactRow& b)
{
    if (a.isGroup() != b.isGroup())
        return false;
    if (a.isGroup())
        return a.asGroup().name == b.asGroup().name;
    return a.asContact().uin == b.asContact().uin;
}

} // namespace

ContactListModel::ContactListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ContactListModel::setRows(QList<ContactRow> rows, const ContactRowsAppearance& appearance)
{
    // What both lists share at either end stays; the middle differs.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameKey(m_rows.at(prefix), rows.at(prefix)))
        ++prefix;
    // Counts only rows the prefix has left over, so no row is matched at both ends. Going from A
    // to A A gives prefix 1 and suffix 0, and one row is inserted.
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           sameKey(m_rows.at(oldCount - 1 - suffix), rows.at(newCount - 1 - suffix)))
        ++suffix;
    const qsizetype oldMiddle = oldCount - prefix - suffix;
    const qsizetype newMiddle = newCount - prefix - suffix;

    // One row taken out of the middle and put back elsewhere in it: the usual effect of a
    // presence change while available contacts sort first.
    auto shifted = [&](qsizetype oldStart, qsizetype newStart) {
        for (qsizetype k = 0; k < oldMiddle - 1; ++k) {
            if (!sameKey(m_rows.at(oldStart + k), rows.at(newStart + k)))
                return false;
        }
        return true;
    };
    // Used only when both middles have the same length, so it is the last middle row in the old
    // list and in the new one.
    const qsizetype last = prefix + oldMiddle - 1;
    // From A B C D to A C D B the prefix is 1 and last is 3: B opens the old middle and closes the
    // new one, while C and D each move up by one.
    const bool movedDown = oldMiddle == newMiddle && oldMiddle >= 2 && sameKey(m_rows.at(prefix), rows.at(last)) &&
                           shifted(prefix + 1, prefix);
    // Two neighbours that swap places fit both patterns; they count as moved down, so that one
    // move is reported.
    const bool movedUp = !movedDown && oldMiddle == newMiddle && oldMiddle >= 2 &&
                         sameKey(m_rows.at(last), rows.at(prefix)) && shifted(prefix, prefix + 1);

    // Where each new row was before, for the rows that stay: compare their looks. The same
    // row under the same appearance looks the same.
    auto oldIndexOf = [&](qsizetype i) -> qsizetype {
        if (i < prefix)
            return i;
        // The suffix is counted from the end. With 5 old rows, 7 new ones and a suffix of 2, new
        // row 5 was old row 3.
        if (i >= newCount - suffix)
            return oldCount - (newCount - i);
        if (movedDown)
            return i == last ? prefix : i + 1;
        if (movedUp)
            return i == prefix ? last : i - 1;
        // A row of a replaced middle has no old place. It is announced by the insertion, so it
        // needs no change report.
        return -1;
    };
    const bool restyled = !(appearance == m_appearance);
    QList<qsizetype> changed;
    // Has to run before m_rows and m_appearance are overwritten, as it needs the old look. The
    // rows collected are positions in the new list.
    for (qsizetype i = 0; i < newCount; ++i) {
        const qsizetype before = oldIndexOf(i);
        if (before < 0 || (!restyled && m_rows.at(before) == rows.at(i)))
            continue;
        if (!(ContactRowPresentation::of(m_rows.at(before), m_appearance) ==
              ContactRowPresentation::of(rows.at(i), appearance)))
            changed.append(i);
    }

    // The index holds row numbers that are about to become wrong; the next in-place update builds
    // it anew.
    m_contactIndex.reset();
    if (movedDown || movedUp) {
        const int from = int(movedDown ? prefix : last);
        // Qt wants the destination as the row to insert before, counted before the move. Moving
        // row 1 down to end up as row 3 therefore passes 4, while a move up passes the final row
        // itself.
        beginMoveRows({}, from, from, {}, int(movedDown ? last + 1 : prefix));
        m_rows = std::move(rows);
        m_appearance = appearance;
        endMoveRows();
    } else if (oldMiddle > 0 || newMiddle > 0) {
        if (oldMiddle > 0) {
            beginRemoveRows({}, int(prefix), int(prefix + oldMiddle - 1));
            m_rows.remove(prefix, oldMiddle);
            endRemoveRows();
        }
        if (newMiddle > 0)
            beginInsertRows({}, int(prefix), int(prefix + newMiddle - 1));
        // Replaces the whole list, including the matched rows at both ends, since their contents
        // may differ even though their keys agree.
        m_rows = std::move(rows);
        m_appearance = appearance;
        if (newMiddle > 0)
            endInsertRows();
    } else {
        m_rows = std::move(rows);
        m_appearance = appearance;
    }
    m_headerRows.clear();
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).isGroup())
            m_headerRows.append(row);
    }
    // Sent last, when the row numbers fit the new list and its count has been announced.
    reportChanged(std::move(changed));
}

void ContactListModel::updateInPlace(const QList<Contact>& changed, const ContactRowsAppearance& appearance)
{
    // The old appearance is kept so that each row's former look can be worked out for comparison.
    const ContactRowsAppearance before = std::exchange(m_appearance, appearance);
    if (changed.isEmpty())
        return;
    const QHash<quint64, RowsOfContact>& index = contactIndex();
    QList<qsizetype> touched;
    auto update = [&](qsizetype row, auto&& change) {
        // Taken before the row is altered; a change that leaves the look the same is not reported.
        const ContactRowPresentation old = ContactRowPresentation::of(m_rows.at(row), before);
        change(m_rows[row]);
        if (!(ContactRowPresentation::of(m_rows.at(row), m_appearance) == old))
            touched.append(row);
    };
    for (const Contact& contact : changed) {
        const auto rows = index.constFind(contact.uin);
        if (rows == index.cend())
            continue;
        // The contact's own row and the header that counts it are updated separately, as either
        // can be absent (-1).
        if (rows->shown >= 0)
            update(rows->shown, [&](ContactRow& row) { row = ContactRow::contact(contact); });
        if (rows->header >= 0)
            update(rows->header, [&](ContactRow& row) { row.replaceMember(contact, rows->member); });
    }
    // Several contacts can touch the same header, and they come in the caller's order.
    // reportChanged needs ascending rows without repeats to find its runs.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    reportChanged(std::move(touched));
}

const QHash<quint64, ContactListModel::RowsOfContact>& ContactListModel::contactIndex() const
{
    if (m_contactIndex)
        return *m_contactIndex;
    QHash<quint64, RowsOfContact>& index = m_contactIndex.emplace();
    // Makes room for the members of every header up front, so that filling the hash seldom has to
    // grow it.
    for (const qsizetype header : m_headerRows)
        index.reserve(index.size() + m_rows.at(header).asGroup().members.size());
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const ContactRow& entry = m_rows.at(row);
        if (entry.isContact()) {
            // A new entry starts at -1, so only the first row of a contact is recorded.
            qsizetype& shown = index[entry.asContact().uin].shown;
            if (shown < 0)
                shown = row;
            continue;
        }
        const QList<ContactRow::Member>& members = entry.asGroup().members;
        for (qsizetype member = 0; member < members.size(); ++member) {
            RowsOfContact& rows = index[members.at(member).uin];
            if (rows.header != row) // a UIN met twice under one header: the first one counts
                rows.member = member;
            rows.header = row;
        }
    }
    return index;
}

// An unknown UIN gives -1 on both paths: the look-up falls back to a default RowsOfContact, whose
// shown is -1.
int ContactListModel::firstRowOfContact(quint64 uin) const
{
    // Once indexed, a look-up; right after a rebuild one pass finds it sooner than indexing.
    if (m_contactIndex)
        return int(m_contactIndex->value(uin).shown);
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const ContactRow& entry = m_rows.at(row);
        if (entry.isContact() && entry.asContact().uin == uin)
            return int(row);
    }
    return -1;
}

int ContactListModel::firstRowOfHeader(const QString& name) const
{
    for (const qsizetype row : m_headerRows) {
        if (m_rows.at(row).asGroup().name == name)
            return int(row);
    }
    return -1;
}

// Runs of neighbouring rows are reported together.
void ContactListModel::reportChanged(QList<qsizetype> rows)
{
    // Rows 2, 3, 4 and 7 give two signals, one for 2 to 4 and one for 7.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i;
        while (end + 1 < rows.size() && rows.at(end + 1) == rows.at(end) + 1)
            ++end;
        emit dataChanged(index(int(rows.at(i))), index(int(rows.at(end))));
        i = end + 1;
    }
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, being a row itself, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ContactRowPresentation shown = presentation(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shown.isGroup ? shown.groupName : shown.nameText();
    case Qt::ToolTipRole:
        if (shown.isGroup || !shown.showsToolTip)
            return {};
        return *shown.toolTip();
    case Qt::AccessibleTextRole:
        return shown.isGroup ? shown.groupAccessibleText() : shown.nameText();
    case Qt::AccessibleDescriptionRole:
        return !shown.isGroup && shown.unreadCount > 0 ? shown.unreadToolTip() : QString();
    case IsGroupRole:
        return shown.isGroup;
    case UinRole:
        // An invalid QVariant marks a header, so it cannot be mistaken for a contact whose UIN is
        // 0.
        return shown.isGroup ? QVariant() : QVariant::fromValue(shown.uin);
    case GroupNameRole:
        return shown.isGroup ? QVariant(shown.groupName) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace zav

#include "moc_ContactListModel.cpp"
