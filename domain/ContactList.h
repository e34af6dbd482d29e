#pragma once

#include "domain/Contact.h"
#include "domain/IndexedConstIterator.h"

#include <QList>

#include <initializer_list>
#include <memory>
#include <vector>

namespace zav {

// The contact list of a state, in the server's order. Contacts are held in chunks of a
// fixed size and copies share everything until one of them changes: a copy costs one
// reference, and changing one contact of a shared list copies that contact's chunk and
// the small table of chunks, whatever the size of the list. Two lists can tell cheaply
// which chunks they still share, so a window that keeps the last list it showed finds
// what changed without comparing every contact. It reads like a const QList.
class ContactList {
    using Chunk = std::vector<Contact>;
    struct Table;

public:
    using value_type = Contact;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using const_reference = const Contact&;
    using reference = const Contact&;

    using const_iterator = IndexedConstIterator<ContactList, Contact>;
    using iterator = const_iterator;

    // Contacts per chunk: a change copies this many contacts and a table of size/chunkCapacity
    // chunk references, which stay small together up to tens of thousands of contacts.
    static constexpr qsizetype chunkCapacity = 32;

    ContactList() = default;
    ContactList(std::initializer_list<Contact> contacts);
    ContactList(const QList<Contact>& contacts);

    qsizetype size() const { return m_table ? m_table->size : 0; }
    qsizetype count() const { return size(); }
    qsizetype length() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }

    const Contact& at(qsizetype index) const
    {
        Q_ASSERT(index >= 0 && index < size());
        return (*m_table->chunks[std::size_t(index / chunkCapacity)])[std::size_t(index % chunkCapacity)];
    }
    const Contact& operator[](qsizetype index) const { return at(index); }
    const Contact& first() const { return at(0); }
    const Contact& last() const { return at(size() - 1); }
    const Contact& front() const { return first(); }
    const Contact& back() const { return last(); }
    const Contact& constFirst() const { return first(); }
    const Contact& constLast() const { return last(); }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    // A copy as one QList; costs a pass over every contact.
    QList<Contact> toList() const;
    operator QList<Contact>() const { return toList(); }

    // The contact at a position, to change in place: its chunk stops being shared with
    // copies of this list. A change of UIN this way keeps the layout stamp (see below).
    Contact& operator[](qsizetype index);
    void replace(qsizetype index, const Contact& contact);
    void append(const Contact& contact);
    void append(Contact&& contact);
    // Removes every contact the predicate accepts; returns how many.
    template <typename Predicate>
    qsizetype removeIf(Predicate accepts);
    void clear();

    // Lists with the same stamp hold contacts of the same UINs at the same positions, unless
    // a UIN was changed through operator[]: a copy keeps its original's stamp, and only
    // adding or removing contacts, or replacing one with a contact of another UIN, gives a
    // list a new one. Look-up caches
    // keyed by position use it to know which list they describe.
    quint64 layoutStamp() const { return m_table ? m_table->stamp : 0; }

    // How the chunks of two lists compare. Both lists hold the same contacts in a chunk they
    // share; a chunk they do not share may still hold equal contacts.
    qsizetype chunkCount() const { return m_table ? qsizetype(m_table->chunks.size()) : 0; }
    bool sharesChunkWith(const ContactList& other, qsizetype chunk) const;
    // The first chunk from `from` on that this list does not share with `other`; chunkCount()
    // when there is none. One pointer comparison per chunk passed over.
    qsizetype nextUnsharedChunk(const ContactList& other, qsizetype from) const;
    // Whether the two are copies of one list that neither has changed since.
    bool isSharedWith(const ContactList& other) const { return m_table == other.m_table; }

    friend bool operator==(const ContactList& a, const ContactList& b);
    friend bool operator==(const ContactList& a, const QList<Contact>& b);

private:
    struct Table {
        std::vector<std::shared_ptr<Chunk>> chunks;
        qsizetype size = 0;
        quint64 stamp = 0;
    };

    // The table, shared with no copy; an empty list gets one.
    Table& writableTable();
    Chunk& writableChunk(std::size_t chunk);
    Chunk& chunkForAppend();
    void rebuildFrom(std::vector<Contact>&& kept);

    std::shared_ptr<Table> m_table;
};

template <typename Predicate>
qsizetype ContactList::removeIf(Predicate accepts)
{
    std::vector<Contact> kept;
    kept.reserve(std::size_t(size()));
    for (const Contact& contact : *this) {
        if (!accepts(contact))
            kept.push_back(contact);
    }
    const qsizetype removed = size() - qsizetype(kept.size());
    if (removed > 0)
        rebuildFrom(std::move(kept));
    return removed;
}

} // namespace zav
