/*
 * Exercises the containers behind conversations and the contact list: the chunked MessageList, the
 * optional that holds an attachment, the index from keys to message positions, and the contact
 * lookup. Much of it is about value semantics: copies may share storage, but a change to one must
 * never show in the other. The position index is also run against a plain std::map model, and the
 * contact index against lists that change without its knowledge.
 */
#include "domain/ContactIndex.h"
#include "domain/MessageList.h"
#include "domain/MessagePositionIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace zav {
namespace {

// The number becomes the ID, so a message read from the wrong place is recognised by its ID.
ChatMessage numberedMessage(qsizetype n)
{
    ChatMessage message;
    message.id = QString::number(n);
    message.peerUIN = 200001;
    message.text = QStringLiteral("m");
    return message;
}

// Sizes around the chunk edges, where a wrong division would show.
TEST(MessageList, ReadsBackEveryMessageAcrossChunkEdges)
{
    for (const qsizetype size : {qsizetype(0), qsizetype(1), MessageList::chunkCapacity - 1, MessageList::chunkCapacity,
                                 MessageList::chunkCapacity + 1, 3 * MessageList::chunkCapacity + 7}) {
        MessageList list;
        QList<ChatMessage> expected;
        for (qsizetype n = 0; n < size; ++n) {
            list.append(numberedMessage(n));
            expected.append(numberedMessage(n));
        }
        EXPECT_EQ(list.size(), size);
        EXPECT_EQ(list, expected) << size;
        EXPECT_EQ(list.toList(), expected) << size;
        // Counts along with the iteration. The check after the loop catches an iterator that stops
        // early, which the comparisons inside the loop can't notice.
        qsizetype n = 0;
        for (const ChatMessage& message : list)
            EXPECT_EQ(message.id, QString::number(n++));
        EXPECT_EQ(n, size);
    }
}

TEST(MessageList, ACopyKeepsItsMessagesWhenTheOriginalChanges)
{
    MessageList original;
    // More than one chunk, so the copy is tested with a replacement near the start and an append
    // at the end.
    for (qsizetype n = 0; n < MessageList::chunkCapacity + 3; ++n)
        original.append(numberedMessage(n));
    const MessageList copy = original;
    ChatMessage changed = numberedMessage(5);
    changed.text = QStringLiteral("changed");
    original.replace(5, changed);
    original.append(numberedMessage(1000));

    EXPECT_EQ(copy.size(), MessageList::chunkCapacity + 3);
    EXPECT_EQ(copy.at(5).text, QStringLiteral("m"));
    EXPECT_EQ(original.at(5).text, QStringLiteral("changed"));
    EXPECT_EQ(original.last().id, QStringLiteral("1000"));
}

TEST(OutOfLineOptional, ACopyKeepsItsValueWhenTheOriginalChanges)
{
    ChatMessage original = numberedMessage(1);
    original.attachment = AttachmentDescriptor{};
    original.attachment->filename = QStringLiteral("a.txt");
    // Copied while the attachment is set; writing through the original afterwards must give it a
    // value of its own first.
    const ChatMessage copy = original;
    original.attachment->filename = QStringLiteral("b.txt");
    EXPECT_EQ(copy.attachment->filename, QStringLiteral("a.txt"));
    EXPECT_EQ(original.attachment->filename, QStringLiteral("b.txt"));
    original.attachment.reset();
    EXPECT_FALSE(original.attachment.has_value());
    EXPECT_NE(original, copy);
}

TEST(MessagePositionIndex, SharedKeysKeepTheirOrderThroughRemovals)
{
    // Removes the first of three positions, then the last, then the only one left. The rest keep
    // their insertion order, and the key itself disappears with its last position.
    const MessagePosition a{1, 0}, b{1, 1}, c{2, 0};
    MessagePositionIndex index;
    index.insert(QStringLiteral("k"), a);
    index.insert(QStringLiteral("k"), b);
    index.insert(QStringLiteral("k"), c);
    EXPECT_EQ(index.positions(QStringLiteral("k")), (QList<MessagePosition>{a, b, c}));

    index.remove(QStringLiteral("k"), a);
    EXPECT_EQ(index.positions(QStringLiteral("k")), (QList<MessagePosition>{b, c}));
    index.remove(QStringLiteral("k"), c);
    EXPECT_EQ(index.positions(QStringLiteral("k")), (QList<MessagePosition>{b}));
    index.remove(QStringLiteral("k"), b);
    EXPECT_FALSE(index.contains(QStringLiteral("k")));
    EXPECT_TRUE(index.positions(QStringLiteral("k")).isEmpty());
}

// Many keys through inserts, shared keys and removals, checked against a plain model after
// every step: removals move later slots of a run back, tables grow, a shard shared with a
// copy is copied before it changes, and the copy keeps what it had.
TEST(MessagePositionIndex, AgreesWithAPlainModelThroughGrowthRemovalsAndCopies)
{
    std::map<QString, QList<MessagePosition>> model;
    MessagePositionIndex index;
    std::optional<MessagePositionIndex> snapshot;
    std::map<QString, QList<MessagePosition>> snapshotModel;
    // A key missing from the model counts as an empty list, so the index must then report no
    // positions and contains() must be false.
    const auto expectAgrees = [](const MessagePositionIndex& actual, const std::map<QString, QList<MessagePosition>>& expected,
                                 const QString& key) {
        const auto found = expected.find(key);
        const QList<MessagePosition> positions = found == expected.end() ? QList<MessagePosition>{} : found->second;
        EXPECT_EQ(actual.positions(key), positions) << qPrintable(key);
        EXPECT_EQ(actual.contains(key), !positions.isEmpty()) << qPrintable(key);
    };

    // A fixed seed repeats the same sequence on every run, so a failure can be reproduced. The
    // unsigned arithmetic wraps at 2^32 by design, and the shift drops the low bits, which repeat
    // after short periods in such a generator.
    quint32 random = 12345;
    const auto next = [&random](quint32 bound) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % bound;
    };
    for (int step = 0; step < 20000; ++step) {
        const QString key = QStringLiteral("key-%1").arg(next(3000));
        const MessagePosition position{next(3), qsizetype(next(50))};
        // Creates an empty entry for a new key; it is erased below if it stays empty. The
        // reference is invalid after that erase.
        QList<MessagePosition>& positions = model[key];
        // Two steps in three try to insert, so the tables grow while removals go on. A position
        // the key already has is skipped, which keeps duplicates out of both sides.
        if (next(3) != 0) {
            if (!positions.contains(position)) {
                index.insert(key, position);
                positions.append(position);
            }
        } else {
            // Usually picks a position the key holds. For a key without positions it removes one
            // that isn't there, which must change nothing; the condition also keeps next() from
            // dividing by zero.
            const MessagePosition removed = positions.isEmpty() ? position : positions.at(qsizetype(next(quint32(positions.size()))));
            index.remove(key, removed);
            positions.removeOne(removed);
        }
        if (positions.isEmpty())
            model.erase(key);
        expectAgrees(index, model, key);
        // Copies index and model halfway. The remaining steps change only the originals, and the
        // snapshot is compared with its own model at the end.
        if (step == 10000) {
            snapshot = index;
            snapshotModel = model;
        }
    }
    for (const auto& [key, positions] : model)
        expectAgrees(index, model, key);
    ASSERT_TRUE(snapshot);
    for (const auto& [key, positions] : snapshotModel)
        expectAgrees(*snapshot, snapshotModel, key);
    // Goes through the whole key range, so keys added only after the snapshot would be noticed
    // too.
    for (int n = 0; n < 3000; ++n)
        EXPECT_EQ(snapshot->contains(QStringLiteral("key-%1").arg(n)), snapshotModel.contains(QStringLiteral("key-%1").arg(n)));

