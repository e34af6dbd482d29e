/*
 * Checks how chat messages, attachment descriptors and shared contact cards are written to JSON
 * and read back. Most tests start from fullMessage() or fullDescriptor(), change one thing, and
 * then expect either an equal record or a particular kind of decoding error. Reading is all or
 * nothing: one bad value refuses the whole document, and the error carries the path to that value.
 * The last test pins the record equality on which the round trips depend.
 */
#include "tests/domain/DomainTestSupport.h"

#include "domain/MessageJson.h"
#include "platform/json/JsonWriter.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>

namespace zav {
namespace {

using namespace zav::test;
using Kind = JsonDecodingError::Kind;

// Fills the fields with values that are easily lost on the way. The byte length is 2^53 + 1, which
// a double would round to 2^53; the duration is the largest 32-bit number; the dates have
// fractions, and one lies before the reference date.
AttachmentDescriptor fullDescriptor()
{
    return AttachmentDescriptor{QStringLiteral("att-1"),
                                AttachmentKind::voice,
                                QStringLiteral("voice \u00e9\U0001F600.m4a"),
                                QStringLiteral("audio/mp4"),
                                9007199254740993ull,
                                QByteArray(32, '\x7f'),
                                4294967295u,
                                Date::fromSecondsSinceReferenceDate(812345678.123456),
                                Date::fromSecondsSinceReferenceDate(-0.25),
                                true};
}

ChatMessage fullMessage()
{
    ChatMessage message = outgoingMessage(QStringLiteral("5f0b6d3e-0000-4000-8000-000000000001"), alice,
                                          QStringLiteral("line one\nline \"two\" \u00e9"));
    message.serverID = QStringLiteral("srv-9");
    message.timestamp = Date::fromSecondsSinceReferenceDate(1.5);
    message.delivery = DeliveryState::serverAccepted;
    message.sharedContacts = {SharedContactCard{bob, QStringLiteral("Bob")},
                              SharedContactCard{150000000, QStringLiteral("\u0416\u0435\u043d\u044f")}};
    message.attachment = fullDescriptor();
    return message;
}

// Gives the kind of the decoding error that read throws, so a case can be checked in one line.
std::optional<Kind> failureOf(const std::function<void()>& read)
{
    return test::caseThrownBy<JsonDecodingError>(read, &JsonDecodingError::kind);
}

TEST(MessageJsonTest, RecordsSurviveARoundTrip)
{
    // The other extreme: dates that are absent and a hash of no bytes must come back the same way,
    // as must a default-constructed descriptor.
    AttachmentDescriptor withoutDates = fullDescriptor();
    withoutDates.acceptedAt.reset();
    withoutDates.expiresAt.reset();
    withoutDates.sha256.clear();
    for (const AttachmentDescriptor& descriptor : {fullDescriptor(), withoutDates, AttachmentDescriptor{}})
        EXPECT_EQ(attachmentDescriptorFromJsonDocument(toJsonDocument(descriptor)), descriptor);

    const ChatMessage minimal = incomingMessage(QStringLiteral("m"), std::nullopt, bob, QString());
    for (const ChatMessage& message : {fullMessage(), minimal})
        EXPECT_EQ(chatMessageFromJsonDocument(toJsonDocument(message)), message);

    const QList<SharedContactCard> cards = fullMessage().sharedContacts;
    EXPECT_EQ(sharedContactCardsFromJsonDocument(toJsonDocument(cards)), cards);
    EXPECT_EQ(sharedContactCardsFromJsonDocument(toJsonDocument(QList<SharedContactCard>{})), QList<SharedContactCard>{});
}

TEST(MessageJsonTest, UnsignedFieldsKeepTheWholeRange)
{
    // The values sit around the points where a number type gives out: above 2^53 a double skips
    // integers, above 2^63 - 1 a qint64 overflows. For example, 2^63 + 1 would come back as 2^63
    // after a detour through a double.
    const quint64 values[] = {0,
                              (quint64(1) << 53) - 1,
                              (quint64(1) << 53) + 1,
                              quint64(std::numeric_limits<qint64>::max()),
                              quint64(1) << 63,
                              (quint64(1) << 63) + 1,
                              std::numeric_limits<quint64>::max()};
    // Reading applies no UIN limits: 0 and the largest 64-bit number round-trip as peer and card
    // UINs, although isValidUIN refuses them.
    for (const quint64 value : values) {
        ChatMessage message = fullMessage();
        message.peerUIN = value;
        message.sharedContacts[1].uin = value;
        message.attachment->byteLength = value;
        const QByteArray document = toJsonDocument(message);
        // Looks at the written digits themselves, since a writer and a reader that round alike
        // could still agree with each other. The match also needs the compact form, with no space
        // after the colon.
        EXPECT_TRUE(document.contains("\"byteLength\":" + QByteArray::number(value))) << document.constData();
        EXPECT_EQ(chatMessageFromJsonDocument(document), message) << value;
        EXPECT_EQ(attachmentDescriptorFromJsonDocument(toJsonDocument(*message.attachment)), *message.attachment);
        EXPECT_EQ(sharedContactCardsFromJsonDocument(toJsonDocument(message.sharedContacts)), message.sharedContacts);
    }
}

TEST(MessageJsonTest, WritesTheDocumentedForm)
{
    AttachmentDescriptor descriptor = fullDescriptor();
    descriptor.sha256 = QByteArray(32, '\0');
    descriptor.acceptedAt = Date::fromSecondsSinceReferenceDate(1.5);
    descriptor.expiresAt.reset();
    const QJsonObject object = toJson(descriptor);
    // Base64 turns three bytes into four characters. 32 bytes are ten full groups and two bytes
    // over: 40 characters, then three more and one "=", 44 in all.
    EXPECT_EQ(object.value("sha256").toString().size(), 44);
    EXPECT_TRUE(object.value("sha256").toString().endsWith(QStringLiteral("A=")));
    EXPECT_EQ(object.value("acceptedAt").toDouble(), 1.5);
    EXPECT_FALSE(object.contains("expiresAt"));
    EXPECT_EQ(object.value("kind").toInteger(), 3);
    // QJsonObject returns its keys sorted, so the list is alphabetical whatever order they were
    // inserted in. expiresAt was reset and must not appear.
    EXPECT_EQ(object.keys(), QStringList({"acceptedAt", "byteLength", "durationMilliseconds", "filename", "id", "kind",
                                          "mediaType", "sha256", "unavailable"}));

    ChatMessage message = incomingMessage(QStringLiteral("m"), std::nullopt, bob);
    message.timestamp = Date::fromSecondsSinceReferenceDate(-3600.5);
    const QJsonObject written = toJson(message);
    EXPECT_EQ(written.value("timestamp").toDouble(), -3600.5);
    EXPECT_EQ(written.value("delivery").toString(), QStringLiteral("recipient_delivered"));
    EXPECT_TRUE(written.value("sharedContacts").isArray()) << "always written, even when empty";
    // Absent optionals leave their key out instead of writing null; the reader accepts both forms,
    // as the next test shows.
    EXPECT_FALSE(written.contains("serverID"));
    EXPECT_FALSE(written.contains("attachment"));
}

TEST(MessageJsonTest, ReadsNullOptionalsAsAbsentAndIgnoresUnknownKeys)
{
    QJsonObject object = toJson(fullMessage());
    object.insert("serverID", QJsonValue::Null);
    object.insert("attachment", QJsonValue::Null);
    object.insert("somethingNew", QJsonArray{1, 2});
    ChatMessage expected = fullMessage();
    expected.serverID.reset();
    expected.attachment.reset();
    EXPECT_EQ(chatMessageFromJson(json::ObjectReader(object)), expected);

    QJsonObject descriptor = toJson(fullDescriptor());
    descriptor.insert("acceptedAt", QJsonValue::Null);
    EXPECT_EQ(attachmentDescriptorFromJson(json::ObjectReader(descriptor)).acceptedAt, std::nullopt);
}

TEST(MessageJsonTest, RefusesTheWholeDocumentForOneBadValue)
{
    // Applies a change to the nested attachment. toObject() returns a copy, so the changed object
    // has to be put back into the message, or the case would test a valid document.
    const auto withAttachment = [](const std::function<void(QJsonObject&)>& change) {
        return [change](QJsonObject& message) {
            QJsonObject attachment = message.value("attachment").toObject();
            change(attachment);
            message.insert("attachment", attachment);
        };
    };
    // The expected kinds follow one scheme: a missing key is keyNotFound, null in a required field
    // is valueNotFound, another JSON type is typeMismatch, and the right type with an unacceptable
    // value is dataCorrupted. So peerUIN "100002" is a type mismatch but 100002.5 is corrupt data,
    // and a duration of 4294967296 is corrupt because it is one above the 32-bit range.
    const struct {
        const char* name;
        std::function<void(QJsonObject&)> change;
        Kind kind;
    } cases[] = {
        {"missing id", [](QJsonObject& o) { o.remove("id"); }, Kind::keyNotFound},
        {"null text", [](QJsonObject& o) { o.insert("text", QJsonValue::Null); }, Kind::valueNotFound},
        {"missing shared contacts", [](QJsonObject& o) { o.remove("sharedContacts"); }, Kind::keyNotFound},
        {"peer UIN as text", [](QJsonObject& o) { o.insert("peerUIN", "100002"); }, Kind::typeMismatch},
        {"peer UIN with a fraction", [](QJsonObject& o) { o.insert("peerUIN", 100002.5); }, Kind::dataCorrupted},
        {"negative peer UIN", [](QJsonObject& o) { o.insert("peerUIN", -100002); }, Kind::dataCorrupted},
        {"outgoing as a number", [](QJsonObject& o) { o.insert("outgoing", 1); }, Kind::typeMismatch},
        {"timestamp as text", [](QJsonObject& o) { o.insert("timestamp", "2024-01-01"); }, Kind::typeMismatch},
        {"delivery label instead of raw value", [](QJsonObject& o) { o.insert("delivery", "Sent"); },
         Kind::dataCorrupted},
        {"server id as a number", [](QJsonObject& o) { o.insert("serverID", 7); }, Kind::typeMismatch},
        {"card that is not an object", [](QJsonObject& o) { o.insert("sharedContacts", QJsonArray{1}); },
         Kind::typeMismatch},
        {"card with a fractional UIN",
         [](QJsonObject& o) { o.insert("sharedContacts", QJsonArray{QJsonObject{{"uin", 1.25}, {"displayName", "x"}}}); },
         Kind::dataCorrupted},
        {"attachment as text", [](QJsonObject& o) { o.insert("attachment", "att"); }, Kind::typeMismatch},
        {"attachment kind 4", withAttachment([](QJsonObject& a) { a.insert("kind", 4); }), Kind::dataCorrupted},
        {"attachment kind as text", withAttachment([](QJsonObject& a) { a.insert("kind", "1"); }), Kind::typeMismatch},
        {"attachment without unavailable", withAttachment([](QJsonObject& a) { a.remove("unavailable"); }),
         Kind::keyNotFound},
        {"unpadded base64", withAttachment([](QJsonObject& a) { a.insert("sha256", "AAECAw"); }), Kind::dataCorrupted},
        {"url-safe base64", withAttachment([](QJsonObject& a) { a.insert("sha256", "-_8="); }), Kind::dataCorrupted},
        {"byte length with a fraction", withAttachment([](QJsonObject& a) { a.insert("byteLength", 1.5); }),
         Kind::dataCorrupted},
        {"duration beyond 32 bits", withAttachment([](QJsonObject& a) { a.insert("durationMilliseconds", 4294967296.0); }),
         Kind::dataCorrupted},
        {"expiry as text", withAttachment([](QJsonObject& a) { a.insert("expiresAt", "soon"); }), Kind::typeMismatch},
    };
    const QJsonObject valid = toJson(fullMessage());
    for (const auto& c : cases) {
        // Each case changes a fresh copy, so the failure comes from that change alone.
        QJsonObject object = valid;
        c.change(object);
        const QByteArray document = QJsonDocument(object).toJson();
        EXPECT_EQ(failureOf([&] { chatMessageFromJsonDocument(document); }), c.kind) << c.name;
    }
}

TEST(MessageJsonTest, NamesTheFailingNestedValue)
{
    QJsonObject object = toJson(fullMessage());
    QJsonObject attachment = object.value("attachment").toObject();
    attachment.insert("kind", 9);
    object.insert("attachment", attachment);
    // Two faults at once: the second card has no displayName and the attachment kind is unknown.
    // The cards are read first, so their error is the one reported, with the index counted from
    // zero.
    object.insert("sharedContacts", QJsonArray{toJson(SharedContactCard{bob, "Bob"}), QJsonObject{{"uin", 1}}});
    try {
        chatMessageFromJson(json::ObjectReader(object));
        // Needed because a call that throws nothing would skip the catch block, and the test would
        // pass without checking a path.
        FAIL() << "expected a failure";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("sharedContacts[1].displayName"));
    }
    // With the cards repaired, the fault in the attachment comes to light.
    object.insert("sharedContacts", QJsonArray{});
    try {
        chatMessageFromJson(json::ObjectReader(object));
        FAIL() << "expected a failure";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("attachment.kind"));
    }
}

