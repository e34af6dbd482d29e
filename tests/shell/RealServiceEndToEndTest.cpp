#include "zav/protocol/v1/envelope.pb.h"
#include "tests/shell/agent/ProgramDriver.h"
#include "tests/support/MessengerServiceDouble.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;
using test::ProgramDriver;
using test::RecordedEnvelope;

using test::contactListWindow;
using test::conversationWindow;
using test::loginWindow;
constexpr quint64 ownUIN = 100123;
constexpr quint64 bobUIN = 100200;

pb::Envelope versionOne()
{
    pb::Envelope envelope;
    envelope.set_protocol_version(1);
    return envelope;
}

pb::Envelope contactListEvent()
{
    pb::Envelope envelope = versionOne();
    pb::Contact* bob = envelope.mutable_contact_list_event()->add_contacts();
    bob->set_uin(bobUIN);
    bob->set_display_name("Bob Example");
    bob->set_presence(pb::PRESENCE_STATUS_ONLINE);
    return envelope;
}

pb::Envelope acceptedEvent(const QString& requestID, const QString& serverID)
{
    pb::Envelope envelope = versionOne();
    envelope.set_request_id(requestID.toStdString());
    envelope.mutable_acknowledgement()->set_kind(pb::ACK_KIND_SERVER_ACCEPTED);
    envelope.mutable_acknowledgement()->set_target_id(serverID.toStdString());
    envelope.mutable_acknowledgement()->set_unix_milliseconds(1700000000000);
    return envelope;
}

// The delivery the program's history file holds for a server's message id, read by a
// connection of the test's own.
std::optional<QString> storedDelivery(const QString& databasePath, const QString& serverID)
{
    sqlite3* database = nullptr;
    std::optional<QString> delivery;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT delivery FROM messages WHERE server_id = ?1", -1, &statement,
                               nullptr) == SQLITE_OK) {
            const QByteArray key = serverID.toUtf8();
            sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                delivery = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return delivery;
}

// The account's history file in the program's private home.
QString historyFile(const QString& home)
{
    return home + QStringLiteral("/.local/share/ZAV2/Accounts/%1/history.sqlite3").arg(ownUIN);
}

// The messages the program sent with this text, newest last.
QList<RecordedEnvelope> sentWithText(const test::SessionServiceDouble& session, const QString& text)
{
    QList<RecordedEnvelope> found;
    for (const RecordedEnvelope& sent : session.envelopes(pb::Envelope::kMessageSend)) {
        if (QString::fromStdString(sent.envelope.message_send().text()) == text)
            found.append(sent);
    }
    return found;
}

// On a desktop without a keyring the account service's answer cannot be kept: the sign-in
// window says what is missing instead of pointing at the account or the connection.
TEST(RealServiceEndToEndTest, WithoutASecretServiceSignInSaysWhatIsMissing)
{
    test::MessengerServiceDouble service;
    service.addAccount("user@example.com", "correct horse", ownUIN, "Test User", "token-100123");
    ProgramDriver program(QStringLiteral(ZAV_PROGRAM_PATH), QStringLiteral(ZAV_AGENT_PATH));
    program.environment().insert("ZAV2_LOOPBACK_BOOTSTRAP", service.baseURL().toString());
    program.environment().insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + program.homePath() + "/no-bus");
    ASSERT_TRUE(program.start({"--real-service"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));

    ASSERT_TRUE(program.setText("identifierField", "user@example.com"));
    ASSERT_TRUE(program.setText("passwordField", "correct horse"));
    ASSERT_TRUE(program.click("signInButton"));
    EXPECT_TRUE(program.waitUntil([&] {
        return program.text("messageLabel") ==
               "The desktop's keyring (Secret Service) is not running or did not answer, so the session cannot be "
               "kept.";
    })) << program.text("messageLabel").toStdString();
    EXPECT_TRUE(program.isWindowVisible(loginWindow));
}

