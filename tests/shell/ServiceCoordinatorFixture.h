/*
 * Signs an account in against a service double and opens a conversation with one peer before the
 * test body runs, then signs out and waits for the connection to end. The helpers share the
 * service and the coordinator: openAttachment drives the coordinator through the conversation's
 * callback, while acknowledged looks at what the service received and shows at what the
 * coordinator's state holds. Neither of those two runs the event loop, so a test waiting for a
 * result has to poll them while events are processed.
 */
#pragma once

#include "app/preferences/MacPreferencesStore.h"
#include "app/shell/AppCoordinator.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "platform/async/Clock.h"
#include "platform/settings/UserDefaults.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/AttachmentTransferDouble.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zav::test {

// The coordinator over a store signed in to the service double, on a virtual clock. The
// dialogs it opens from the store's completions are modal: while one is open, the test
// plays the user who leaves it open and watches what the store does meanwhile.
class ServiceCoordinatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Checked before anything is built, so a skipped test leaves coordinator null, which
        // TearDown relies on.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "the session token needs the Secret Service of a D-Bus session";
        service.addAccount(test::aliceEmail, test::alicePassword, test::aliceUIN, QStringLiteral("Alice"),
                           test::aliceToken);
        ApplicationStoreServices services;
        services.clock = &clock;
        // A fixed value in place of a random one keeps runs repeatable; 2^52 still fits in 53
        // bits.
        services.random53 = [] { return quint64(1) << 52; };
        services.accountRegistryPath = folder.filePath(QStringLiteral("accounts.json"));
        coordinator = std::make_unique<AppCoordinator>(
            test::realStore(service.baseURL(), std::move(services)),
            MacPreferencesStore(defaults, MacPreferencesStore::applicationNamespace), defaults);
        const test::CompletionProbe<void> signedIn;
        store().signIn(test::aliceEmail, test::alicePassword, signedIn.completion());
        ASSERT_TRUE(signedIn.wait().succeeded());
        // The sign-in's completion and the online state are waited for separately, so a test body
        // starts with both reached.
        ASSERT_TRUE(waitUntilOnline());
        coordinator->openConversation(test::bobUIN);
        // openAttachment dereferences the conversation without a check, so its absence has to stop
        // the test here.
        ASSERT_NE(coordinator->conversation(), nullptr);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp skipped or failed, when there may be no
        // coordinator to sign out.
        if (!coordinator)
            return;
        // The session ends, and its controller is released, while the double still answers.
        const QPointer<SessionController> session = store().session().get();
        store().signOut();
        coordinator.reset();
        // QPointer turns null when its object is destroyed and does not keep it alive, so it can
        // report the release. Deferred deletions are sent explicitly because processing events
        // outside a running event loop does not deliver them.
        EXPECT_TRUE(test::processEventsUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return session.isNull() && !service.session().isConnected();
        }));
        EXPECT_TRUE(test::runPostedEvents());
    }

    ApplicationStore& store() { return coordinator->store(); }

    bool waitUntilOnline(int timeoutMs = 10000)
    {
        return test::processEventsUntil(
            [&] { return store().state().connection.kind() == ConnectionState::Case::online; }, timeoutMs);
    }

    // Opens the attachment from the message window, as a click on its link does.
    void openAttachment(const QString& attachmentID, const QByteArray& bytes, AttachmentKind kind)
    {
        // Length and hash are computed from the given bytes, so the descriptor matches a transfer
        // of exactly those bytes. The filename and media type stay those of a text file whatever
        // the kind.
        AttachmentDescriptor descriptor;
        descriptor.id = attachmentID;
        descriptor.kind = kind;
        descriptor.filename = QStringLiteral("notes.txt");
        descriptor.mediaType = QStringLiteral("text/plain");
        descriptor.byteLength = quint64(bytes.size());
        descriptor.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        ChatMessage message;
        // The attachment's id also names the message: "a1" gives the message and server id
        // "in-a1". The message goes straight to the callback and is not added to the conversation
        // here.
        message.id = QStringLiteral("in-") + attachmentID;
        message.serverID = message.id;
        message.peerUIN = test::bobUIN;
        message.timestamp = Date::fromSecondsSinceReferenceDate(10.0);
        message.delivery = DeliveryState::recipientDelivered;
        message.attachment = descriptor;
        coordinator->conversation()->onOpenAttachment(test::bobUIN, message);
    }

    // Matches on the target id alone, so an acknowledgement of whatever kind counts.
    bool acknowledged(const QString& serverID)
    {
        for (const test::RecordedEnvelope& sent : service.session().envelopes(zav::protocol::v1::Envelope::kAcknowledgement)) {
            if (QString::fromStdString(sent.envelope.acknowledgement().target_id()) == serverID)
                return true;
        }
        return false;
    }

    bool shows(const QString& serverID) const
    {
        for (const ChatMessage& message : coordinator->state().conversations.messages(test::bobUIN)) {
            if (message.serverID == serverID)
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so the coordinator goes before the clock, service
    // and settings it was given, and the folder holding their files goes last. transfers is built
    // from the service's session and must follow service.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    test::MessengerServiceDouble service;
    async::VirtualClock clock;
    test::AttachmentTransferDouble transfers{service.session()};
    std::unique_ptr<AppCoordinator> coordinator;
};

} // namespace zav::test
