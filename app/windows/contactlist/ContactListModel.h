#pragma once

#include "app/windows/contactlist/ContactRow.h"
#include "app/windows/contactlist/ContactRowPresentation.h"

#include <QAbstractListModel>
#include <QList>

namespace zav {

// The rows of the contact table. A new set of rows is merged into the old one rather than
// swapped in: rows keep their place when their key (a contact's UIN, a header's name) is
// unchanged, a row that moved is moved, and only rows that look different are reported as
// changed, so one presence change repaints one row (and its header) whatever the list size.
class ContactListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IsGroupRole = Qt::UserRole + 1,
        UinRole,
        GroupNameRole,
    };

    explicit ContactListModel(QObject* parent = nullptr);

    const QList<ContactRow>& rows() const { return m_rows; }
    const ContactRowPresentation& presentation(int row) const { return m_shown.at(row); }

    void setRows(QList<ContactRow> rows, const ContactRowsAppearance& appearance);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool moveSingleRow(qsizetype from, qsizetype middleCount, const QList<ContactRow>& rows);
    void replaceMiddle(qsizetype from, qsizetype oldCount, const QList<ContactRow>& rows,
                       const QList<ContactRowPresentation>& shown, qsizetype newCount);

    QList<ContactRow> m_rows;
    QList<ContactRowPresentation> m_shown;
};

} // namespace zav