// The real program against the loopback service double: the account service signs the
// account in, the session is greeted and sends the contact list, messages go out and are
// acknowledged, an incoming one is stored before the program acknowledges it, a dropped
// connection is made again and what was written meanwhile goes out then.
TEST(RealServiceEndToEndTest, SignsInExchangesMessagesReconnectsAndSignsOut)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "the session token needs the Secret Service of a D-Bus session";

    test::MessengerServiceDouble service;
    service.addAccount("user@example.com", "correct horse", ownUIN, "Test User", "token-100123");
    test::SessionServiceDouble& session = service.session();
    ProgramDriver program(QStringLiteral(ZAV_PROGRAM_PATH), QStringLiteral(ZAV_AGENT_PATH));
    program.environment().insert("ZAV2_LOOPBACK_BOOTSTRAP", service.baseURL().toString());
    ASSERT_TRUE(program.start({"--real-service"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));
    EXPECT_FALSE(program.showsText("Local mock"));

    ASSERT_TRUE(program.setText("identifierField", "user@example.com"));
    ASSERT_TRUE(program.setText("passwordField", "correct horse"));
    ASSERT_TRUE(program.click("signInButton"));
    ASSERT_TRUE(program.waitUntil([&] {
        return !program.isWindowVisible(loginWindow) && program.menuItem("Sign Out")["enabled"].toBool() &&
               !session.envelopes(pb::Envelope::kClientHello).isEmpty();
    }));
    const auto hellos = session.envelopes(pb::Envelope::kClientHello);
    ASSERT_EQ(hellos.size(), 1);
    EXPECT_EQ(hellos.first().envelope.client_hello().session_token(), "token-100123");

    // The initial state: the greeted program asks for its contact list and shows it.
    ASSERT_TRUE(program.waitUntil([&] { return !session.envelopes(pb::Envelope::kContactListRequest).isEmpty(); }));
    session.push(contactListEvent());
    ASSERT_TRUE(program.waitUntil([&] { return program.showsText("Bob Example"); }));

    // A message goes out and shows as sent once the service accepts it.
    ASSERT_TRUE(program.doubleClickRow("contactTable", "Bob Example"));
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(conversationWindow); }));
    ASSERT_TRUE(program.setText("input", "hello"));
    ASSERT_TRUE(program.key("input", "Return", {"ctrl"}));
    ASSERT_TRUE(program.waitUntil([&] { return !sentWithText(session, "hello").isEmpty(); }));
    const RecordedEnvelope hello = sentWithText(session, "hello").first();
    EXPECT_EQ(hello.envelope.message_send().recipient_uin(), bobUIN);
    session.push(acceptedEvent(hello.requestID(), "srv-out-1"));
    EXPECT_TRUE(program.waitUntil([&] { return program.text("deliveryLabel") == "Sent"; }));

    // An incoming message is in the history file before the program acknowledges it.
    const QString history = historyFile(program.homePath());
    ASSERT_TRUE(QFile::exists(history));
    std::optional<std::optional<QString>> storedAtAcknowledgement;
    QObject::connect(&session, &test::SessionServiceDouble::envelopeReceived, &session,
                     [&](const RecordedEnvelope& received) {
                         if (received.payloadCase() == pb::Envelope::kAcknowledgement &&
                             received.envelope.acknowledgement().target_id() == "srv-in-1")
                             storedAtAcknowledgement = storedDelivery(history, "srv-in-1");
                     });
    session.push(test::SessionServiceDouble::messageEvent("srv-in-1", bobUIN, ownUIN, "Hi there"));
    ASSERT_TRUE(program.waitUntil([&] { return storedAtAcknowledgement.has_value(); }));
    EXPECT_EQ(*storedAtAcknowledgement, std::optional<QString>("recipient_delivered"));
    EXPECT_TRUE(program.waitUntil([&] { return program.showsText("Hi there"); }));

    // While the service cannot be reached a message waits, and goes out once the dropped
    // connection is made again and greeted.
    service.stopListening();
    session.dropConnection();
    ASSERT_TRUE(program.setText("input", "while away"));
    ASSERT_TRUE(program.key("input", "Return", {"ctrl"}));
    ASSERT_TRUE(program.waitUntil([&] { return program.showsText("while away"); }));
    service.resumeListening();
    ASSERT_TRUE(program.waitUntil(
        [&] {
            const QList<RecordedEnvelope> sent = sentWithText(session, "while away");
            return !sent.isEmpty() && sent.last().connection >= 2;
        },
        30000));
    EXPECT_GE(session.envelopes(pb::Envelope::kClientHello).size(), 2);
    session.push(acceptedEvent(sentWithText(session, "while away").last().requestID(), "srv-out-2"));
    EXPECT_TRUE(program.waitUntil([&] { return program.text("deliveryLabel") == "Sent"; }));

    program.menuItem("Sign Out", true);
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));
    // The session ends with a normal close.
    EXPECT_TRUE(program.waitUntil([&] {
        const auto closed = session.lastClosed();
        return closed && closed->clientCloseCode == 1000;
    }));

    program.menuItem("Quit Murvale", true);
    EXPECT_TRUE(program.waitForExit());
}

} // namespace
} // namespace zav
