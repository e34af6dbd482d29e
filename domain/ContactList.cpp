/*
 * Holds contacts in chunks behind a table that lists can share, so a write copies at most the
 * table of pointers and the chunk it touches. Writers go through writableTable and writableChunk,
 * which first detach whatever is still shared. Appending a contact, or replacing one by another
 * UIN, renews the table's stamp, by which ContactIndex notices that its positions are out of date.
 */
#include "domain/ContactList.h"

#include <algorithm>
#include <atomic>

namespace zav {

namespace {

quint64 freshStamp()
{
    // Relaxed order is enough: only the uniqueness of the number matters, and no other data is
    // published through it.
    static std::atomic<quint64> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

ContactList::ContactList(std::initializer_list<Contact> contacts)
{
    for (const Contact& contact : contacts)
        append(contact);
}

ContactList::ContactList(const QList<Contact>& contacts)
{
    for (const Contact& contact : contacts)
        append(contact);
}

QList<Contact> ContactList::toList() const
{
    QList<Contact> list;
    list.reserve(size());
    for (const Contact& contact : *this)
        list.append(contact);
    return list;
}

Contact& ContactList::operator[](qsizetype index)
{
    Q_ASSERT(index >= 0 && index < size());
    return writableChunk(std::size_t(index / chunkCapacity))[std::size_t(index % chunkCapacity)];
}

void ContactList::replace(qsizetype index, const Contact& contact)
{
    // Read before the assignment overwrites the old UIN. An unchanged UIN keeps the stamp, so a
    // cached index stays valid.
    const bool sameUIN = at(index).uin == contact.uin;
    (*this)[index] = contact;
    if (!sameUIN)
        m_table->stamp = freshStamp();
}

void ContactList::append(const Contact& contact)
{
    // Has to run first: it creates or detaches the table, so the size and stamp below change for
    // this list alone.
    chunkForAppend().push_back(contact);
    ++m_table->size;
    m_table->stamp = freshStamp();
}

void ContactList::append(Contact&& contact)
{
    chunkForAppend().push_back(std::move(contact));
    ++m_table->size;
    m_table->stamp = freshStamp();
}

void ContactList::clear()
{
    m_table.reset();
}

bool ContactList::sharesChunkWith(const ContactList& other, qsizetype chunk) const
{
    if (chunk < 0 || chunk >= chunkCount() || chunk >= other.chunkCount())
        return false;
    return m_table->chunks[std::size_t(chunk)] == other.m_table->chunks[std::size_t(chunk)];
}

qsizetype ContactList::nextUnsharedChunk(const ContactList& other, qsizetype from) const
{
    const qsizetype count = chunkCount();
    if (from >= count)
        return count;
    // Chunks beyond the other list's end count as unshared: three chunks against two shared ones
    // give 2.
    const qsizetype common = std::min(count, other.chunkCount());
    const auto& mine = m_table->chunks;
    qsizetype chunk = std::max<qsizetype>(from, 0);
    if (other.m_table) {
        const auto& theirs = other.m_table->chunks;
        while (chunk < common && mine[std::size_t(chunk)] == theirs[std::size_t(chunk)])
            ++chunk;
    }
    return chunk;
}

ContactList::Table& ContactList::writableTable()
{
    if (!m_table)
        m_table = std::make_shared<Table>();
    else if (m_table.use_count() > 1)
        m_table = std::make_shared<Table>(*m_table); // the chunks stay shared
    return *m_table;
}

ContactList::Chunk& ContactList::writableChunk(std::size_t chunk)
{
    // The table is detached before the count is read: copying it adds an owner to each chunk,
    // which is how sharing shows up here.
    std::shared_ptr<Chunk>& held = writableTable().chunks[chunk];
    if (held.use_count() > 1)
        held = std::make_shared<Chunk>(*held);
    return *held;
}

ContactList::Chunk& ContactList::chunkForAppend()
{
    Table& table = writableTable();
    // A new chunk starts only when the last is full; the division and remainder in operator[] rely
    // on this.
    if (table.chunks.empty() || qsizetype(table.chunks.back()->size()) == chunkCapacity) {
        table.chunks.push_back(std::make_shared<Chunk>());
        return *table.chunks.back();
    }
    return writableChunk(table.chunks.size() - 1);
}

void ContactList::rebuildFrom(std::vector<Contact>&& kept)
{
    clear();
    for (Contact& contact : kept)
        append(std::move(contact));
}

bool operator==(const ContactList& a, const ContactList& b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    // Chunks held in common are skipped as equal; the rest are compared by value, so a detached
    // but unchanged chunk still matches.
    for (qsizetype chunk = a.nextUnsharedChunk(b, 0); chunk < a.chunkCount(); chunk = a.nextUnsharedChunk(b, chunk + 1)) {
        const qsizetype end = std::min(a.size(), (chunk + 1) * ContactList::chunkCapacity);
        for (qsizetype i = chunk * ContactList::chunkCapacity; i < end; ++i) {
            if (!(a.at(i) == b.at(i)))
                return false;
        }
    }
    return true;
}

bool operator==(const ContactList& a, const QList<Contact>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace zav
