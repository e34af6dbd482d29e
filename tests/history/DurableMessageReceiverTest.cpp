/*
 * Checks how messages received from the server reach the history and what is owed for them
 * afterwards. persist handles one message and persistAll a run of them; their results give the row
 * as stored, whether it is new, the acknowledgement to send and whether the user still has to be
 * shown it. The later tests follow the notes that a message was shown: noted, perhaps held until a
 * notification is delivered, then written. As the live history leaves out messages it has noted,
 * tests reopen it or read the database file directly to see what was really written.
 */
#include "infrastructure/history/DurableMessageReceiver.h"
#include "infrastructure/session/SessionValidationError.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Await.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <optional>
#include <vector>

namespace zav::test {
namespace {

// Carries a local id chosen by the sender, which must not end up as the id of the stored row: an
// incoming message is filed under its server id, as the lists of unshown ids further down show.
WireMessage fromPeer(const QString& messageID, quint64 sender, const QString& text, qint64 milliseconds)
{
    WireMessage message;
    message.messageID = messageID;
    message.clientMessageID = "their-local-id";
    message.senderUIN = sender;
    message.recipientUIN = ownerUIN;
    message.text = text;
    message.timestamp = atMilliseconds(milliseconds);
    return message;
}

// A copy of a message the owner sent from another session.
WireMessage ownCopy(const QString& messageID, const QString& clientMessageID, quint64 recipient, const QString& text,
                    qint64 milliseconds)
{
    // Starts as a message from the owner to the owner, since fromPeer fills in the owner as
    // recipient; the lines below then replace the recipient and the local id.
    WireMessage message = fromPeer(messageID, ownerUIN, text, milliseconds);
    message.clientMessageID = clientMessageID;
    message.recipientUIN = recipient;
    return message;
}

class DurableMessageReceiverTest : public testing::Test {
protected:
    void SetUp() override { store = await(HistoryStoreActor::open(ownerUIN, folder.databasePath())); }
    // Waits for the store to close before the fixture's folder, which holds its database file, is
    // destroyed.
    void TearDown() override { await(store->close()); }

    // Waits for the result, so a refused message surfaces as an exception thrown from this call;
    // the tests of refusals depend on that.
    PersistedMessage persist(const WireMessage& message, bool senderSync = true)
    {
        return await(DurableMessageReceiver::persist(message, ownerUIN, senderSync, store));
    }

