#include "zav/protocol/v1/envelope.pb.h"
#include "tests/shell/agent/ProgramDriver.h"
#include "tests/support/MessengerServiceDouble.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;
using test::ProgramDriver;

const QString loginWindow = QStringLiteral("zav::LoginWindowController");

// The real program against the loopback service double: the account service signs the
// account in, the session is greeted, a dropped connection is made again.
TEST(RealServiceEndToEndTest, SignsInGreetsReconnectsAndSignsOut)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "the session token needs the Secret Service of a D-Bus session";

    test::MessengerServiceDouble service;
    service.addAccount("user@example.com", "correct horse", 100123, "Test User", "token-100123");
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
               !service.session().envelopes(pb::Envelope::kClientHello).isEmpty();
    }));
    const auto hellos = service.session().envelopes(pb::Envelope::kClientHello);
    ASSERT_EQ(hellos.size(), 1);
    EXPECT_EQ(hellos.first().envelope.client_hello().session_token(), "token-100123");

    service.session().dropConnection();
    // Made again after the back-off's first delay, and greeted again.
    ASSERT_TRUE(program.waitUntil([&] { return service.session().envelopes(pb::Envelope::kClientHello).size() == 2; }));
    EXPECT_EQ(service.session().connectionCount(), 2);

    program.menuItem("Sign Out", true);
    ASSERT_TRUE(program.waitUntil([&] { return program.isWindowVisible(loginWindow); }));
    // The session ends with a normal close.
    EXPECT_TRUE(program.waitUntil([&] {
        const auto closed = service.session().lastClosed();
        return closed && closed->clientCloseCode == 1000;
    }));

    program.menuItem("Quit Murvale", true);
    EXPECT_TRUE(program.waitForExit());
}

} // namespace
} // namespace zav
