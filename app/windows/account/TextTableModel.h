#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace zav {

// The rows of an account window's table as plain texts, one per column, optionally bold.
// New rows replace the old ones in place: rows that stay are changed, not reset, so the
// view keeps its scroll position and the window decides the selection itself (by the
// rows' keys, see account::replaceRows).
class TextTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct Row {
        QStringList cells;
        bool bold = false;
        // What the row shows (a UIN, a session, a request), to find it again among new rows.
        QString key = {};
    };

    explicit TextTableModel(QStringList headers, QObject* parent = nullptr);

    void setRows(QList<Row> rows);
    const QList<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    QList<Row> m_rows;
};

} // namespace zav
