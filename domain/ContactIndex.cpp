#include "domain/ContactIndex.h"

namespace zav {

Contact* ContactIndex::find(QList<Contact>& contacts, quint64 uin)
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
    // Writing may detach a list shared with a copy of the state: it then lives in a new
    // buffer with the same contacts in the same places.
    Contact* contact = &contacts[*it];
    m_buffer = contacts.constData();
    return contact;
}

void ContactIndex::invalidate()
{
    m_positions.clear();
    m_buffer = nullptr;
    m_length = -1;
}

bool ContactIndex::describes(const QList<Contact>& contacts) const
{
    return m_buffer == contacts.constData() && m_length == contacts.size();
}

void ContactIndex::rebuild(const QList<Contact>& contacts)
{
    m_positions.clear();
    m_positions.reserve(contacts.size());
    for (qsizetype index = contacts.size() - 1; index >= 0; --index)
        m_positions.insert(contacts.at(index).uin, index); // the first one wins
    m_buffer = contacts.constData();
    m_length = contacts.size();
}

} // namespace zav