    HistoryFolder folder;
    std::shared_ptr<HistoryStoreActor> store;
};

TEST_F(DurableMessageReceiverTest, MessageFromAPeerIsStoredBeforeItIsAcknowledged)
{
    WireMessage message = fromPeer("srv-1", alice, "hello", 1500);
    message.sharedContacts = {{carol, "Carol"}};
    message.attachment = attachment("att-1");

    ChatMessage expected = incoming("srv-1", alice, "hello", 1500);
    expected.sharedContacts = {{carol, "Carol"}};
    expected.attachment = attachment("att-1");
    const PersistedMessageAcknowledgement acknowledgement{ProtocolAckKind::recipientDelivered, "srv-1"};

    EXPECT_EQ(persist(message), (PersistedMessage{expected, true, acknowledgement, true}));
    EXPECT_EQ(await(store->message("srv-1")), expected);

    // Delivered again: found, acknowledged again, not stored twice; still to be shown until
    // the user has seen it, known from then on.
    EXPECT_EQ(persist(message), (PersistedMessage{expected, false, acknowledgement, true}));
    // This only notes that the message was shown. The call below writes the note, after which a
    // repeated delivery still earns its acknowledgement but is no longer to be shown.
    store->noteAnnounced("srv-1");
    await(store->writeAnnouncements());
    EXPECT_EQ(persist(message), (PersistedMessage{expected, false, acknowledgement, false}));
    EXPECT_EQ(await(store->messages(alice, 10)).size(), 1);
}

TEST_F(DurableMessageReceiverTest, CopyOfAnOwnQueuedMessageUpdatesTheStoredRow)
{
    // Queued under the local id "mine" with time 10. The copy names the same local id but carries
    // time 99, and the expected row keeps 10: the merge adds the server id and the accepted state
    // and leaves the original time alone.
    await(store->persistOutgoing(outgoing("mine", alice, "sent elsewhere", 10)));

    const PersistedMessage result = persist(ownCopy("srv-2", "mine", alice, "sent elsewhere", 99));

    ChatMessage expected = outgoing("mine", alice, "sent elsewhere", 10, DeliveryState::serverAccepted);
    expected.serverID = "srv-2";
    EXPECT_EQ(result, (PersistedMessage{expected, false, {ProtocolAckKind::senderSynced, "srv-2"}}));
    EXPECT_EQ(await(store->messages(alice, 10)), QList<ChatMessage>{expected});
}

TEST_F(DurableMessageReceiverTest, CopyOfAnUnknownOwnMessageIsStoredAsOutgoing)
{
    const struct {
        const char* name;
        const char* messageID;
        const char* clientMessageID;
        // The row takes the sender's local id if the copy has one; otherwise the server id stands
        // in, so that the row still has an id.
        const char* storedID;
    } cases[] = {
        {"with the sender's local id", "srv-3", "other-local-id", "other-local-id"},
        {"without a local id", "srv-4", "", "srv-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PersistedMessage result = persist(ownCopy(c.messageID, c.clientMessageID, bob, "from my phone", 20));
        ChatMessage expected = outgoing(c.storedID, bob, "from my phone", 20, DeliveryState::serverAccepted);
        expected.serverID = c.messageID;
        EXPECT_EQ(result, (PersistedMessage{expected, true, {ProtocolAckKind::senderSynced, c.messageID}}));
    }
}

TEST_F(DurableMessageReceiverTest, ReadBackShowsAReceiptThatArrivedFirst)
{
    // The receipt comes before the message it belongs to and has to be remembered. The delivery
    // state is then recipientDelivered and not serverAccepted, as it is for the other copies,
    // which shows that the result reflects the history and not just the received message.
    await(store->markRecipientDelivered("srv-5"));
    const PersistedMessage result = persist(ownCopy("srv-5", "", bob, "already read", 30));
    EXPECT_TRUE(result.inserted);
    EXPECT_EQ(result.message.delivery, DeliveryState::recipientDelivered);
}

TEST_F(DurableMessageReceiverTest, RefusedMessagesStoreNothingAndAreNotAcknowledged)
{
    await(store->persistOutgoing(outgoing("mine", alice, "original", 10)));
    // Gives the server id "srv-taken" to a message the owner sent. The last case below delivers
    // that id again with the same peer, text and time but as an incoming message, and that
    // difference is enough for a conflict.
    await(store->markServerAccepted("mine", "srv-taken"));

    WireMessage noServerID = fromPeer("", alice, "hi", 1);
    WireMessage betweenOthers = fromPeer("srv-6", alice, "hi", 1);
    betweenOthers.recipientUIN = bob;
    // Passes the check that the owner is a party to the message, being both sender and recipient,
    // and is refused by the later validation, which reports it with the same error as an empty
    // message.
    WireMessage toSelf = ownCopy("srv-7", "", ownerUIN, "note to self", 1);
    WireMessage empty = fromPeer("srv-8", alice, "", 1);

    const struct {
        const char* name;
        std::function<void()> call;
        // The checks cast to a reference, so an exception of another type makes the cast throw
        // std::bad_cast, which the loop below turns into a test failure.
        std::function<void(const std::exception&)> check;
    } cases[] = {
        {"empty server message id", [&] { persist(noServerID); },
         [](const std::exception& e) { EXPECT_EQ(dynamic_cast<const DomainError&>(e), DomainError::invalidUIN()); }},
        {"neither party is the owner", [&] { persist(betweenOthers); },
         [](const std::exception& e) { EXPECT_EQ(dynamic_cast<const DomainError&>(e), DomainError::invalidUIN()); }},
        {"another account's store",
         [&] { await(DurableMessageReceiver::persist(fromPeer("srv-9", alice, "hi", 1), bob, true, store)); },
         [](const std::exception& e) { EXPECT_EQ(dynamic_cast<const DomainError&>(e), DomainError::invalidUIN()); }},
        {"own copy without sender sync", [&] { persist(ownCopy("srv-10", "", alice, "hi", 1), false); },
         [](const std::exception& e) {
             EXPECT_EQ(dynamic_cast<const SessionValidationError&>(e),
                       SessionValidationError::missingRequiredCapabilities());
         }},
        {"own message to the owner", [&] { persist(toSelf); },
         [](const std::exception& e) {
             EXPECT_EQ(dynamic_cast<const DomainError&>(e), DomainError::invalidMessageLength());
         }},
        {"nothing in it", [&] { persist(empty); },
         [](const std::exception& e) {
             EXPECT_EQ(dynamic_cast<const DomainError&>(e), DomainError::invalidMessageLength());
         }},
        {"server id of another message", [&] { persist(fromPeer("srv-taken", alice, "original", 10)); },
         [](const std::exception& e) {
             EXPECT_EQ(dynamic_cast<const HistoryStoreFailure&>(e), HistoryStoreFailure("message-id-conflict", 19));
         }},
    };
    // Opens the database file separately from the store, so the comparison covers what is in the
    // file and not what the store says about it. The snapshot is taken after both setup writes
    // have been awaited.
    RawDatabase raw(folder.databasePath());
    const QStringList before = raw.snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const std::bad_cast&) {
            // This handler has to come before the one for std::exception, from which std::bad_cast
            // derives, or it would never be reached.
            ADD_FAILURE() << "failed with another error type";
        } catch (const std::exception& error) {
            try {
                c.check(error);
            } catch (const std::bad_cast&) {
                ADD_FAILURE() << "failed with another error type: " << error.what();
            }
        }
        // Compared after every case, so a refusal that left something behind is reported under its
        // own name and not only at the end.
        EXPECT_EQ(raw.snapshot(), before);
    }
}

// Messages received one after another are stored together; the first one that cannot be
// stored ends the run: those before it are kept and owed their acknowledgements, it and
// those after it are neither.
TEST_F(DurableMessageReceiverTest, MessagesStoredTogetherStopAtTheFirstThatCannotBeStored)
{
    const WireMessage first = fromPeer("srv-20", alice, "first", 100);
    const WireMessage second = fromPeer("srv-21", bob, "second", 101);
    const WireMessage copy = ownCopy("srv-22", "phone-1", bob, "from my phone", 102);
    WireMessage betweenOthers = fromPeer("srv-23", alice, "not ours", 103);
    betweenOthers.recipientUIN = bob;
    const WireMessage conflicting = fromPeer("srv-taken", alice, "original", 10);
    // Could be stored on its own; it is missing from the results only because it comes after a
    // message that was refused.
    const WireMessage after = fromPeer("srv-24", alice, "after", 104);

    ChatMessage copyRow = outgoing("phone-1", bob, "from my phone", 102, DeliveryState::serverAccepted);
    copyRow.serverID = "srv-22";
    const PersistedMessage firstStored{incoming("srv-20", alice, "first", 100), true,
                                       {ProtocolAckKind::recipientDelivered, "srv-20"}, true};
    const PersistedMessage secondStored{incoming("srv-21", bob, "second", 101), true,
                                        {ProtocolAckKind::recipientDelivered, "srv-21"}, true};
    const PersistedMessage copyStored{copyRow, true, {ProtocolAckKind::senderSynced, "srv-22"}};
    // A repeat in the same run is shown at its first place only.
    const PersistedMessage firstAgain{firstStored.message, false, firstStored.acknowledgement, false};

    // The failure of a run arrives as an exception_ptr, which has to be thrown again before its
    // type and value can be looked at.
    const auto isConflict = [](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const HistoryStoreFailure& error) {
            EXPECT_EQ(error, HistoryStoreFailure("message-id-conflict", 19));
        } catch (...) {
            ADD_FAILURE() << "failed with another error type";
        }
    };
    const struct {
        const char* name;
        QList<WireMessage> received;
        // The expected results are those of the messages before the first refusal. For first,
        // conflicting, after that is firstStored alone; if the run begins with the refused
        // message, it is an empty list.
        QList<PersistedMessage> stored;
        std::function<void(std::exception_ptr)> checkFailure; // null: every message stored
    } cases[] = {
        {"all stored, a repeat merged", {first, second, copy, first}, {firstStored, secondStored, copyStored, firstAgain},
         nullptr},
        {"a message the history refuses", {first, conflicting, after}, {firstStored}, isConflict},
        {"the first one refused", {conflicting, first}, {}, isConflict},
        {"a message that is not the owner's", {first, second, betweenOthers, after}, {firstStored, secondStored},
         [](std::exception_ptr failure) {
             try {
                 std::rethrow_exception(failure);
             } catch (const DomainError& error) {
                 EXPECT_EQ(error, DomainError::invalidUIN());
             } catch (...) {
                 ADD_FAILURE() << "failed with another error type";
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own history, because "first" occurs in all of them: in a shared one
        // it would count as a repeat from the second case on, and its result would no longer say
        // that it was inserted.
        HistoryFolder caseFolder;
        const auto caseStore = await(HistoryStoreActor::open(ownerUIN, caseFolder.databasePath()));
        await(caseStore->persistOutgoing(outgoing("mine", alice, "original", 10)));
        await(caseStore->markServerAccepted("mine", "srv-taken"));

        // The call succeeds even if a message in the run is refused: the results so far are in
        // persisted and the reason is in failure, so the caller can still acknowledge what was
        // stored.
        const PersistedMessages result =
            await(DurableMessageReceiver::persistAll(c.received, ownerUIN, true, caseStore));
        EXPECT_EQ(result.persisted, c.stored);
        if (c.checkFailure) {
            // Ends the test on null, because std::rethrow_exception in the check must not be given
            // a null pointer.
            ASSERT_NE(result.failure, nullptr);
            c.checkFailure(result.failure);
        } else {
            EXPECT_EQ(result.failure, nullptr);
        }
        // The file holds the stored ones and nothing of the rest.
        QStringList storedIDs;
        for (const PersistedMessage& stored : c.stored)
            storedIDs.append(*stored.message.serverID);
        for (const WireMessage& received : c.received) {
            // This id already belongs to the owner's message stored above, so looking it up would
            // find a row although the received message was refused.
            if (received.messageID == "srv-taken")
                continue;
            // An own copy is looked up by its server id as well: "srv-22" must be found although
            // its row has the local id "phone-1".
            EXPECT_EQ(await(caseStore->message(received.messageID)).has_value(),
                      storedIDs.contains(received.messageID))
                << received.messageID.toStdString();
        }
        await(caseStore->close());
    }
}

// The store notes each message it shows; the history writes the notes with the next run it
// stores, or on their own when asked, or before it closes, so a message shown is never
// listed as unshown at the next start while one never shown always is.
TEST_F(DurableMessageReceiverTest, MessagesShownLeaveTheUnshownListWithTheNextWrite)
{
    const WireMessage shown = fromPeer("srv-40", alice, "seen", 100);
    const WireMessage next = fromPeer("srv-41", bob, "new", 101);
    // The history refuses it: the id is the shown message's, the text is not.
    const WireMessage conflicting = fromPeer("srv-40", alice, "changed", 100);
    const auto listed = [](const std::shared_ptr<HistoryStoreActor>& history) {
        QStringList ids;
        // Asks for the messages the history counts as not yet shown. An open history already
        // leaves out those it has noted, so only a history opened afresh shows what the file says.
        for (const ChatMessage& message : await(history->unannouncedMessages()))
            ids.append(message.id);
        return ids;
    };
    const struct {
        const char* name;
        // Writes what is noted; the history may be closed afterwards.
        std::function<void(const std::shared_ptr<HistoryStoreActor>&)> write;
        QStringList listedAfter;
    } cases[] = {
        {"with the next run",
         [&](const std::shared_ptr<HistoryStoreActor>& history) {
             const PersistedMessages run = await(DurableMessageReceiver::persistAll({next}, ownerUIN, true, history));
             EXPECT_TRUE(run.persisted.first().unannounced);
         },
         {"srv-41"}},
        {"with a run that delivers the shown message again, which then only merges",
         [&](const std::shared_ptr<HistoryStoreActor>& history) {
             const PersistedMessages run =
                 await(DurableMessageReceiver::persistAll({shown, next}, ownerUIN, true, history));
             // The shown message is delivered again in the very run that writes its note. The note
             // has to count already, or the user would be told of the message twice.
             EXPECT_FALSE(run.persisted.first().unannounced);
             EXPECT_TRUE(run.persisted.last().unannounced);
         },
         {"srv-41"}},
        {"with a run whose first message the history refuses",
         [&](const std::shared_ptr<HistoryStoreActor>& history) {
             const PersistedMessages run =
                 await(DurableMessageReceiver::persistAll({conflicting, next}, ownerUIN, true, history));
             // Nothing is stored, since the refused message comes first, and yet the waiting note
             // is written. "srv-41" is therefore not in the list expected afterwards: it never
             // reached the history.
             EXPECT_TRUE(run.persisted.isEmpty());
             EXPECT_NE(run.failure, nullptr);
         },
         {}},
        {"with one message delivered alone",
         [&](const std::shared_ptr<HistoryStoreActor>& history) {
             EXPECT_TRUE(await(DurableMessageReceiver::persist(next, ownerUIN, true, history)).unannounced);
         },
         {"srv-41"}},
        {"on their own", [](const std::shared_ptr<HistoryStoreActor>& history) { await(history->writeAnnouncements()); },
         {}},
        {"when the history closes", [](const std::shared_ptr<HistoryStoreActor>& history) { await(history->close()); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFolder caseFolder;
        auto history = await(HistoryStoreActor::open(ownerUIN, caseFolder.databasePath()));
        EXPECT_TRUE(await(DurableMessageReceiver::persist(shown, ownerUIN, true, history)).unannounced);
        EXPECT_EQ(listed(history), QStringList{"srv-40"});

        history->noteAnnounced("srv-40");
        EXPECT_TRUE(history->hasNotedAnnouncements());
        c.write(history);
        // Has to be checked before the close below, which would itself write a note left over and
        // so hide that the case did not write it.
        EXPECT_FALSE(history->hasNotedAnnouncements());
        // In the last case the history is already closed at this point, so closing it a second
        // time has to work.
        await(history->close());
        history = await(HistoryStoreActor::open(ownerUIN, caseFolder.databasePath()));
        EXPECT_EQ(listed(history), c.listedAfter);
        await(history->close());
    }
}

// A note held while its message's notification is on its way to the desktop is released
// when that delivery finishes, in the order the messages were shown. A history closed as the
// program goes on waits for the held notes' deliveries before it writes them and closes; one
// closed as the program ends (or closed at once while it waits) writes only those whose
// notifications reached the desktop. A delivery that is cancelled never reached the user:
// its message and those after it stay listed, to be shown at the next sign-in.
TEST_F(DurableMessageReceiverTest, AHeldNoteIsWrittenOnceItsOwnDeliveryHasFinished)
{
    const auto listed = [](const std::shared_ptr<HistoryStoreActor>& history) {
        QStringList ids;
        for (const ChatMessage& message : await(history->unannouncedMessages()))
            ids.append(message.id);
        // Sorted because this test is about which messages remain listed, not about their order.
        ids.sort();
        return ids;
    };
    const QStringList ids = {"srv-50", "srv-51", "srv-52"};
    using Second = std::optional<QPromise<void>>;
    const struct {
        const char* name;
        // Ends the second message's delivery, or not, and closes.
        std::function<void(Second& second, const std::shared_ptr<HistoryStoreActor>&)> end;
        QStringList listedAfter;
    } cases[] = {
        {"closed as the program goes on, the second delivered after",
         [](Second& second, const std::shared_ptr<HistoryStoreActor>& history) {
             await(history->close());
             // close() can be over while the history is still open: it has only been asked to
             // close and waits for the second delivery. whenClosed() finishes once it really is
             // closed, so that is what must be awaited before the file is opened again.
             EXPECT_FALSE(history->whenClosed().isFinished()) << "closed before the delivery ended";
             second->finish();
             await(history->whenClosed());
         },
         {}},
        {"closed as the program goes on, the second never delivered",
         [](Second& second, const std::shared_ptr<HistoryStoreActor>& history) {
             await(history->close());
             // Destroying a QPromise that was started but never finished cancels its future. A
             // cancelled future also counts as finished, so the history has to tell the two apart:
             // "srv-51" stays listed, and with it "srv-52", whose own notification was delivered.
             second.reset(); // never finished: cancelled
             await(history->whenClosed());
         },
         {"srv-51", "srv-52"}},
        {"closed as the program ends, every notification delivered",
         [](Second& second, const std::shared_ptr<HistoryStoreActor>& history) {
             // The delivery ends before the close, and nothing here calls releaseDelivered again,
             // so closeNow has to pick up the finished deliveries itself.
             second->finish();
             await(history->closeNow());
         },
         {}},
        {"closed as the program ends, the second never delivered",
         [](Second& second, const std::shared_ptr<HistoryStoreActor>& history) {
             second.reset();
             await(history->closeNow());
         },
         {"srv-51", "srv-52"}},
        {"closed as the program ends while it waits to close",
         [](Second& second, const std::shared_ptr<HistoryStoreActor>& history) {
             await(history->close());
             await(history->closeNow());
             // closeNow cuts short the wait that close() began. The delivery that finishes on the
             // next line comes too late to be written, so both messages stay listed.
             EXPECT_TRUE(history->whenClosed().isFinished());
             second->finish();
         },
         {"srv-51", "srv-52"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFolder caseFolder;
        auto history = await(HistoryStoreActor::open(ownerUIN, caseFolder.databasePath()));
        std::vector<Second> deliveries(ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const WireMessage message = fromPeer(ids[i], alice, "held", 100 + i);
            EXPECT_TRUE(await(DurableMessageReceiver::persist(message, ownerUIN, true, history)).unannounced);
            // The promise is built inside its optional and started before its future is handed
            // over; a case can later destroy it to stand for a delivery that never ended.
            deliveries[i].emplace();
            deliveries[i]->start();
            // The second argument makes this a held note, and holdUntil then ties it to the
            // delivery. The numbers returned, 1 to 3, follow the order in which the messages were
            // shown, which is also the order of release.
            history->noteAnnounced(ids[i], true);
            EXPECT_EQ(history->holdUntil(deliveries[i]->future()), quint64(i + 1));
        }
        EXPECT_EQ(history->releaseDelivered(), 0u);
        // Notes still held do not count as waiting to be written, so a write at this point would
        // have nothing to take.
        EXPECT_FALSE(history->hasNotedAnnouncements());

        deliveries[0]->finish();
        deliveries[2]->finish();
        // The third waits behind the second.
        EXPECT_EQ(history->releaseDelivered(), 1u);
        await(history->writeAnnouncements());
        // Reads the file, because the history is still open and holds the remaining notes back in
        // memory. Only "srv-50" has left the table.
        EXPECT_EQ(RawDatabase(caseFolder.databasePath()).rows("SELECT local_id FROM unannounced_messages ORDER BY 1"),
                  (QStringList{"srv-51", "srv-52"}));

        // Each case leaves the history closed, so that the one opened next gets its list from the
        // file alone.
        c.end(deliveries[1], history);
        history = await(HistoryStoreActor::open(ownerUIN, caseFolder.databasePath()));
        EXPECT_EQ(listed(history), c.listedAfter);
        await(history->close());
    }
}

// Waited for as long as the desktop is given, the messages are acknowledged while their notes
// are still held: each is written as soon as its delivery ends, with no merge to take it.
// Until then the file lists the message as never shown, but the history does not: neither
// its list of what was never shown nor a merge of the message delivered again counts it.
TEST_F(DurableMessageReceiverTest, AHeldNoteLeftBehindIsWrittenWhenItsDeliveryEnds)
{
    // A second history on the same file as the fixture's store, which stays idle during this test.
    auto history = await(HistoryStoreActor::open(ownerUIN, folder.databasePath()));
    const WireMessage message = fromPeer("srv-60", alice, "late", 100);
    EXPECT_TRUE(await(DurableMessageReceiver::persist(message, ownerUIN, true, history)).unannounced);
    QPromise<void> delivery;
    delivery.start();
    history->noteAnnounced("srv-60", true);
    history->holdUntil(delivery.future());
    // From here on nobody has to ask for a release or a write: the history writes the note by
    // itself when the delivery ends.
    history->writeOnceDelivered();
    RawDatabase file(folder.databasePath());
    const auto listedInTheFile = [&] { return file.value("SELECT count(*) FROM unannounced_messages"); };
    EXPECT_EQ(listedInTheFile(), "1");
    EXPECT_TRUE(await(history->unannouncedMessages()).isEmpty());
    // The message delivered again is merged and is not to be shown, but its note is not written by
    // that merge, because it is still held; the next line finds it pending.
    EXPECT_FALSE(await(DurableMessageReceiver::persistAll({message}, ownerUIN, true, history)).persisted.first().unannounced);
    EXPECT_TRUE(history->pendingAnnouncements().contains("srv-60"));

    delivery.finish();
    // The write is queued before the read.
    EXPECT_TRUE(await(history->unannouncedMessages()).isEmpty());
    // Counts the rows in the file again. The result is certain only because the read above was
    // awaited and the write was queued ahead of it.
    EXPECT_EQ(listedInTheFile(), "0");
    EXPECT_TRUE(history->pendingAnnouncements().isEmpty());
    await(history->close());
}

TEST_F(DurableMessageReceiverTest, MessagesStoredTogetherNeedTheOwnersStore)
{
    try {
        // A wrong store fails the whole call with an exception, unlike a single message that is
        // not the owner's, which persistAll reports in its result along with the messages stored
        // before it.
        await(DurableMessageReceiver::persistAll({fromPeer("srv-30", alice, "hi", 1)}, bob, true, store));
        ADD_FAILURE() << "stored into another account's history";
    } catch (const DomainError& error) {
        EXPECT_EQ(error, DomainError::invalidUIN());
    }
    EXPECT_EQ(await(store->message("srv-30")), std::nullopt);
}

TEST_F(DurableMessageReceiverTest, StoredRowThatCannotBeReadBackIsReported)
{
    RawDatabase raw(folder.databasePath());
    // The trigger deletes each message row as soon as it is inserted. The insert itself succeeds,
    // and only reading the row back reveals the loss, so the receiver must not acknowledge on the
    // strength of the insert alone.
    raw.exec("CREATE TRIGGER vanish AFTER INSERT ON messages BEGIN "
             "DELETE FROM messages WHERE local_id = NEW.local_id; END;");
    try {
        persist(fromPeer("srv-11", alice, "gone", 1));
        ADD_FAILURE() << "acknowledged a message that is not stored";
    } catch (const HistoryStoreFailure& failure) {
        EXPECT_EQ(failure, HistoryStoreFailure("persisted-row-missing", 1));
    }
}

} // namespace
} // namespace zav::test
