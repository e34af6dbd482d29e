/*
 * Keeps a table's rows as plain text and answers the view's questions about counts, cells, fonts
 * and headers. New content comes in through setRows, which reports each change to attached views;
 * data then reads the stored rows back by role.
 */
#include "app/windows/account/TextTableModel.h"

#include "app/theme/ClassicTheme.h"

namespace zav {

TextTableModel::TextTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers(std::move(headers))
{
}

// Shrinks first, overwrites what stays, then appends, so the count matches what the view has been
// told at each signal. Going from 5 rows to 3 removes rows 3 to 4 and reports rows 0 to 2 as
// changed.
void TextTableModel::setRows(QList<Row> rows)
{
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    if (newCount < oldCount) {
        beginRemoveRows({}, int(newCount), int(oldCount - 1));
        m_rows.resize(newCount);
        endRemoveRows();
    }
    const qsizetype kept = std::min(oldCount, newCount);
    for (qsizetype row = 0; row < kept; ++row)
        m_rows[row] = rows[row];
    if (kept > 0)
        emit dataChanged(index(0, 0), index(int(kept - 1), columnCount() - 1));
    if (newCount > oldCount) {
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        for (qsizetype row = oldCount; row < newCount; ++row)
            m_rows.append(rows[row]);
        endInsertRows();
    }
}

int TextTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TextTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant TextTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        // A row may hold fewer cells than there are headers; the missing ones show as empty text.
        return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
    case Qt::FontRole:
        return row.bold ? ClassicTheme::boldFont() : ClassicTheme::font();
    default:
        return {};
    }
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
        return m_headers[section];
    return {};
}

} // namespace zav

#include "moc_TextTableModel.cpp"
