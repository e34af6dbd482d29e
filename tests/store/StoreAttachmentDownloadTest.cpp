/*
 * Checks how the store downloads an attachment in chunks from a simulated server. The store sends
 * a fetch with an offset, the double answers with data and the next offset, and this goes on until
 * the descriptor's length is reached and the digest can be compared. Tests replace the double's
 * answers to repeat, skip or spoil chunks, or silence it to keep downloads pending while something
 * else happens. Failures are told apart by error type, and the count of pending transfers shows
 * that an ended download leaves nothing behind. A test signs in before it expects any fetch to go
 * out.
 */
#include "infrastructure/session/SessionValidationError.h"
#include "tests/store/AttachmentTransferTest.h"
#include "tests/support/StoreTestAccess.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;
using Result = test::AttachmentTransferDouble::Result;

using test::chunk;

class StoreAttachmentDownloadTest : public test::AttachmentTransferTest {
protected:
    // Length and digest are taken from the bytes themselves, so a download of the same bytes
    // passes both checks. Tests that want a mismatch change the answer or the descriptor
    // afterwards.
    static AttachmentDescriptor describe(const QString& id, const QByteArray& bytes)
    {
        AttachmentDescriptor descriptor;
        descriptor.id = id;
        descriptor.filename = QStringLiteral("photo.jpg");
        descriptor.mediaType = QStringLiteral("image/jpeg");
        descriptor.kind = AttachmentKind::image;
        descriptor.byteLength = quint64(bytes.size());
        descriptor.sha256 = sha256(bytes);
        return descriptor;
    }

    // The server id is what a fetch names as its message. Passing std::nullopt gives a message
    // without one, while QString() gives one that is present but empty; the refusal test uses
    // both.
    static ChatMessage carrying(std::optional<AttachmentDescriptor> descriptor,
                                std::optional<QString> serverID = QStringLiteral("m-1"))
    {
        ChatMessage message;
        message.id = QStringLiteral("local-1");
        message.serverID = std::move(serverID);
        message.peerUIN = test::bobUIN;
        message.timestamp = Date::fromSecondsSinceReferenceDate(10.0);
        message.delivery = DeliveryState::serverAccepted;
        message.attachment = std::move(descriptor);
        return message;
    }

    // Lists the offsets in the order they were asked for, over the whole test and all attachments.
    // A test with several downloads has to skip the earlier ones itself.
    QList<quint64> fetchedOffsets()
    {
        QList<quint64> offsets;
        for (const test::RecordedEnvelope& fetch : commands(pb::Envelope::kAttachmentFetch))
            offsets.append(fetch.envelope.attachment_fetch().offset());
        return offsets;
    }

    std::size_t pendingTransfers() const { return StoreTestAccess::pendingTransferCount(*store); }
};

