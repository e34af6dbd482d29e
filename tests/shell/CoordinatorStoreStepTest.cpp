/*
 * Checks that the store goes on working while a modal step of an attachment download is open. Each
 * test opens an attachment against a service double, and from inside the save panel's or the
 * alert's callback runs the event loop until the store has dealt with something new. The outcome
 * is noted in a flag within that callback, because the same work done after the dialog closed
 * would prove nothing.
 */
#include "tests/shell/ServiceCoordinatorFixture.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;

using CoordinatorStoreStepTest = test::ServiceCoordinatorTest;

TEST_F(CoordinatorStoreStepTest, WithTheSavePanelOpenAnIncomingMessageIsStoredAcknowledgedAndShown)
{
    const QByteArray bytes("the notes");
    transfers.serve(QStringLiteral("att-save"), bytes);
    bool panelOpened = false;
    bool handledWhileOpen = false;
    coordinator->setSaveLocationChooser([&](const QString&) -> std::optional<QString> {
        panelOpened = true;
        service.session().push(test::SessionServiceDouble::messageEvent(
            QStringLiteral("srv-while-saving"), test::bobUIN, test::aliceUIN, QStringLiteral("still there?")));
        // Both are needed: the acknowledgement goes to the service, and the message has to show in
        // the window.
        handledWhileOpen = test::processEventsUntil(
            [&] { return acknowledged(QStringLiteral("srv-while-saving")) && shows(QStringLiteral("srv-while-saving")); },
            5000);
        // No location is chosen, so the test needs no file to save to.
        return std::nullopt;
    });
    openAttachment(QStringLiteral("att-save"), bytes, AttachmentKind::file);
    ASSERT_TRUE(test::processEventsUntil([&] { return panelOpened; }));
    EXPECT_TRUE(handledWhileOpen);
}

TEST_F(CoordinatorStoreStepTest, AConnectionLostDuringADownloadReconnectsOnTimeWithItsAlertOpen)
{
    // The fetch stays unanswered, which keeps the download pending until the connection is
    // dropped.
    transfers.setAnswers(false);
    test::ScriptedAlertPresenter alerts;
    bool reconnectedWhileOpen = false;
    alerts.answerWith([&](const AlertRequest&) {
        // The first reconnect is due a second after the loss.
        const bool waiting = test::processEventsUntil(
            [&] { return store().state().connection.kind() == ConnectionState::Case::waiting; }, 15000);
        if (waiting && clock.nextDeadline()) {
            // Moving the test's clock to the deadline makes the reconnect due without waiting out
            // the second.
            clock.advanceTo(*clock.nextDeadline());
            reconnectedWhileOpen = waitUntilOnline(15000);
        }
        return alertFirstButtonReturn;
    });
    openAttachment(QStringLiteral("att-lost"), QByteArray("never sent"), AttachmentKind::file);
    // The fetch must have reached the service first, or the connection would be lost before the
    // download had begun.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return !service.session().envelopes(pb::Envelope::kAttachmentFetch).isEmpty(); }));

    service.session().dropConnection();
    ASSERT_TRUE(test::processEventsUntil([&] { return alerts.scriptFinished(); }));
    ASSERT_EQ(alerts.recorded().size(), 1);
    EXPECT_EQ(alerts.recorded().first().request.messageText, QStringLiteral("Could Not Download Attachment"));
    EXPECT_TRUE(reconnectedWhileOpen);
}

} // namespace
} // namespace zav
