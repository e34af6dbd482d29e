#pragma once

#include "app/windows/contactlist/ContactRow.h"
#include "app/windows/contactlist/ContactRowPresentation.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace zav {

// The rows of the contact table. A new set of rows is merged into the old one rather than
// swapped in: rows keep their place when their key (a contact's UIN, a header's name) is
// unchanged, a row that moved is moved, and only rows that look different are reported as
// changed. A change that moves no row at all (a presence, an unread count) skips the merge
// and touches only the rows of the contacts concerned, whatever the size of the list.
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

    // For contacts whose change leaves every row in place: same UIN, label and group, and
    // the same availability while available contacts sort first. Updates their rows, shown
    // or not, and the headers that count them.
    void updateInPlace(const QList<Contact>& changed, const ContactRowsAppearance& appearance);

    // The first row of that contact, or of a header with that name; -1 when none is shown.
    int firstRowOfContact(quint64 uin) const;
    int firstRowOfHeader(const QString& name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void indexRows();
    void reportChanged(QList<qsizetype> rows);

    QList<ContactRow> m_rows;
    QList<ContactRowPresentation> m_shown;
    QHash<quint64, qsizetype> m_rowOfContact;
    QHash<quint64, qsizetype> m_rowOfHeaderCounting;
    QList<qsizetype> m_headerRows;
};

} // namespace zav