TEST(MessageJsonTest, RefusesDocumentsOfTheWrongShape)
{
    // In order: an array where an object belongs, text that ends in the middle of an object, an
    // object where a list belongs, and a null entry in a list.
    EXPECT_EQ(failureOf([] { chatMessageFromJsonDocument("[]"); }), Kind::typeMismatch);
    EXPECT_EQ(failureOf([] { attachmentDescriptorFromJsonDocument("{\"id\":"); }), Kind::dataCorrupted);
    EXPECT_EQ(failureOf([] { sharedContactCardsFromJsonDocument("{}"); }), Kind::typeMismatch);
    EXPECT_EQ(failureOf([] { sharedContactCardsFromJsonDocument("[null]"); }), Kind::valueNotFound);
}

TEST(MessageJsonTest, ADateJsonCannotExpressIsNotWritten)
{
    // JSON has no way to write NaN or infinity, and Qt would turn them into null. The writer
    // throws instead, which keeps a required timestamp from becoming a null that the reader
    // refuses.
    ChatMessage message = fullMessage();
    message.timestamp = Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(toJsonDocument(message), JsonEncodingError);
    AttachmentDescriptor descriptor = fullDescriptor();
    descriptor.expiresAt = Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity());
    EXPECT_THROW(toJson(descriptor), JsonEncodingError);
}

TEST(MessageRecordsTest, CompareFieldByFieldWithTextsAsUnicode)
{
    ChatMessage a = fullMessage();
    ChatMessage b = fullMessage();
    b.text = b.text.normalized(QString::NormalizationForm_D);
    ASSERT_NE(a.text, b.text);
    EXPECT_EQ(a, b);

    std::swap(b.sharedContacts[0], b.sharedContacts[1]);
    EXPECT_NE(a, b) << "card order matters";

    // Resetting b before the next change leaves one differing field per check.
    b = a;
    b.attachment->sha256[0] = 0;
    EXPECT_NE(a, b);
    b = a;
    b.attachment->acceptedAt.reset();
    EXPECT_NE(a, b);
    b = a;
    // The optional now holds a null string, while the one in a is empty.
    b.serverID = QString();
    a.serverID.reset();
    EXPECT_NE(a, b) << "an empty server id is not an absent one";
}

} // namespace
} // namespace zav
