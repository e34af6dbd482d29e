// Every command becomes exactly one payload case whose bytes are fixed field by field.
// Expected bytes are built record by record with the hand-written wire helpers, never
// with the generated binding, so a wrong field number or a swapped value shows.

#include "protocol/codec/ProtocolCodec.h"
#include "protocol/codec/ProtocolCodecWire.h"
#include "tests/protocol/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace zav {
namespace {

using test::fromHex;
using test::frameWithPayload;
using test::lengthDelimited;
using test::signedRecord;
using test::toHex;
using test::toQByteArray;
using test::toStdString;
using test::varint;
using test::varintRecord;

constexpr qint64 sentAt = 1700000000123; // a present-era time in milliseconds

// Goes through the codec's own conversion, so that encoding this date gives back exactly sentAt;
// the WireTime test checks that round trip for the same number.
Date sentDate()
{
    return ProtocolCodec::date(sentAt);
}

// Encodes a command with an empty request id, an empty idempotency key and sequence 0. Proto3
// writes no record for such default values, so the frame is just the version record and the
// payload, which is the shape frameWithPayload builds.
std::string encodeBare(const ClientCommand& command)
{
    return toStdString(ProtocolCodec::encode(OutboundEnvelope{command, {}, {}, 0}));
}

// The small values differ from one another, so two swapped members change the bytes. Its wire form
// is sampleAppearanceBytes, and the two must be edited together.
ConversationAppearance sampleAppearance()
{
    return ConversationAppearance{QStringLiteral("Arial"), ConversationFontFallback::serif, 120, 0xFFFFFF, 0,
                                  0x102030, 1, 2, 3};
}

// The expected records of sampleAppearance. Field 5 is missing because its value there is 0. In
// the colour, three FF bytes carry 21 of the 24 set bits and the final 07 carries the other three.
std::string sampleAppearanceBytes()
{
    // The colour 0xFFFFFF is four varint bytes: 20 FF FF FF 07.
    return lengthDelimited(1, "Arial") + lengthDelimited(2, "serif") + varintRecord(3, 120) +
           fromHex("20 FF FF FF 07") + varintRecord(6, 0x102030) + varintRecord(7, 1) + varintRecord(8, 2) +
           varintRecord(9, 3);
}

// Has the 32 bytes of a SHA-256 value; the expected descriptor spells it out as tag 32, length 20
// in hex, then 32 times AB.
QByteArray digest()
{
    return QByteArray(32, '\xAB');
}

// One row of the table. The command is a function, so it is built inside the test that uses it and
// not while the table is initialised. The payload holds only the inner message's bytes; the test
// adds the version record, the payload tag and the length. The name becomes part of the test's
// name, so it must be unique and made of letters, digits and underscores.
struct CommandCase {
    const char* name;
    std::function<ClientCommand()> command;
    int payloadField;
    std::string payload;
};

// A zero, a false or an empty text leaves no record, which is why unblock shows only the uin and a
// chunk at offset 0 has no offset. A nested message that is always set appears even when empty, as
// 0A 00. For updateContact, an absent optional writes nothing, while a present but empty one
// writes only its flag: field 4 for the alias, field 5 for the group. Thus clearing the alias of
// 100000 gives 08 A0 8D 06 20 01. A new command needs a row here, or coversEveryCommandCase fails.
const CommandCase commandCases[] = {
    {"helloMacos",
     [] {
         // The expected bytes have platform 2 in field 5 and no field 4. The capabilities are one
         // packed record: tag 42 (field 8), length 6, then one byte for each value.
         return ClientCommand::hello(ClientHelloPayload{"tok", "Murvale", "1.0", AppleClientPlatform::macos, "auth",
                                                        "route"});
     },
     10,
     lengthDelimited(1, "tok") + lengthDelimited(2, "Murvale") + lengthDelimited(3, "1.0") + varintRecord(5, 2) +
         lengthDelimited(6, "auth") + lengthDelimited(7, "route") + fromHex("42 06 01 03 04 06 09 0A") +
         varintRecord(9, 1) + varintRecord(10, 1)},
    {"helloIosAppendsPushRegistration",
     [] {
         // Differs from the macOS hello in platform 3 and in a seventh capability, 5, which comes
         // after 0A and not in numeric order. The comparison is by byte, so sorting the list would
         // fail this row.
         return ClientCommand::hello(ClientHelloPayload{"tok", "Murvale for iOS", "2.1", AppleClientPlatform::ios,
                                                        "auth", "route"});
     },
     10,
     lengthDelimited(1, "tok") + lengthDelimited(2, "Murvale for iOS") + lengthDelimited(3, "2.1") +
         varintRecord(5, 3) + lengthDelimited(6, "auth") + lengthDelimited(7, "route") +
         fromHex("42 07 01 03 04 06 09 0A 05") + varintRecord(9, 1) + varintRecord(10, 1)},
    {"heartbeat", [] { return ClientCommand::heartbeat(sentDate()); }, 12, varintRecord(1, sentAt)},
    {"heartbeatBeforeTheEpochTakesTenBytes",
     [] { return ClientCommand::heartbeat(ProtocolCodec::date(-1)); }, 12,
     fromHex("08 FF FF FF FF FF FF FF FF FF 01")},
    {"acknowledge",
     [] { return ClientCommand::acknowledge(ProtocolAckKind::eventProcessed, "ev-1", sentDate()); }, 13,
     varintRecord(1, 3) + lengthDelimited(2, "ev-1") + varintRecord(3, sentAt)},
    {"acknowledgeSenderSynced",
     [] { return ClientCommand::acknowledge(ProtocolAckKind::senderSynced, "m-9", sentDate()); }, 13,
     varintRecord(1, 4) + lengthDelimited(2, "m-9") + varintRecord(3, sentAt)},
    {"updatePresenceLeavesSubjectAndMobileUnwritten",
     [] { return ClientCommand::updatePresence(PresenceStatus::away, sentDate()); }, 14,
     varintRecord(2, 3) + varintRecord(4, sentAt)},
    {"sendMessageWithSharedContacts",
     [] { return ClientCommand::sendMessage("loc-1", 100001, "hi \u00e9", sentDate(), {100002, 100003}); }, 15,
     lengthDelimited(1, "loc-1") + varintRecord(2, 100001) + lengthDelimited(3, "hi \xC3\xA9") +
         varintRecord(4, sentAt) + lengthDelimited(5, varint(100002) + varint(100003))},
    {"sendMessageWithoutSharedContacts",
     [] { return ClientCommand::sendMessage("loc-1", 100001, "", sentDate(), {}); }, 15,
     lengthDelimited(1, "loc-1") + varintRecord(2, 100001) + varintRecord(4, sentAt)},
    {"createContactGroup", [] { return ClientCommand::createContactGroup("Friends"); }, 28,
     lengthDelimited(1, "Friends")},
    {"renameContactGroup", [] { return ClientCommand::renameContactGroup("g1", "Work"); }, 29,
     lengthDelimited(1, "g1") + lengthDelimited(2, "Work")},
    {"deleteContactGroup", [] { return ClientCommand::deleteContactGroup("g1"); }, 30, lengthDelimited(1, "g1")},
    {"updateContactClearsAlias",
     [] { return ClientCommand::updateContact(100000, QString(""), std::nullopt); }, 31,
     fromHex("08 A0 8D 06 20 01")},
    {"updateContactWithNothingToApply",
     [] { return ClientCommand::updateContact(100000, std::nullopt, std::nullopt); }, 31, fromHex("08 A0 8D 06")},
    {"updateContactMovesToGroup",
     [] { return ClientCommand::updateContact(100000, std::nullopt, QString("g1")); }, 31,
     varintRecord(1, 100000) + lengthDelimited(3, "g1") + varintRecord(5, 1)},
    {"updateContactRenamesAndUngroups",
     [] { return ClientCommand::updateContact(100000, QString("Bob"), QString()); }, 31,
     varintRecord(1, 100000) + lengthDelimited(2, "Bob") + varintRecord(4, 1) + varintRecord(5, 1)},
    {"deleteContact", [] { return ClientCommand::deleteContact(100000); }, 32, varintRecord(1, 100000)},
    {"sendAuthorization", [] { return ClientCommand::sendAuthorization(100001, "please"); }, 18,
     varintRecord(1, 100001) + lengthDelimited(2, "please")},
    {"decideAuthorizationAccept", [] { return ClientCommand::decideAuthorization("req", true); }, 19,
     lengthDelimited(1, "req") + varintRecord(2, 1)},
    {"decideAuthorizationDecline", [] { return ClientCommand::decideAuthorization("req", false); }, 19,
     lengthDelimited(1, "req")},
    {"revokeSession", [] { return ClientCommand::revokeSession("s1"); }, 26, lengthDelimited(1, "s1")},
    {"block", [] { return ClientCommand::setBlocked(100001, true); }, 33, varintRecord(1, 100001) + varintRecord(2, 1)},
    {"unblock", [] { return ClientCommand::setBlocked(100001, false); }, 33, varintRecord(1, 100001)},
    {"searchDirectoryKeepsEmailLast",
     [] { return ClientCommand::searchDirectory(DirectoryQuery(0, "", "Ann", "", "a@b.example", "cur", 20, true)); },
     40,
     lengthDelimited(2, varintRecord(1, 3) + lengthDelimited(2, "Ann")) +
         lengthDelimited(2, varintRecord(1, 1) + lengthDelimited(2, "a@b.example")) + lengthDelimited(5, "cur") +
         varintRecord(6, 20) + varintRecord(7, 1)},
    {"searchDirectoryAllFourCriteriaInFixedOrder",
     [] { return ClientCommand::searchDirectory(DirectoryQuery(0, "nick", "Ann", "Lee", "e", "", 100, false)); },
     40,
     lengthDelimited(2, varintRecord(1, 2) + lengthDelimited(2, "nick")) +
         lengthDelimited(2, varintRecord(1, 3) + lengthDelimited(2, "Ann")) +
         lengthDelimited(2, varintRecord(1, 4) + lengthDelimited(2, "Lee")) +
         lengthDelimited(2, varintRecord(1, 1) + lengthDelimited(2, "e")) + varintRecord(6, 100)},
    {"searchDirectoryByUinClampsPageSize",
     [] { return ClientCommand::searchDirectory(DirectoryQuery(100001, "", "", "", "", "", 0, false)); }, 40,
     varintRecord(1, 100001) + varintRecord(6, 1)},
    {"searchDirectoryKeepsASpaceUntrimmed",
     [] { return ClientCommand::searchDirectory(DirectoryQuery(0, " ", "", "", "", "", 10, false)); }, 40,
     lengthDelimited(2, varintRecord(1, 2) + lengthDelimited(2, " ")) + varintRecord(6, 10)},
    {"requestProfile", [] { return ClientCommand::requestProfile(100001); }, 36, varintRecord(1, 100001)},
    {"requestOwnProfileIsAnEmptyPayload", [] { return ClientCommand::requestProfile(0); }, 36, ""},
    {"updateProfileSendsPrivacyByField",
     [] {
         // The privacy entries are given as about, publicEmail, nickname, but are expected as
         // fields 1, 2, 32, so the row also proves the ordering. The designated initialisers must
         // follow the members' declaration order, which the language requires.
         UserProfileDocument document{.uin = 100001,
                                      .nickname = "nick",
                                      .spokenLanguageIDs = {"en", "de", "fr"},
                                      .birthDate = "1990-01-01",
                                      .about = "hi",
                                      .privacy = {{ProfileField::about, ProfileVisibility::public_},
                                                  {ProfileField::publicEmail, ProfileVisibility::private_},
                                                  {ProfileField::nickname, ProfileVisibility::contacts}},
                                      .revision = 9,
                                      .ownProfile = true};
         // The separate argument 5 is what travels in field 3. The document's own revision is 9,
         // so using the wrong one would change the last byte.
         return ClientCommand::updateProfile(document, 5);
     },
     38,
     // Three language records (tag 3A) before the birth date (tag 42); privacy (1, 0),
     // (2, 1), (32, 2), the private entry without its visibility; the document's own
     // revision and flag are not part of the request.
     lengthDelimited(1, varintRecord(1, 100001) + lengthDelimited(3, "nick") + fromHex("3A 02") + "en" +
                            fromHex("3A 02") + "de" + fromHex("3A 02") + "fr" + fromHex("42 0A") + "1990-01-01" +
                            lengthDelimited(33, "hi")) +
         fromHex("12 02 08 01") + fromHex("12 04 08 02 10 01") + fromHex("12 04 08 20 10 02") + varintRecord(3, 5)},
    {"updateProfileAlwaysWritesTheProfile",
     [] { return ClientCommand::updateProfile(UserProfileDocument{}, 0); }, 38, fromHex("0A 00")},
    {"updateServerPreferencesSendsRevisionOnlyAsExpected",
     [] { return ClientCommand::updateServerPreferences(ServerPrivacy{true, false, true, 7}, 7); }, 44,
     lengthDelimited(1, varintRecord(1, 1) + varintRecord(3, 1)) + varintRecord(2, 7)},
    {"updateServerPreferencesEachFlagToItsOwnField",
     [] { return ClientCommand::updateServerPreferences(ServerPrivacy{true, false, false, 3}, 3); }, 44,
     lengthDelimited(1, varintRecord(1, 1)) + varintRecord(2, 3)},
    {"updateServerPreferencesAllOff",
     [] { return ClientCommand::updateServerPreferences(ServerPrivacy{false, false, false, 0}, 0); }, 44,
     fromHex("0A 00")},
    {"pushRegistrationSandbox",
     [] { return ClientCommand::updatePushRegistration(ApplePushProvider::sandbox, "apns-token", true); }, 47,
     varintRecord(1, 2) + lengthDelimited(2, "apns-token") + varintRecord(3, 1)},
    {"pushRegistrationProductionOff",
     [] { return ClientCommand::updatePushRegistration(ApplePushProvider::production, "apns-token", false); }, 47,
     varintRecord(1, 3) + lengthDelimited(2, "apns-token")},
    {"getOneConversationAppearance", [] { return ClientCommand::getConversationAppearance(100001, 0); }, 58,
     varintRecord(1, 100001)},
    {"getFirstAppearancePageIsEmpty", [] { return ClientCommand::getConversationAppearance(0, 0); }, 58, ""},
    {"getLaterAppearancePage", [] { return ClientCommand::getConversationAppearance(0, 100005); }, 58,
     varintRecord(2, 100005)},
    {"updateConversationAppearance",
     [] {
         // Two revisions travel at different levels: the state's own 3 in field 2 of the nested
         // message and the argument 4 in field 2 of the payload. The false flag leaves no field 3.
         return ClientCommand::updateConversationAppearance(
             ConversationAppearanceState{100001, 3, false, sampleAppearance(), "mut-1"}, 4);
     },
     60,
     lengthDelimited(1, varintRecord(1, 100001) + varintRecord(2, 3) + lengthDelimited(4, sampleAppearanceBytes()) +
                            lengthDelimited(5, "mut-1")) +
         varintRecord(2, 4)},
    {"resetAppearanceStillCarriesTheAppearance",
     [] {
         // With both numbers 0, neither field 2 is written. The flag appears as field 3 = 1, and
         // the full appearance follows it all the same.
         return ClientCommand::updateConversationAppearance(
             ConversationAppearanceState{100001, 0, true, sampleAppearance(), "mut-2"}, 0);
     },
     60,
     lengthDelimited(1, varintRecord(1, 100001) + varintRecord(3, 1) + lengthDelimited(4, sampleAppearanceBytes()) +
                            lengthDelimited(5, "mut-2"))},
    {"beginAttachmentWithoutTimes",
     [] {
         // The empty id, the zero duration, the missing times and the false flag leave no records.
         // The size 16777216 is 2^24: three groups of seven zero bits give 80 80 80, and the
         // remaining 2^3 gives 08.
         return ClientCommand::beginAttachment(
             "loc-2", 100001,
             AttachmentDescriptor{"", AttachmentKind::image, "a.png", "image/png", 16777216, digest(), 0,
                                  std::nullopt, std::nullopt, false});
     },
     62,
     lengthDelimited(1, "loc-2") + varintRecord(2, 100001) +
         lengthDelimited(3, varintRecord(2, 2) + lengthDelimited(3, "a.png") + lengthDelimited(4, "image/png") +
                                fromHex("28 80 80 80 08") + fromHex("32 20") + std::string(32, '\xAB'))},
    {"beginAttachmentWithTimes",
     [] {
         // The counterpart with the optional parts filled in; only the empty digest is left out,
         // so no field 6 appears. The second time lies one second before the epoch and is expected
         // as a two's-complement varint, not as a zigzag one.
         return ClientCommand::beginAttachment(
             "loc-3", 100001,
             AttachmentDescriptor{"att-1", AttachmentKind::voice, "v.m4a", "audio/mp4", 10, {}, 1500,
                                  ProtocolCodec::date(sentAt), ProtocolCodec::date(-1000), true});
     },
     62,
     lengthDelimited(1, "loc-3") + varintRecord(2, 100001) +
         lengthDelimited(3, lengthDelimited(1, "att-1") + varintRecord(2, 3) + lengthDelimited(3, "v.m4a") +
                                lengthDelimited(4, "audio/mp4") + varintRecord(5, 10) + varintRecord(7, 1500) +
                                varintRecord(8, sentAt) + signedRecord(9, -1000) + varintRecord(10, 1))},
    {"chunkAtStartWithoutData", [] { return ClientCommand::sendAttachmentChunk("att", 0, {}); }, 63,
     lengthDelimited(1, "att")},
    {"chunk", [] { return ClientCommand::sendAttachmentChunk("att", 49152, QByteArray("\x00\x01", 2)); }, 63,
     lengthDelimited(1, "att") + varintRecord(2, 49152) + lengthDelimited(3, std::string("\x00\x01", 2))},
    {"commitAttachment", [] { return ClientCommand::commitAttachment("att"); }, 64, lengthDelimited(1, "att")},
    {"fetchAttachment", [] { return ClientCommand::fetchAttachment("att", 10, "m1"); }, 65,
     lengthDelimited(1, "att") + varintRecord(2, 10) + lengthDelimited(3, "m1")},
    {"cancelAttachment", [] { return ClientCommand::cancelAttachment("att"); }, 66, lengthDelimited(1, "att")},
    {"requestContacts", [] { return ClientCommand::requestContacts(); }, 21, ""},
    {"listSessions", [] { return ClientCommand::listSessions(); }, 24, ""},
    {"requestBlockList", [] { return ClientCommand::requestBlockList(); }, 34, ""},
    {"getServerPreferences", [] { return ClientCommand::getServerPreferences(); }, 42, ""},
};

// A failing case names itself instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture that only gives TEST_P its parameter type. The plain TEST cases below share the
// name but do not use the fixture, so GetParam is not available in them; the EveryCommand prefix
// keeps the parameterised suite separate.
class CommandEncoding : public testing::TestWithParam<CommandCase> {};

// Compares hex text and not raw strings, so a mismatch can be read in the output. The whole frame
// is compared, so an extra, missing or reordered record fails as well as a wrong value.
TEST_P(CommandEncoding, producesItsPayloadByteForByte)
{
    const CommandCase& c = GetParam();
    EXPECT_EQ(toHex(encodeBare(c.command())), toHex(frameWithPayload(c.payloadField, c.payload)));
}

// The last argument names each instance after its row, so a failure reads
// EveryCommand/CommandEncoding.producesItsPayloadByteForByte/heartbeat and one row can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandEncoding, testing::ValuesIn(commandCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Ties the table to the command type. Rows of the same kind count once, so the two acknowledge
// rows add one entry, and a new alternative in the variant without a row leaves the set one short.
TEST(CommandEncoding, coversEveryCommandCase)
{
    std::set<ClientCommand::Case> covered;
    for (const CommandCase& c : commandCases)
        covered.insert(c.command().kind());
    // Counts the alternatives at compile time, so there is no number here to keep up to date.
    EXPECT_EQ(covered.size(), std::variant_size_v<ClientCommand::Value>);
}

// An empty message still needs its tag and a zero length. Without them all three requests would
// shrink to the same 08 01. The frames are written out in full here, so this check does not depend
// on the record helpers.
TEST(CommandEncoding, emptyRequestsStillNameTheirPayload)
{
    // Tag bytes: field 21 is AA 01, 24 is C2 01, 34 is 92 02.
    EXPECT_EQ(toHex(encodeBare(ClientCommand::requestContacts())), "08 01 AA 01 00");
    EXPECT_EQ(toHex(encodeBare(ClientCommand::listSessions())), "08 01 C2 01 00");
    // The tag is 34 * 8 + 2 = 274; its low seven bits with the continuation bit are 92, and the
    // rest is 02.
    EXPECT_EQ(toHex(encodeBare(ClientCommand::requestBlockList())), "08 01 92 02 00");
}

// Both frames are ten bytes long: 08 01, a two-byte tag, the length 05, then 0A 03 and the text
// att. The tags are 82 04 for field 64 and 92 04 for field 66.
TEST(CommandEncoding, commitAndCancelDifferOnlyInTheirPayloadCase)
{
    const std::string commit = encodeBare(ClientCommand::commitAttachment("att"));
    const std::string cancel = encodeBare(ClientCommand::cancelAttachment("att"));
    // Asserted and not merely expected, because the slices below line up only when both frames
    // have the same length.
    ASSERT_EQ(commit.size(), cancel.size());
    EXPECT_EQ(toHex(commit.substr(0, 2)), toHex(cancel.substr(0, 2)));
    // Offset 4 is just past the version record and the tag, so this covers the length and the
    // whole payload; the difference checked next can then only lie in the tag.
    EXPECT_EQ(toHex(commit.substr(4)), toHex(cancel.substr(4)));
    EXPECT_NE(commit, cancel);
}

// Each text names its own wire field, so two crossed mappings change the bytes: f11 inside the
// record of field 12 would not match. The languages f7a and f7b also fix the order of the repeated
// field.
TEST(CommandEncoding, everyProfileValueGoesToItsOwnWireField)
{
    const auto profile = ProtocolCodec::encodeProfile(test::numberedProfile(150000000));
    EXPECT_EQ(toHex(toStdString(ProtocolCodec::wireBytes(profile))), toHex(test::numberedProfileRecords(150000000)));
}

// Sets every field to the same visibility and checks that the entries come out numbered 1 to 34
// without gaps. The std::map sorts by key, so the order in which allProfileFields lists them does
// not matter.
TEST(CommandEncoding, privacyEntriesTravelInFieldOrder)
{
    std::map<ProfileField, ProfileVisibility> privacy;
    for (const ProfileField field : allProfileFields())
        privacy[field] = ProfileVisibility::public_;
    const auto entries = ProtocolCodec::encodeProfilePrivacy(privacy);
    // Stops the test on a wrong count before the loop reads entries by index.
    ASSERT_EQ(entries.size(), 34);
    for (int i = 0; i < entries.size(); ++i) {
        // Privacy numbers are not the profile's wire field numbers: about is 32 here but field 33
        // in the profile message, and nickname is 2 here but field 3 there.
        EXPECT_EQ(entries.Get(i).field(), i + 1);
        EXPECT_EQ(entries.Get(i).visibility(), 2);
    }
    EXPECT_TRUE(ProtocolCodec::encodeProfilePrivacy({}).empty());
}

// Checks the header twice: the raw layout shows which records exist, and the parsed envelope shows
// that each value sits under the right name.
TEST(CommandEncoding, headerCarriesTheEnvelopeValuesAndNoEventID)
{
    const QByteArray frame =
        ProtocolCodec::encode(OutboundEnvelope{ClientCommand::heartbeat(sentDate()), "req-1", {}, 3});
    // Reads as version, request id, client sequence and the heartbeat payload. This is the check
    // that proves absence, because the parsed getters below return an empty text for an unset
    // field as well.
    EXPECT_EQ(test::wireLayout(toStdString(frame)), "1:v 2:l 5:v 12:l");

    const auto envelope = ProtocolCodec::parseEnvelope(frame);
    EXPECT_EQ(envelope.protocol_version(), 1u);
    EXPECT_EQ(envelope.request_id(), "req-1");
    EXPECT_EQ(envelope.client_sequence(), 3u);
    EXPECT_TRUE(envelope.idempotency_key().empty());
    EXPECT_TRUE(envelope.event_id().empty());

    // The second frame sets a key, so the empty one above cannot come from a key that is always
    // dropped.
    const QByteArray keyed = ProtocolCodec::encode(
        OutboundEnvelope{ClientCommand::sendMessage("loc-1", 100001, "hi", sentDate(), {}), "req-2", "loc-1", 4});
    EXPECT_EQ(ProtocolCodec::parseEnvelope(keyed).idempotency_key(), "loc-1");
}

// Tests both sides of the limit, since an error by one would reject the largest legal frame or let
// an oversized one out.
TEST(CommandEncoding, frameLimitIsInclusive)
{
    // "08 01", tag FA 03, a three-byte length, then "0A 01 61" and "1A" with a three-byte
    // length: fourteen bytes around the chunk's data.
    const auto chunkFrame = [](qsizetype dataBytes) {
        return OutboundEnvelope{ClientCommand::sendAttachmentChunk("a", 0, QByteArray(dataBytes, 'x')), {}, {}, 0};
    };
    // 65522 data bytes plus the 14 around them make exactly 65536. Both lengths stay within three
    // varint bytes, so one more data byte adds exactly one byte to the frame.
    EXPECT_EQ(ProtocolCodec::encode(chunkFrame(65522)).size(), 65536);
    try {
        ProtocolCodec::encode(chunkFrame(65523));
        FAIL() << "a 65537-byte frame was encoded";
    } catch (const ProtocolCodecError& error) {
        // Compares the whole error, so the reported size and limit must be right and not just the
        // kind.
        EXPECT_EQ(error, ProtocolCodecError::frameTooLarge(65537, 65536));
    }
}

// Runs each bad date through a required time and an optional one, because both conversions must
// refuse it instead of sending a made-up number.
TEST(CommandEncoding, dateWithoutMillisecondFormFailsThatCommandOnly)
{
    // Infinities and NaN have no integer form. The finite 1e17 seconds would be 1e20 milliseconds,
    // while a signed 64-bit integer ends near 9.2e18, so the range must be checked before the
    // conversion: casting such a double to an integer is undefined behaviour.
    const Date unrepresentable[] = {
        Date::fromSecondsSince1970(std::numeric_limits<double>::infinity()),
        Date::fromSecondsSince1970(-std::numeric_limits<double>::infinity()),
        Date::fromSecondsSince1970(std::nan("")),
        Date::fromSecondsSince1970(1e17), // beyond the signed 64-bit millisecond range
    };
    for (const Date date : unrepresentable) {
        EXPECT_THROW(ProtocolCodec::encode(OutboundEnvelope{ClientCommand::heartbeat(date), {}, {}, 1}),
                     ProtocolCodecError);
        // The bad date is the acceptance time; the expiry stays absent, so the error can only come
        // from the first of the two.
        AttachmentDescriptor descriptor{"a", AttachmentKind::file, "f", "t", 1, {}, 0, date, std::nullopt, false};
        try {
            ProtocolCodec::encode(OutboundEnvelope{ClientCommand::beginAttachment("l", 100001, descriptor), {}, {}, 1});
            FAIL() << "an unrepresentable attachment time was encoded";
        } catch (const ProtocolCodecError& error) {
            EXPECT_EQ(error, ProtocolCodecError::unrepresentableDate());
        }
    }
    // The codec is unharmed: the next command encodes.
    EXPECT_NO_THROW(ProtocolCodec::encode(OutboundEnvelope{ClientCommand::heartbeat(sentDate()), {}, {}, 2}));
}

// An optional time that holds the epoch converts to 0 like any other value. The expiry of 1 ms
// next to it shows that the two times are converted separately and not swapped.
TEST(CommandEncoding, anAttachmentTimeAtTheEpochTravelsAsZero)
{
    const AttachmentDescriptor descriptor{"a", AttachmentKind::file, "f", "t", 1, {}, 0, ProtocolCodec::date(0),
                                          ProtocolCodec::date(1), false};
    const auto message = ProtocolCodec::encodeAttachmentDescriptor(descriptor);
    EXPECT_EQ(message.accepted_unix_milliseconds(), 0);
    EXPECT_EQ(message.expires_unix_milliseconds(), 1);
}

// Sends the broken text both as the message body and as the request id, so the header's texts are
// covered as well as the payload's.
TEST(CommandEncoding, textsAlwaysLeaveAsValidUtf8)
{
    // A lone surrogate cannot be written as UTF-8; the frame must still be one the
    // runtime (and so the server) accepts rather than an invalid string field.
    const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const QByteArray frame = ProtocolCodec::encode(
        OutboundEnvelope{ClientCommand::sendMessage("loc-1", 100001, broken, sentDate(), {}), broken, {}, 1});
    // Parsing is itself part of the check, because an invalid string field would make it fail. The
    // checks below fix only the characters around the surrogate and leave open what replaces it.
    const auto envelope = ProtocolCodec::parseEnvelope(frame);
    EXPECT_EQ(envelope.message_send().text().front(), 'a');
    EXPECT_EQ(envelope.message_send().text().back(), 'b');
}

// Covers the conversion in both directions. 1.2345 seconds is 1234.5 milliseconds and goes up to
// 1235, and -2500 must come back as -2.5, so neither the fraction nor the sign may be lost.
TEST(WireTime, roundsHalfAwayFromZeroAndRoundTripsThePresentEra)
{
    EXPECT_EQ(ProtocolCodec::unixMilliseconds(Date::fromSecondsSince1970(1.2345)), 1235);
    EXPECT_EQ(ProtocolCodec::unixMilliseconds(Date::fromSecondsSince1970(-1.5)), -1500);
    EXPECT_EQ(ProtocolCodec::unixMilliseconds(ProtocolCodec::date(0)), 0);
    EXPECT_EQ(ProtocolCodec::date(0).secondsSince1970(), 0.0);
    EXPECT_EQ(ProtocolCodec::date(-2500).secondsSince1970(), -2.5);
    // A time such as 1700000000.123 seconds has no exact double form, so the way back must round:
    // cutting off the fraction could give a result one millisecond too low. The values -1 and 1
    // test the same on both sides of the epoch.
    for (const qint64 milliseconds : {qint64(978307200000), qint64(1700000000123), qint64(1700000000999),
                                      qint64(4102444800001), qint64(-1), qint64(1)})
        EXPECT_EQ(ProtocolCodec::unixMilliseconds(ProtocolCodec::date(milliseconds)), milliseconds);
}

} // namespace
} // namespace zav