TEST_F(StoreAttachmentDownloadTest, ChunksAreAssembledAndTheDigestChecked)
{
    signIn();
    // The first size is 2 * 49152 + 1000 = 99304 bytes, fetched at 0, 49152 and 98304, the last
    // answer bringing 1000 bytes. An empty attachment still costs one fetch at offset 0.
    const struct {
        const char* name;
        qint64 size;
        QList<quint64> offsets;
    } rows[] = {
        {"between two and three chunks", 2 * chunk + 1000, {0, chunk, 2 * chunk}},
        {"no bytes at all", 0, {0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = patternBytes(row.size);
        const QString id = QStringLiteral("dl-%1").arg(row.size);
        transfers.serve(id, bytes);
        // Recorded commands pile up from row to row, so this count marks where the fetches of the
        // current row begin.
        const qsizetype fetchesBefore = commands(pb::Envelope::kAttachmentFetch).size();
        const test::CompletionProbe<AttachmentDownload> probe;
        store->downloadAttachment(carrying(describe(id, bytes)), probe.completion());
        const StoreResult<AttachmentDownload>& result = probe.wait();
        ASSERT_TRUE(result.succeeded());
        EXPECT_EQ(result.value().data, bytes);
        EXPECT_EQ(result.value().descriptor, describe(id, bytes));
        EXPECT_EQ(fetchedOffsets().mid(fetchesBefore), row.offsets);
        const pb::AttachmentFetch first = commands(pb::Envelope::kAttachmentFetch).at(fetchesBefore).envelope.attachment_fetch();
        EXPECT_EQ(first.message_id(), "m-1");
        // The request id is made of a prefix, the attachment id and the offset. A failure event is
        // matched to its download by this id, so its form matters beyond this check.
        EXPECT_EQ(commands(pb::Envelope::kAttachmentFetch).at(fetchesBefore).requestID(),
                  QStringLiteral("attachment-fetch:%1:0").arg(id));
        EXPECT_EQ(pendingTransfers(), 0u);
    }
}

TEST_F(StoreAttachmentDownloadTest, RepeatedOrEmptyChunksAreNotAppendedAndTheHeldEndIsFetchedAgain)
{
    signIn();
    const QByteArray bytes = patternBytes(2 * chunk + 1000);
    transfers.serve(QStringLiteral("dl-1"), bytes);
    // Remembers which offsets have had their odd answer. Without it the same answer would come
    // back to each repeated fetch and the download would not end.
    QSet<quint64> answeredOddly;
    transfers.setFetchAnswer([&](const QString& id, quint64 offset) {
        Result result;
        result.attachmentID = id;
        if (offset == quint64(chunk) && !answeredOddly.contains(offset)) {
            answeredOddly.insert(offset);
            // With no data and an unchanged offset, the store still holds 49152 bytes and has to
            // ask for 49152 again.
            result.nextOffset = offset; // nothing new
            return result;
        }
        if (offset == quint64(2 * chunk) && !answeredOddly.contains(offset)) {
            answeredOddly.insert(offset);
            // The data ends at 49152 and is 49152 long, so it starts at 0, while the store already
            // holds 98304 bytes. Appending it would spoil the digest; the store drops it and asks
            // for 98304 again.
            result.nextOffset = chunk; // the second chunk once more
            result.data = bytes.mid(0, chunk);
            return result;
        }
        result.data = bytes.mid(qsizetype(offset), chunk);
        result.nextOffset = offset + quint64(result.data.size());
        return result;
    });
    const test::CompletionProbe<AttachmentDownload> probe;
    store->downloadAttachment(carrying(describe(QStringLiteral("dl-1"), bytes)), probe.completion());
    ASSERT_TRUE(probe.wait().succeeded());
    EXPECT_EQ(probe.wait().value().data, bytes);
    // Three fetches would do for these bytes. The two odd answers add one repeat each, at 49152
    // and at 98304.
    EXPECT_EQ(fetchedOffsets(), (QList<quint64>{0, chunk, chunk, 2 * chunk, 2 * chunk}));
}

TEST_F(StoreAttachmentDownloadTest, AFaultyResultEndsTheDownloadWithItsErrorAndKeepsNothing)
{
    const QByteArray bytes = patternBytes(2 * chunk + 1000);
    const qint64 length = bytes.size();
    using Answer = std::function<Result(quint64 offset)>;
    // Gives the right answer for an offset. Each row below starts from it and spoils one thing, so
    // that the error can be traced to that change.
    const auto honest = [&](quint64 offset) {
        Result result;
        result.attachmentID = QStringLiteral("dl-1");
        result.data = bytes.mid(qsizetype(offset), chunk);
        result.nextOffset = offset + quint64(result.data.size());
        return result;
    };
    const struct {
        const char* name;
        Answer answer;
        bool tooLarge; // else historyUnavailable
    } rows[] = {
        {"a gap after the held bytes",
         [&](quint64 offset) {
             Result result = honest(offset);
             // Data of 49152 bytes ending at 147456 would have to start at 98304, but the store
             // holds bytes only up to 49152.
             if (offset == quint64(chunk))
                 result.nextOffset = 3 * chunk;
             return result;
         },
         true},
        {"a chunk of more than 49152 bytes",
         [&](quint64 offset) {
             Result result = honest(offset);
             // The next offset fits the longer data, so the answer is consistent in itself and
             // just the size of the chunk, 49153 bytes, is out of bounds.
             result.data = bytes.mid(qsizetype(offset), chunk + 1);
             result.nextOffset = offset + chunk + 1;
             return result;
         },
         true},
        {"an offset past the length",
         [&](quint64 offset) {
             Result result = honest(offset);
             // The last chunk grows from 1000 to 1001 bytes and ends at 99305, one past the length
             // of 99304. Data and offset still agree, and the chunk is far below the size limit.
             if (offset == quint64(2 * chunk)) {
                 result.data.append('x');
                 result.nextOffset = quint64(length) + 1;
             }
             return result;
         },
         true},
        {"an offset past the signed range",
         [&](quint64 offset) {
             Result result = honest(offset);
             // This is 9223372036854775808, one more than a qint64 can hold. Converted to a signed
             // number it would turn negative and slip under a check against the length.
             result.nextOffset = quint64(1) << 63;
             return result;
         },
         true},
        {"bytes that do not match the digest",
         [&](quint64 offset) {
             Result result = honest(offset);
             // One flipped bit in the first chunk leaves all sizes and offsets right, so the fault
             // shows when the complete bytes are hashed.
             if (offset == 0)
                 result.data[0] = char(result.data[0] ^ 1);
             return result;
         },
         true},
        {"the attachment is no longer available",
         [&](quint64 offset) {
             Result result = honest(offset);
             // The first answer is good, so the download already holds bytes when the attachment
             // goes away.
             result.unavailable = offset > 0;
             return result;
         },
         false},
        {"the server cancelled it",
         [&](quint64 offset) {
             Result result = honest(offset);
             result.cancelled = offset > 0;
             return result;
         },
         false},
    };
    signIn();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The answer refers to the current row, and each turn replaces it after the previous
        // download has ended. All rows share one attachment id, so a leftover download would
        // disturb the next row.
        transfers.setFetchAnswer([&](const QString&, quint64 offset) { return row.answer(offset); });
        const test::CompletionProbe<AttachmentDownload> probe;
        store->downloadAttachment(carrying(describe(QStringLiteral("dl-1"), bytes)), probe.completion());
        const StoreResult<AttachmentDownload>& result = probe.wait();
        if (row.tooLarge) {
            EXPECT_EQ(result.errorAs<SessionValidationError>(), SessionValidationError::messageTooLarge());
        } else {
            EXPECT_EQ(result.errorAs<ClientModeError>(), ClientModeError::historyUnavailable());
        }
        EXPECT_EQ(pendingTransfers(), 0u);
        // A faulty transfer ends the download but not the session.
        EXPECT_TRUE(store->session());
    }
}

TEST_F(StoreAttachmentDownloadTest, WhatCannotBeFetchedIsRefusedAtOnce)
{
    const QByteArray bytes = patternBytes(10);
    const AttachmentDescriptor good = describe(QStringLiteral("dl-1"), bytes);
    // Copies the good descriptor and applies one change, so each row differs from a valid request
    // in a single respect.
    const auto with = [&](const std::function<void(AttachmentDescriptor&)>& change) {
        AttachmentDescriptor descriptor = good;
        change(descriptor);
        return descriptor;
    };
    const struct {
        const char* name;
        ChatMessage message;
        bool tooLarge; // else historyUnavailable
    } rows[] = {
        {"no attachment", carrying(std::nullopt), false},
        {"no attachment id", carrying(with([](AttachmentDescriptor& d) { d.id.clear(); })), false},
        {"unavailable", carrying(with([](AttachmentDescriptor& d) { d.unavailable = true; })), false},
        {"no server id", carrying(good, std::nullopt), false},
        {"an empty server id", carrying(good, QString()), false},
        {"longer than any attachment",
         carrying(with([](AttachmentDescriptor& d) { d.byteLength = 16777217; })), true},
        {"a voice message longer than any voice message", carrying(with([](AttachmentDescriptor& d) {
             // 8388609 is one byte over 8 MiB but well under the 16 MiB that other kinds may have,
             // so the refusal depends on the kind.
             d.kind = AttachmentKind::voice;
             d.byteLength = 8388609;
         })),
         true},
        {"a length past the signed range",
         carrying(with([](AttachmentDescriptor& d) { d.byteLength = quint64(1) << 63; })), true},
    };
    // Signed in first, so that the refusals come from the messages and not from a missing
    // connection.
    signIn();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const test::CompletionProbe<AttachmentDownload> probe;
        store->downloadAttachment(row.message, probe.completion());
        // No waiting here: the refusal must have reached the completion by the time the call
        // returns.
        ASSERT_TRUE(probe.done());
        if (row.tooLarge) {
            EXPECT_EQ(probe.wait().errorAs<SessionValidationError>(), SessionValidationError::messageTooLarge());
        } else {
            EXPECT_EQ(probe.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());
        }
    }
    EXPECT_EQ(pendingTransfers(), 0u);

    // Not online.
    service.session().dropConnection();
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::waiting));
    const test::CompletionProbe<AttachmentDownload> offline;
    // The same descriptor would be accepted online, which leaves the connection as the reason for
    // the refusal.
    store->downloadAttachment(carrying(good), offline.completion());
    ASSERT_TRUE(offline.done());
    EXPECT_EQ(offline.wait().errorAs<ClientModeError>(), ClientModeError::historyUnavailable());
}

