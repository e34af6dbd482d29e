#pragma once

#include "domain/Contact.h"

#include <QHash>
#include <QList>

namespace zav {

// Where each contact sits in a contact list, by UIN: a look-up cache for the reducer, so
// that a presence update or an unread count finds its contact without scanning the list.
//
// It remembers which list it describes (its buffer and length) and rebuilds itself when
// the list is another one; every hit is checked against the list as well. Code that
// replaces the list outside the reducer is therefore never misread; code that changes a
// contact's UIN in place should call invalidate().
class ContactIndex {
public:
    // The first contact with this UIN, or nullptr.
    Contact* find(QList<Contact>& contacts, quint64 uin);
    void invalidate();

    // A cache, not part of any value.
    friend bool operator==(const ContactIndex&, const ContactIndex&) { return true; }

private:
    bool describes(const QList<Contact>& contacts) const;
    void rebuild(const QList<Contact>& contacts);

    QHash<quint64, qsizetype> m_positions; // the first position of each UIN
    const Contact* m_buffer = nullptr;
    qsizetype m_length = -1;
};

} // namespace zav
