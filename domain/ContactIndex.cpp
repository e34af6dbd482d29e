#include "domain/ContactIndex.h"

namespace zav {

Contact* ContactIndex::find(ContactList& contacts, quint64 uin)
{
    if (!describes(contacts))
        rebuild(contacts);
    auto it = m_positions.constFind(uin);
    if (it != m_positions.constEnd() && contacts.at(*it).uin != uin) {
        rebuild(contacts);
        it = m_positions.constFind(uin);
    }
    if (it == m_positions.constEnd())
        return nullptr;
    // Writing may unshare a chunk with a copy of the state: the contacts stay in their places.
    return &contacts[*it];
}

void ContactIndex::invalidate()
{
    m_positions.clear();
    m_valid = false;
}

bool ContactIndex::describes(const ContactList& contacts) const
{
    return m_valid && m_stamp == contacts.layoutStamp();
}

void ContactIndex::rebuild(const ContactList& contacts)
{
    m_positions.clear();
    m_positions.reserve(contacts.size());
    for (qsizetype index = contacts.size() - 1; index >= 0; --index)
        m_positions.insert(contacts.at(index).uin, index); // the first one wins
    m_stamp = contacts.layoutStamp();
    m_valid = true;
}

} // namespace zav
