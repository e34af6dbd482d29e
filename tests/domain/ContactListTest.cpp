/*
 * Checks a contact list that keeps its contacts in fixed-size chunks and shares those chunks
 * between copies. The tests read lists back at sizes around the chunk edges, change one copy while
 * watching the other, and follow which chunks stay shared after a write. They also pin down when
 * the layout stamp changes, and that removal keeps the order of the rest.
 */
#include "domain/ContactList.h"

#include <gtest/gtest.h>

#include <functional>

namespace zav {
namespace {

// Sizes and positions below are derived from the capacity. It must be at least 6, because one test
// expects chunk + 4 and chunk + 5 to fall in the same chunk.
constexpr qsizetype chunk = ContactList::chunkCapacity;

Contact numberedContact(qsizetype n)
{
    Contact contact;
    // The UIN follows from the number, so position 3 of a fresh list holds 200003.
    contact.uin = 200000 + quint64(n);
    contact.displayName = QStringLiteral("Peer %1").arg(n);
    return contact;
}

ContactList listOf(qsizetype size)
{
    ContactList list;
    for (qsizetype n = 0; n < size; ++n)
        list.append(numberedContact(n));
    return list;
}

// Sizes around the chunk edges, where a wrong division would show.
TEST(ContactList, ReadsBackEveryContactAcrossChunkEdges)
{
    for (const qsizetype size : {qsizetype(0), qsizetype(1), chunk - 1, chunk, chunk + 1, 3 * chunk + 7}) {
        const ContactList list = listOf(size);
        QList<Contact> expected;
        for (qsizetype n = 0; n < size; ++n)
            expected.append(numberedContact(n));
        EXPECT_EQ(list.size(), size);
        EXPECT_EQ(list.isEmpty(), size == 0);
        EXPECT_EQ(list, expected) << size;
        EXPECT_EQ(list, ContactList(expected)) << size;
        EXPECT_EQ(list.toList(), expected) << size;
        // Counts what the iterator yields; without the check after the loop, an iteration that
        // stopped early would pass.
        qsizetype n = 0;
        for (const Contact& contact : list)
            EXPECT_EQ(contact.uin, numberedContact(n++).uin);
        EXPECT_EQ(n, size);
        // An empty list has no last contact to ask for.
        if (size > 0) {
            EXPECT_EQ(list.last().uin, numberedContact(size - 1).uin);
        }
    }
}

// Every change made to one copy leaves the other as it was.
TEST(ContactList, ACopyKeepsItsContactsWhateverTheOriginalDoes)
{
    const struct {
        const char* change;
        std::function<void(ContactList&)> apply;
    } cases[] = {
        {"operator[]", [](ContactList& list) { list[chunk + 1].presence = PresenceStatus::away; }},
        {"replace", [](ContactList& list) { list.replace(chunk + 1, numberedContact(999)); }},
        {"append", [](ContactList& list) { list.append(numberedContact(999)); }},
        {"removeIf", [](ContactList& list) { list.removeIf([](const Contact& c) { return c.uin % 2 == 0; }); }},
        {"clear", [](ContactList& list) { list.clear(); }},
    };
    for (const auto& each : cases) {
        ContactList original = listOf(2 * chunk + 3);
        const ContactList copy = original;
        each.apply(original);
        // Compared with a freshly built list, which shares no storage with the original, so a
        // write that leaked through a shared chunk would show.
        EXPECT_EQ(copy, listOf(2 * chunk + 3)) << each.change;
        // Proves the change really happened; otherwise a change that did nothing would pass the
        // check above.
        EXPECT_FALSE(copy == original) << each.change;
    }
}

// What lets a window that keeps the last list find a change without reading every contact.
TEST(ContactList, AChangeToOneContactUnsharesOnlyItsChunk)
{
    // Three full chunks and five contacts in a fourth.
    ContactList next = listOf(3 * chunk + 5);
    const ContactList last = next;
    EXPECT_TRUE(next.isSharedWith(last));

    // Position chunk + 4 lies in chunk 1, so chunks 0, 2 and 3 must stay shared.
    next[chunk + 4].unreadCount = 2;
    EXPECT_FALSE(next.isSharedWith(last));
    EXPECT_EQ(next.chunkCount(), 4);
    for (qsizetype each = 0; each < next.chunkCount(); ++each)
        EXPECT_EQ(next.sharesChunkWith(last, each), each != 1) << each;
    // The search includes its starting chunk. From 0 it finds 1; from 2 it finds nothing and
    // returns the chunk count, 4, as its end value.
    EXPECT_EQ(next.nextUnsharedChunk(last, 0), 1);
    EXPECT_EQ(next.nextUnsharedChunk(last, 2), next.chunkCount());
    EXPECT_EQ(last.at(chunk + 4).unreadCount, 0);

    next[chunk + 5].unreadCount = 3; // the same chunk again: nothing more to copy
    EXPECT_TRUE(next.sharesChunkWith(last, 0));
    EXPECT_EQ(next.at(chunk + 4).unreadCount, 2);

    // Equal contacts in chunks that are not shared still compare equal.
    ContactList restored = next;
    // Putting the old values back makes the contacts equal again but doesn't make the chunk shared
    // again, so equality has to fall back on comparing contacts.
    restored[chunk + 4].unreadCount = 0;
    restored[chunk + 5].unreadCount = 0;
    EXPECT_FALSE(restored.sharesChunkWith(last, 1));
    EXPECT_EQ(restored, last);
    EXPECT_FALSE(last.sharesChunkWith(last, 4)) << "past the last chunk";

    ContactList longer = last;
    longer.append(numberedContact(999)); // the last chunk gains a contact; a shorter list shares no chunk past its end
    // The new contact goes into the partly filled chunk 3, so chunks 0 to 2 are still shared.
    EXPECT_EQ(longer.nextUnsharedChunk(last, 0), 3);
    EXPECT_EQ(longer.nextUnsharedChunk(ContactList(), 0), 0);
}

TEST(ContactList, TheLayoutStampChangesOnlyWhenPositionsMayHoldOtherUINs)
{
    const struct {
        const char* change;
        std::function<void(ContactList&)> apply;
        // True where each position still holds the UIN it held before, whatever else about the
        // contact changed.
        bool keepsStamp;
    } cases[] = {
        {"a field in place", [](ContactList& list) { list[3].presence = PresenceStatus::away; }, true},
        {"replace, same UIN",
         [](ContactList& list) {
             // Position 3 keeps UIN 200003 and only the name differs, so the stamp must stay.
             Contact renamed = numberedContact(3);
             renamed.displayName = QStringLiteral("Renamed");
             list.replace(3, renamed);
         },
         true},
        {"replace, other UIN", [](ContactList& list) { list.replace(3, numberedContact(999)); }, false},
        {"append", [](ContactList& list) { list.append(numberedContact(999)); }, false},
        {"removeIf", [](ContactList& list) { list.removeIf([](const Contact& c) { return c.uin == 200003; }); }, false},
        {"removeIf, nothing", [](ContactList& list) { list.removeIf([](const Contact&) { return false; }); }, true},
        {"clear", [](ContactList& list) { list.clear(); }, false},
    };
    for (const auto& each : cases) {
        ContactList list = listOf(chunk + 2);
        // Keeps the stamp from before the change, for comparison afterwards.
        const ContactList copy = list;
        EXPECT_EQ(copy.layoutStamp(), list.layoutStamp()) << "a copy shares its original's stamp";
        each.apply(list);
        EXPECT_EQ(list.layoutStamp() == copy.layoutStamp(), each.keepsStamp) << each.change;
    }
    // Both lists hold equal contacts, so a different stamp doesn't mean different contents.
    EXPECT_NE(listOf(3).layoutStamp(), listOf(3).layoutStamp()) << "lists built apart never share one";
}

TEST(ContactList, RemoveIfKeepsTheOrderOfWhatStays)
{
    // Ends with a single contact in a third chunk, so removal has to close gaps across chunk
    // edges.
    const qsizetype size = 2 * chunk + 1;
    QList<Contact> expected;
    for (qsizetype n = 0; n < size; ++n) {
        // 200001 divides by 3, so the contacts numbered 1, 4, 7 and so on are left out.
        if (numberedContact(n).uin % 3 != 0)
            expected.append(numberedContact(n));
    }
    ContactList list = listOf(size);
    // removeIf returns how many contacts it removed, not how many remain.
    EXPECT_EQ(list.removeIf([](const Contact& contact) { return contact.uin % 3 == 0; }), size - expected.size());
    EXPECT_EQ(list, expected);
}

} // namespace
} // namespace zav