    index.clear();
    for (const auto& [key, positions] : model)
        EXPECT_FALSE(index.contains(key));
}

Contact contact(quint64 uin)
{
    Contact result;
    result.uin = uin;
    return result;
}

// The index is a cache over a list anyone may replace: it must never answer from an
// older list.
TEST(ContactIndex, FollowsAListReplacedBehindItsBack)
{
    ContactIndex index;
    ContactList contacts{contact(200001), contact(200002)};
    ASSERT_NE(index.find(contacts, 200002), nullptr);

    // The length stays 2, so a cache that watched only the size would still find 200001.
    contacts = QList<Contact>{contact(200003), contact(200002)}; // same length, new list
    EXPECT_EQ(index.find(contacts, 200001), nullptr);
    ASSERT_NE(index.find(contacts, 200003), nullptr);
    EXPECT_EQ(index.find(contacts, 200003), &contacts[0]);

    contacts.append(contact(200003)); // a second entry: the first one is found
    EXPECT_EQ(index.find(contacts, 200003), &contacts[0]);

    const ContactList shared = contacts; // writing through the index unshares the list
    // find() returns a pointer for writing, so the list must be detached from its copy before the
    // pointer is handed out. The count of 4 then shows in contacts while shared keeps 0.
    index.find(contacts, 200002)->unreadCount = 4;
    EXPECT_EQ(shared.at(1).unreadCount, 0);
    EXPECT_EQ(contacts.at(1).unreadCount, 4);
    EXPECT_EQ(index.find(contacts, 200002), &contacts[1]);
}

} // namespace
} // namespace zav
