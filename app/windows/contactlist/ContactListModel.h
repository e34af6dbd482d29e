#pragma once

#include "app/windows/contactlist/ContactRow.h"
#include "app/windows/contactlist/ContactRowPresentation.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <optional>

namespace zav {

// The rows of the contact table. A new set of rows is merged into the old one rather than
// swapped in: rows keep their place when their key (a contact's UIN, a header's name) is
// unchanged, a row that moved is moved, and only rows that look different are reported as
// changed. A change that moves no row at all (a presence, an unread count) skips the merge
// and touches only the rows of the contacts concerned, whatever the size of the list.
// What a row shows is worked out when asked for, so a rebuild costs nothing for the rows
// that are never on screen.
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
    ContactRowPresentation presentation(int row) const
    {
        return ContactRowPresentation::of(m_rows.at(row), m_appearance);
    }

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
    // Where a contact stands: its first row, and the header that counts it with its place
    // among that header's members (-1 for none).
    struct RowsOfContact {
        qsizetype shown = -1;
        qsizetype header = -1;
        qsizetype member = -1;
    };

    // Built on the first in-place update after a rebuild and kept while rows stay in place:
    // a full rebuild then pays nothing for it, and repeated presence changes look rows up
    // without walking the list.
    const QHash<quint64, RowsOfContact>& contactIndex() const;
    void reportChanged(QList<qsizetype> rows);

    QList<ContactRow> m_rows;
    ContactRowsAppearance m_appearance;
    QList<qsizetype> m_headerRows;
    mutable std::optional<QHash<quint64, RowsOfContact>> m_contactIndex;
};

} // namespace zav
