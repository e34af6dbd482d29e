/*
 * Checks the validity limits, JSON form and equality of the roster records. The table cases start
 * from a valid record, change at most one thing and state the expected verdict, so a failure
 * points at that change. The round trips go through toJson, an ObjectReader and the matching
 * FromJson function and compare with ==, so they are only as strict as the equality that the last
 * test probes.
 */
#include "tests/domain/DomainTestSupport.h"

#include "domain/RosterJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>

namespace zav {
namespace {

using Kind = JsonDecodingError::Kind;

ConversationAppearance validAppearance()
{
    return ConversationAppearance{QStringLiteral("Liberation Sans"), ConversationFontFallback::serif, 120,
                                  0x000000, 0xFFFFFF, 0x123456, 0xABCDEF, 0xFFFFFF, 0x000001};
}

TEST(ConversationAppearanceTest, ValidityBounds)
{
    // One UTF-16 unit but three bytes in UTF-8, so 128 of them take 384 bytes. The case that
    // accepts them shows that the font name's limit does not count bytes.
    const QString threeByteCharacter(u'\u4e2d');
    // 128 of these are 256 code points and still pass, while 129 fail: the limit counts characters
    // as a reader sees them, so QString::size() would not do for the check.
    const QString combined = QStringLiteral("e\u0301"); // one character of two code points
    const struct {
        const char* name;
        std::function<void(ConversationAppearance&)> change;
        bool valid;
    } cases[] = {
        {"as built", [](ConversationAppearance&) {}, true},
        {"size 59 tenths", [](ConversationAppearance& a) { a.fontSizeTenths = 59; }, false},
        {"size 60 tenths", [](ConversationAppearance& a) { a.fontSizeTenths = 60; }, true},
        {"size 720 tenths", [](ConversationAppearance& a) { a.fontSizeTenths = 720; }, true},
        {"size 721 tenths", [](ConversationAppearance& a) { a.fontSizeTenths = 721; }, false},
        {"colour beyond 24 bits", [](ConversationAppearance& a) { a.historyBackgroundRGB = 0x1000000; }, false},
        {"last colour beyond 24 bits", [](ConversationAppearance& a) { a.composerBackgroundRGB = 0xFFFFFFFF; }, false},
        {"empty font", [](ConversationAppearance& a) { a.preferredFont.clear(); }, false},
        {"128 characters", [](ConversationAppearance& a) { a.preferredFont = QString(128, u'x'); }, true},
        {"129 characters", [](ConversationAppearance& a) { a.preferredFont = QString(129, u'x'); }, false},
        {"128 multi-byte characters", [&](ConversationAppearance& a) { a.preferredFont = threeByteCharacter.repeated(128); },
         true},
        {"128 combined characters", [&](ConversationAppearance& a) { a.preferredFont = combined.repeated(128); }, true},
        {"129 combined characters", [&](ConversationAppearance& a) { a.preferredFont = combined.repeated(129); },
         false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one case's change cannot decide the verdict of the
        // next.
        ConversationAppearance appearance = validAppearance();
        c.change(appearance);
        EXPECT_EQ(appearance.isValid(), c.valid) << c.name;
    }
}

TEST(RosterRecordsTest, RecordsSurviveAJsonRoundTrip)
{
    const Contact grouped{100002, QStringLiteral("Ann"), QStringLiteral("Annie"), QStringLiteral("g1"),
                          PresenceStatus::freeForChat, true, true, -3};
    // The unread count is 2^53 + 1, which a double cannot hold: it would come back as
    // 9007199254740992. The round trip therefore needs the number kept as a 64-bit integer all the
    // way.
    const Contact ungrouped{150000000, QString(), QString(), std::nullopt, PresenceStatus::invisible, false, false,
                            9007199254740993};
    for (const Contact& contact : {grouped, ungrouped})
        EXPECT_EQ(contactFromJson(json::ObjectReader(toJson(contact))), contact);
    // A contact without a group leaves the key out altogether instead of writing null or an empty
    // string.
    EXPECT_FALSE(toJson(ungrouped).contains("groupID"));

    const ContactGroup group{QStringLiteral("g"), QStringLiteral("Friends"), -7};
    EXPECT_EQ(contactGroupFromJson(json::ObjectReader(toJson(group))), group);

    const ServerPrivacy privacy{false, true, false, 18446744073709551ull};
    EXPECT_EQ(serverPrivacyFromJson(json::ObjectReader(toJson(privacy))), privacy);

    const ConversationAppearanceState state{100003, 42, true, validAppearance(), QStringLiteral("mut-1")};
    EXPECT_EQ(conversationAppearanceStateFromJson(json::ObjectReader(toJson(state))), state);
    EXPECT_EQ(toJson(state).value("appearance").toObject().value("fallbackFamily").toString(), QStringLiteral("serif"));
}

TEST(RosterRecordsTest, RefusesBadValues)
{
    const ConversationAppearanceState valid{100003, 42, false, validAppearance(), QStringLiteral("m")};
    // Turns a change to the nested appearance into a change to the whole state. QJsonObject::value
    // returns a copy, so the edited appearance has to be inserted again or the change would be
    // lost.
    const auto inAppearance = [](const std::function<void(QJsonObject&)>& change) {
        return [change](QJsonObject& state) {
            QJsonObject appearance = state.value("appearance").toObject();
            change(appearance);
            state.insert("appearance", appearance);
        };
    };
    const struct {
        const char* name;
        std::function<void(QJsonObject&)> change;
        // The kinds tell apart a missing key, a value of the wrong JSON type, and a value of the
        // right type that the field cannot take, such as 120.5 tenths or revision -1.
        Kind kind;
    } cases[] = {
        {"fallback not a raw value", inAppearance([](QJsonObject& a) { a.insert("fallbackFamily", "Serif"); }),
         Kind::dataCorrupted},
        {"size with a fraction", inAppearance([](QJsonObject& a) { a.insert("fontSizeTenths", 120.5); }),
         Kind::dataCorrupted},
        {"colour beyond 32 bits", inAppearance([](QJsonObject& a) { a.insert("incomingTextRGB", 4294967296.0); }),
         Kind::dataCorrupted},
        {"missing colour", inAppearance([](QJsonObject& a) { a.remove("composerBackgroundRGB"); }), Kind::keyNotFound},
        {"appearance as text", [](QJsonObject& s) { s.insert("appearance", "x"); }, Kind::typeMismatch},
        {"reset as text", [](QJsonObject& s) { s.insert("reset", "false"); }, Kind::typeMismatch},
        {"negative revision", [](QJsonObject& s) { s.insert("revision", -1); }, Kind::dataCorrupted},
    };
    for (const auto& c : cases) {
        QJsonObject object = toJson(valid);
        c.change(object);
        try {
            conversationAppearanceStateFromJson(json::ObjectReader(object));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
        }
    }

    QJsonObject contact = toJson(Contact{100002, "A", "", std::nullopt, PresenceStatus::online, false, false, 0});
    contact.insert("presence", 0);
    EXPECT_THROW(contactFromJson(json::ObjectReader(contact)), JsonDecodingError);
    // Replaces the presence refused above, so that the next refusal is left to the groupID, which
    // is a number where text is needed.
    contact.insert("presence", 2);
    contact.insert("groupID", 5);
    EXPECT_THROW(contactFromJson(json::ObjectReader(contact)), JsonDecodingError);
}

TEST(RosterRecordsTest, EqualityIsFieldByField)
{
    const Contact a{100002, QStringLiteral("Ann"), QString(), std::nullopt, PresenceStatus::online, false, false, 1};
    Contact b = a;
    b.unreadCount = 2;
    EXPECT_NE(a, b);
    b = a;
    // An optional that holds a null string is still not the same as no group at all, so equality
    // must compare the optionals and not just their text.
    b.groupID = QString();
    EXPECT_NE(a, b);
    b = a;
    b.displayName = QStringLiteral("Ann").normalized(QString::NormalizationForm_D);
    EXPECT_EQ(a, b);

    ConversationAppearanceState s1{1, 1, false, validAppearance(), "m"};
    ConversationAppearanceState s2 = s1;
    // Flips a single bit inside the nested appearance, which shows that the comparison of two
    // states reaches into it.
    s2.appearance.outgoingTextRGB ^= 1;
    EXPECT_NE(s1, s2);

    const DirectoryResult hidden{100004, "n", "f", "l", "", std::nullopt, false};
    DirectoryResult shown = hidden;
    // A person whose presence is not given must stay distinguishable from one who is known to be
    // offline.
    shown.presence = PresenceStatus::offline;
    EXPECT_NE(hidden, shown);
}

} // namespace
} // namespace zav
