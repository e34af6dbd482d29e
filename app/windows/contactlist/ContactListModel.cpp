#include "app/windows/contactlist/ContactListModel.h"

namespace zav {

namespace {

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
    QList<ContactRowPresentation> shown;
    shown.reserve(rows.size());
    for (const ContactRow& row : rows)
        shown.append(ContactRowPresentation::of(row, appearance));

    // Bring the old rows into the new order by key, keeping what is shared at both ends.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameKey(m_rows.at(prefix), rows.at(prefix)))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           sameKey(m_rows.at(oldCount - 1 - suffix), rows.at(newCount - 1 - suffix)))
        ++suffix;
    const qsizetype oldMiddle = oldCount - prefix - suffix;
    const qsizetype newMiddle = newCount - prefix - suffix;
    if (oldMiddle != 0 || newMiddle != 0) {
        if (oldMiddle != newMiddle || !moveSingleRow(prefix, oldMiddle, rows))
            replaceMiddle(prefix, oldMiddle, rows, shown, newMiddle);
    }

    // Same keys in the same places now: report the rows that look different.
    QList<std::pair<qsizetype, qsizetype>> changedRuns;
    for (qsizetype i = 0; i < newCount; ++i) {
        if (m_shown.at(i) == shown.at(i))
            continue;
        if (!changedRuns.isEmpty() && changedRuns.last().second == i - 1)
            changedRuns.last().second = i;
        else
            changedRuns.append({i, i});
    }
    m_rows = std::move(rows);
    m_shown = std::move(shown);
    for (const auto& [first, last] : changedRuns)
        emit dataChanged(index(int(first)), index(int(last)));
}

// One row taken out and put back elsewhere within the differing middle: the usual effect of
// a presence change while available contacts sort first.
bool ContactListModel::moveSingleRow(qsizetype from, qsizetype middleCount, const QList<ContactRow>& rows)
{
    if (middleCount < 2)
        return false;
    const qsizetype last = from + middleCount - 1;
    auto shiftedBy = [&](qsizetype oldStart, qsizetype newStart) {
        for (qsizetype k = 0; k < middleCount - 1; ++k) {
            if (!sameKey(m_rows.at(oldStart + k), rows.at(newStart + k)))
                return false;
        }
        return true;
    };
    if (sameKey(m_rows.at(from), rows.at(last)) && shiftedBy(from + 1, from)) {
        beginMoveRows({}, int(from), int(from), {}, int(last + 1));
        m_rows.move(from, last);
        m_shown.move(from, last);
        endMoveRows();
        return true;
    }
    if (sameKey(m_rows.at(last), rows.at(from)) && shiftedBy(from, from + 1)) {
        beginMoveRows({}, int(last), int(last), {}, int(from));
        m_rows.move(last, from);
        m_shown.move(last, from);
        endMoveRows();
        return true;
    }
    return false;
}

void ContactListModel::replaceMiddle(qsizetype from, qsizetype oldCount, const QList<ContactRow>& rows,
                                     const QList<ContactRowPresentation>& shown, qsizetype newCount)
{
    if (oldCount > 0) {
        beginRemoveRows({}, int(from), int(from + oldCount - 1));
        m_rows.remove(from, oldCount);
        m_shown.remove(from, oldCount);
        endRemoveRows();
    }
    if (newCount > 0) {
        beginInsertRows({}, int(from), int(from + newCount - 1));
        m_rows = m_rows.first(from) + rows.mid(from, newCount) + m_rows.sliced(from);
        m_shown = m_shown.first(from) + shown.mid(from, newCount) + m_shown.sliced(from);
        endInsertRows();
    }
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const ContactRowPresentation& shown = m_shown.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shown.isGroup ? shown.groupName : shown.nameText;
    case Qt::ToolTipRole:
        if (shown.isGroup || !shown.toolTip)
            return {};
        return *shown.toolTip;
    case Qt::AccessibleTextRole:
        return shown.isGroup ? shown.groupAccessibleText : shown.nameText;
    case IsGroupRole:
        return shown.isGroup;
    case UinRole:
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
