// The protocol's own values: raw numbers, the page-size clamp, and equality rules that
// the session controller and the store rely on.

#include "protocol/codec/ClientCommand.h"
#include "protocol/codec/ProtocolCodec.h"
#include "protocol/codec/ServerEvent.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

namespace zav {
namespace {

// Each conversion is tried with raw numbers on both sides of its accepted values. An unknown
// number must come back as an empty optional, so a caller has to handle it and cannot receive an
// enum value that has no name.
TEST(ProtocolEnums, rawValuesNameOnlyTheirCases)
{
    EXPECT_EQ(protocolAckKindFromRawValue(4), ProtocolAckKind::senderSynced);
    EXPECT_EQ(protocolAckKindFromRawValue(1), ProtocolAckKind::serverAccepted);
    // The last number is 2^32 + 1. Cut down to 32 bits it would become 1 and pass as
    // serverAccepted, so the check has to happen on the full 64-bit value.
    for (const qint64 raw : {qint64(0), qint64(5), qint64(-1), qint64(4294967297)})
        EXPECT_EQ(protocolAckKindFromRawValue(raw), std::nullopt) << raw;

    EXPECT_EQ(appleClientPlatformFromRawValue(3), AppleClientPlatform::ios);
    EXPECT_EQ(appleClientPlatformFromRawValue(2), AppleClientPlatform::macos);
    EXPECT_EQ(appleClientPlatformFromRawValue(5), AppleClientPlatform::linux_);
    // The accepted platform numbers have a hole: 3 and 5 are valid but 4 is not. A plain test
    // against a lowest and highest number would let 4 through.
    for (const qint64 raw : {0, 1, 4, 6})
        EXPECT_EQ(appleClientPlatformFromRawValue(raw), std::nullopt) << raw;

    EXPECT_EQ(profileFieldFromRawValue(6), ProfileField::birthDate);
    EXPECT_EQ(profileFieldFromRawValue(7), ProfileField::spokenLanguage);
    EXPECT_EQ(profileFieldFromRawValue(34), ProfileField::socialFido);
    for (const qint64 raw : {0, 35, -6})
        EXPECT_EQ(profileFieldFromRawValue(raw), std::nullopt) << raw;

    // Zero is a real value here, unlike in the three enums above, where it is rejected.
    EXPECT_EQ(profileVisibilityFromRawValue(0), ProfileVisibility::private_);
    EXPECT_EQ(profileVisibilityFromRawValue(2), ProfileVisibility::public_);
    EXPECT_EQ(profileVisibilityFromRawValue(3), std::nullopt);
    EXPECT_EQ(profileVisibilityFromRawValue(-1), std::nullopt);
}

TEST(ProtocolEnums, allCasesRunInRawOrder)
{
    const auto fields = allProfileFields();
    // Index 0 must hold raw value 1, index 1 raw value 2, and so on. The loop alone would accept a
    // shortened list; the count of 34 is checked in serveAsHashKeys.
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(rawValue(fields[i]), qint32(i + 1));
    const auto kinds = allProtocolAckKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(rawValue(kinds[i]), qint32(i + 1));
}

TEST(ProtocolEnums, serveAsHashKeys)
{
    std::unordered_map<ProtocolAckKind, int> acks{{ProtocolAckKind::serverAccepted, 1}};
    // The repeated macos must collapse into one entry, which needs hashing and equality to agree.
    std::unordered_set<AppleClientPlatform> platforms{AppleClientPlatform::macos, AppleClientPlatform::macos};
    std::unordered_set<ApplePushProvider> providers{ApplePushProvider::sandbox, ApplePushProvider::production};
    const auto all = allProfileFields();
    // Reaching 34 entries also shows that the list repeats no field, since a duplicate would
    // shrink the set.
    std::unordered_set<ProfileField> fields(all.begin(), all.end());
    EXPECT_EQ(acks.at(ProtocolAckKind::serverAccepted), 1);
    EXPECT_EQ(platforms.size(), 1u);
    EXPECT_EQ(providers.size(), 2u);
    EXPECT_EQ(fields.size(), 34u);
}

TEST(DirectoryQueryTest, constructorClampsPageSizeButAssignmentDoesNot)
{
    // The constructor holds the size within 1 to 100, so 0 rises to 1 and 101 drops to 100. The
    // last row is the largest quint32; read as a signed number it would be -1 and end up as 1
    // instead of 100.
    const struct {
        quint32 given;
        quint32 held;
    } cases[] = {{0, 1}, {1, 1}, {50, 50}, {100, 100}, {101, 100}, {4294967295u, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryQuery(0, "", "", "", "", "", c.given, false).pageSize, c.held) << c.given;

    // After construction pageSize is a plain member and takes 500 or 0 unchanged. Code that
    // assigns it must keep the range itself.
    DirectoryQuery query(0, "", "", "", "", "", 10, false);
    query.pageSize = 500;
    EXPECT_EQ(query.pageSize, 500u);
    query.pageSize = 0;
    EXPECT_EQ(query.pageSize, 0u);
}

TEST(DirectoryQueryTest, comparesEveryField)
{
    const DirectoryQuery base(100001, "nick", "Ann", "Lee", "a@b", "c", 20, true);
    EXPECT_EQ(base, DirectoryQuery(100001, "nick", "Ann", "Lee", "a@b", "c", 20, true));
    DirectoryQuery changed = base;
    changed.onlineOnly = false;
    EXPECT_FALSE(base == changed);
    // Going back to base undoes the onlineOnly change, so the cursor alone has to make the two
    // differ.
    changed = base;
    changed.cursor = "d";
    EXPECT_FALSE(base == changed);
}

TEST(UserProfileDocumentTest, privacyComparesAsAMap)
{
    UserProfileDocument a{.homeCity = "Oslo"};
    UserProfileDocument b = a;
    // The two maps are filled in opposite orders, and equality must not depend on that.
    a.privacy[ProfileField::homeCity] = ProfileVisibility::public_;
    a.privacy[ProfileField::about] = ProfileVisibility::contacts;
    b.privacy[ProfileField::about] = ProfileVisibility::contacts;
    b.privacy[ProfileField::homeCity] = ProfileVisibility::public_;
    EXPECT_EQ(a, b);
    b.privacy[ProfileField::homeCity] = ProfileVisibility::contacts;
    EXPECT_FALSE(a == b);
}

TEST(UserProfileDocumentTest, comparesTextsAsUnicodeAndListsInOrder)
{
    // "é" as one code point and as "e" plus a combining accent.
    const UserProfileDocument composed{.firstName = QString::fromUtf8("Ren\xC3\xA9"), .spokenLanguageIDs = {"en", "fr"}};
    UserProfileDocument decomposed = composed;
    // The two spellings hold different UTF-16 units, so a plain QString comparison would call them
    // unequal. The document's equality has to treat canonically equivalent text as the same.
    decomposed.firstName = QString::fromUtf8("Rene\xCC\x81");
    EXPECT_EQ(composed, decomposed);
    // The name still counts as equal, so only the order of the languages can cause the mismatch.
    decomposed.spokenLanguageIDs = {"fr", "en"};
    EXPECT_FALSE(composed == decomposed);
    UserProfileDocument otherFlag = composed;
    otherFlag.ownProfile = true;
    EXPECT_FALSE(composed == otherFlag);
}

TEST(ServerEventEquality, casesAndPayloads)
{
    // Blocked IDs compare without regard to order, unlike the language list above.
    EXPECT_EQ(ServerEvent::blockList({100003, 100002}), ServerEvent::blockList({100002, 100003}));
    EXPECT_FALSE(ServerEvent::blockList({100002}) == ServerEvent::blockList({100002, 100003}));
    // Same payload, different case.
    EXPECT_FALSE(ServerEvent::serverPreferences({}) == ServerEvent::serverPreferencesUpdated({}));
    EXPECT_EQ(ServerEvent::sessionRevoked(QString::fromUtf8("caf\xC3\xA9"), true),
              ServerEvent::sessionRevoked(QString::fromUtf8("cafe\xCC\x81"), true));

    const InboundEnvelope a{ServerEvent::heartbeat(ProtocolCodec::date(5)), "r", "e1", "", 2};
    InboundEnvelope b = a;
    EXPECT_EQ(a, b);
    b.eventID = "e2";
    EXPECT_FALSE(a == b);
}

TEST(ServerEventEquality, recordsCompareEveryField)
{
    const ServerHelloPayload hello{100001, 30, 65536, 16384, "a", "n", "r", 1, 1, {1, 3, 4}};
    ServerHelloPayload other = hello;
    other.capabilities.insert(42);
    EXPECT_FALSE(hello == other);
    other = hello;
    other.accessNodeID = "m";
    EXPECT_FALSE(hello == other);

    const ProtocolFailure failure("code", "text", true, {1, 2});
    EXPECT_EQ(failure, ProtocolFailure("code", "text", true, {1, 2}));
    // The numbers in a failure are ordered: {1, 2} and {2, 1} differ.
    EXPECT_FALSE(failure == ProtocolFailure("code", "text", true, {2, 1}));
    EXPECT_FALSE(failure == ProtocolFailure("code", "text", false, {1, 2}));

    const WireMessage message{"s", "l", 1, 2, "t", ProtocolCodec::date(1), {{3, "c"}}, std::nullopt};
    WireMessage withAttachment = message;
    // A default-constructed attachment still differs from none, because presence itself is
    // compared.
    withAttachment.attachment = AttachmentDescriptor{};
    EXPECT_FALSE(message == withAttachment);
}

TEST(ProtocolFailureTest, isThrowableWithoutLeakingServerText)
{
    try {
        throw ProtocolFailure("rate-limited", "slow down, user 100001", true, {});
    } catch (const std::exception& error) {
        // what() returns a constant, so a handler that logs only what() never writes out the
        // server's text. The details stay on the object, reachable through the cast below, which
        // works because the exception is caught by reference.
        EXPECT_STREQ(error.what(), "ProtocolFailure");
        const auto* failure = dynamic_cast<const ProtocolFailure*>(&error);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->code, "rate-limited");
    }
}

TEST(ClientCommandTest, casesAreNumberedInDeclarationOrder)
{
    EXPECT_EQ(ClientCommand::hello({}).kind(), ClientCommand::Case::hello);
    EXPECT_EQ(ClientCommand::getServerPreferences().kind(), ClientCommand::Case::getServerPreferences);
    // The literal pins the case's position, so inserting or moving a case ahead of it fails here.
    EXPECT_EQ(static_cast<int>(ClientCommand::getServerPreferences().kind()), 29);
    const ClientCommand command = ClientCommand::updateContact(100001, std::nullopt, std::nullopt);
    ASSERT_NE(command.as<ClientCommand::UpdateContact>(), nullptr);
    EXPECT_FALSE(command.as<ClientCommand::UpdateContact>()->localAlias.has_value());
    // Asking for a case the command does not hold gives a null pointer, so callers must test the
    // result before using it.
    EXPECT_EQ(command.as<ClientCommand::DeleteContact>(), nullptr);
    EXPECT_EQ(static_cast<int>(ServerEvent::attachmentResult({}).kind()), 19);
}

} // namespace
} // namespace zav
