#pragma once

#include "domain/Contact.h"
#include "domain/ContactList.h"

#include <QHash>

namespace zav {

// Where each contact sits in a contact list, by UIN: a look-up cache for the reducer, so
// that a presence update or an unread count finds its contact without scanning the list.
//
// It remembers which list it describes (its layout stamp, which copies share) and rebuilds
// itself when the list is another one; every hit is checked against the list as well. Code
// that replaces the list outside the reducer is therefore never misread; code that changes
// a contact's UIN in place should call invalidate().
class ContactIndex {
public:
    // The first contact with this UIN, or nullptr.
    Contact* find(ContactList& contacts, quint64 uin);
    void invalidate();

    // A cache, not part of any value.
    friend bool operator==(const ContactIndex&, const ContactIndex&) { return true; }

private:
    bool describes(const ContactList& contacts) const;
    void rebuild(const ContactList& contacts);

    QHash<quint64, qsizetype> m_positions; // the first position of each UIN
    quint64 m_stamp = 0;
    bool m_valid = false;
};

} // namespace zav
