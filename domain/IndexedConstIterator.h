#pragma once

#include <QtGlobal>

#include <iterator>

namespace zav {

// A random-access iterator over a list read by position (`at(index)`), such as the chunked
// lists of the state: it holds the list and an index, so how the list stores its elements
// never shows, and it stays valid while the list does.
template <class List, class Value>
class IndexedConstIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = qsizetype;
    using pointer = const Value*;
    using reference = const Value&;

    IndexedConstIterator() = default;
    IndexedConstIterator(const List* list, qsizetype index) : m_list(list), m_index(index) {}

    reference operator*() const { return m_list->at(m_index); }
    pointer operator->() const { return &m_list->at(m_index); }
    reference operator[](difference_type offset) const { return m_list->at(m_index + offset); }
    IndexedConstIterator& operator++() { ++m_index; return *this; }
    IndexedConstIterator operator++(int) { IndexedConstIterator old = *this; ++m_index; return old; }
    IndexedConstIterator& operator--() { --m_index; return *this; }
    IndexedConstIterator operator--(int) { IndexedConstIterator old = *this; --m_index; return old; }
    IndexedConstIterator& operator+=(difference_type offset) { m_index += offset; return *this; }
    IndexedConstIterator& operator-=(difference_type offset) { m_index -= offset; return *this; }
    friend IndexedConstIterator operator+(IndexedConstIterator it, difference_type offset) { return it += offset; }
    friend IndexedConstIterator operator+(difference_type offset, IndexedConstIterator it) { return it += offset; }
    friend IndexedConstIterator operator-(IndexedConstIterator it, difference_type offset) { return it -= offset; }
    friend difference_type operator-(const IndexedConstIterator& a, const IndexedConstIterator& b) { return a.m_index - b.m_index; }
    friend bool operator==(const IndexedConstIterator& a, const IndexedConstIterator& b) { return a.m_index == b.m_index; }
    friend auto operator<=>(const IndexedConstIterator& a, const IndexedConstIterator& b) { return a.m_index <=> b.m_index; }

private:
    const List* m_list = nullptr;
    qsizetype m_index = 0;
};

} // namespace zav