TEST_F(StoreAttachmentDownloadTest, OpeningTheSameAttachmentAgainReplacesTheEarlierRequest)
{
    signIn();
    const QByteArray bytes = patternBytes(100);
    transfers.setAnswers(false);
    const test::CompletionProbe<AttachmentDownload> first;
    const test::CompletionProbe<AttachmentDownload> second;
    store->downloadAttachment(carrying(describe(QStringLiteral("dl-1"), bytes)), first.completion());
    store->downloadAttachment(carrying(describe(QStringLiteral("dl-1"), bytes)), second.completion());
    // Both requests send a fetch, but they share an attachment id and so hold one pending entry
    // between them.
    ASSERT_TRUE(waitForCommands(pb::Envelope::kAttachmentFetch, 2));
    EXPECT_EQ(pendingTransfers(), 1u);

    Result result;
    result.attachmentID = QStringLiteral("dl-1");
    result.data = bytes;
    result.nextOffset = quint64(bytes.size());
    transfers.push(result);
    ASSERT_TRUE(second.wait().succeeded());
    EXPECT_EQ(second.wait().value().data, bytes);
    // The replaced request gets neither a result nor an error; its completion is simply not
    // called.
    EXPECT_FALSE(first.done());
}

TEST_F(StoreAttachmentDownloadTest, AFetchFailureEndsOnlyTheDownloadItNames)
{
    signIn();
    transfers.setAnswers(false);
    const test::CompletionProbe<AttachmentDownload> named;
    const test::CompletionProbe<AttachmentDownload> other;
    store->downloadAttachment(carrying(describe(QStringLiteral("dl-1"), patternBytes(10))), named.completion());
    store->downloadAttachment(carrying(describe(QStringLiteral("dl-2"), patternBytes(10))), other.completion());
    ASSERT_TRUE(waitForCommands(pb::Envelope::kAttachmentFetch, 2));

    pb::Envelope failure = test::SessionServiceDouble::failureEvent(QStringLiteral("not_found"), QStringLiteral("Gone."));
    // Names the fetch at offset 0 of dl-1, spelled exactly as the store built it. This id is what
    // ties the failure to one download.
    failure.set_request_id("attachment-fetch:dl-1:0");
    settle(failure);
    EXPECT_EQ(named.wait().errorAs<ProtocolFailure>()->code, QStringLiteral("not_found"));
    EXPECT_FALSE(other.done());
    EXPECT_TRUE(store->session());
}

TEST_F(StoreAttachmentDownloadTest, ALostSessionEndsEveryPendingDownload)
{
    signIn();
    transfers.setAnswers(false);
    const test::CompletionProbe<AttachmentDownload> probe;
    store->downloadAttachment(carrying(describe(QStringLiteral("dl-1"), patternBytes(10))), probe.completion());
    ASSERT_TRUE(waitForCommands(pb::Envelope::kAttachmentFetch, 1));

    service.session().dropConnection();
    // A download cut off midway reports the lost session, unlike one started while offline, which
    // is refused with historyUnavailable.
    EXPECT_EQ(probe.wait().errorAs<ClientModeError>(), ClientModeError::authenticatedSessionUnavailable());
    EXPECT_EQ(pendingTransfers(), 0u);
}

} // namespace
} // namespace zav
