/*
 * Checks reading JSON into typed values with precise error kinds, and writing it back without
 * loss. Documents are parsed by parseObject or parseArray and read through ObjectReader, whose
 * failures are JsonDecodingErrors carrying a kind and a path. Much of the care goes to unsigned
 * 64-bit integers, which neither a double nor a signed 64-bit integer can hold in full. Writer
 * tests therefore send values through text and back, and compare both the digits and the values
 * read.
 */
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>

namespace zav::json {
namespace {

using Kind = JsonDecodingError::Kind;

// Parses and wraps in one step. A document that does not parse throws out of here, so tests of
// parse failures call parseObject directly.
ObjectReader readerFor(const char* document)
{
    return ObjectReader(parseObject(QByteArray(document)));
}

// Runs the read and hands back the kind() of the JsonDecodingError it threw, so that a table row
// needs no more than a lambda and an expected kind.
std::optional<Kind> failureOf(const std::function<void()>& read)
{
    return test::caseThrownBy<JsonDecodingError>(read, &JsonDecodingError::kind);
}

TEST(JsonReaderTest, RefusesDocumentsThatAreNotObjects)
{
    // Text that is not valid JSON, trailing characters included, is dataCorrupted. Valid JSON with
    // the wrong outermost shape is typeMismatch.
    EXPECT_EQ(failureOf([] { parseObject("{"); }), Kind::dataCorrupted);
    EXPECT_EQ(failureOf([] { parseObject("[]"); }), Kind::typeMismatch);
    EXPECT_EQ(failureOf([] { parseArray("{}"); }), Kind::typeMismatch);
    EXPECT_EQ(failureOf([] { parseObject("{} trailing"); }), Kind::dataCorrupted);
}

TEST(JsonReaderTest, ReadsRequiredValuesWithExactTypes)
{
    // "big" is 2^53 + 1, which a double cannot hold; reading it through one would give
    // 9007199254740992. "whole" is written as 3.0 and still counts as an integer, because its
    // fraction is zero.
    const ObjectReader reader = readerFor(
        R"({"s":"text","b":true,"u":150000000,"i":-5,"d":1.5,"whole":3.0,"big":9007199254740993})");
    EXPECT_EQ(reader.string("s"), "text");
    EXPECT_TRUE(reader.boolean("b"));
    EXPECT_EQ(reader.uint64("u"), 150000000u);
    EXPECT_EQ(reader.int64("i"), -5);
    EXPECT_EQ(reader.date("d").secondsSinceReferenceDate(), 1.5);
    EXPECT_EQ(reader.uint32("whole"), 3u);
    EXPECT_EQ(reader.uint64("big"), 9007199254740993u);
}

TEST(JsonReaderTest, RefusesWrongTypesFractionsAndRanges)
{
    // A value of another JSON type is typeMismatch, while a number that does not fit the requested
    // integer is dataCorrupted. "wide" is 2^32, one more than 32 unsigned bits can hold.
    const ObjectReader reader = readerFor(
        R"({"s":1,"b":"true","frac":1.5,"neg":-1,"wide":4294967296,"huge":1e30,"n":null,"str":"2"})");
    const struct {
        const char* name;
        std::function<void()> read;
        Kind kind;
    } cases[] = {
        {"number as string", [&] { reader.string("s"); }, Kind::typeMismatch},
        {"string as bool", [&] { reader.boolean("b"); }, Kind::typeMismatch},
        {"fraction as integer", [&] { reader.uint64("frac"); }, Kind::dataCorrupted},
        {"negative as unsigned", [&] { reader.uint64("neg"); }, Kind::dataCorrupted},
        {"too wide for 32 bits", [&] { reader.uint32("wide"); }, Kind::dataCorrupted},
        {"beyond 64 bits", [&] { reader.int64("huge"); }, Kind::dataCorrupted},
        {"string as integer", [&] { reader.int64("str"); }, Kind::typeMismatch},
        {"string as date", [&] { reader.date("str"); }, Kind::typeMismatch},
        {"missing key", [&] { reader.string("absent"); }, Kind::keyNotFound},
        {"null required", [&] { reader.string("n"); }, Kind::valueNotFound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.read), c.kind) << c.name;
}

TEST(JsonReaderTest, ReadsNullAndMissingOptionalsAsAbsent)
{
    const ObjectReader reader = readerFor(R"({"n":null,"d":2})");
    EXPECT_FALSE(reader.optionalDate("n").has_value());
    EXPECT_FALSE(reader.optionalString("absent").has_value());
    EXPECT_EQ(reader.optionalDate("d")->secondsSinceReferenceDate(), 2.0);
    // Optional covers absence only: a value that is present with the wrong type still throws.
    EXPECT_EQ(failureOf([&] { reader.optionalString("d"); }), Kind::typeMismatch);
}

TEST(JsonReaderTest, Base64MustBeStandardAndPadded)
{
    EXPECT_EQ(decodeStrictBase64("AAECAw=="), QByteArray::fromHex("00010203"));
    EXPECT_EQ(decodeStrictBase64(""), QByteArray());
    // In turn: no padding, one "=" too few, "=" in the middle, a character outside the alphabet,
    // one "=" too many, and the URL-safe alphabet with "-" and "_".
    for (const char* bad : {"AAECAw", "AAECAw=", "AA=CAw==", "AAEC*w==", "AAECAw===", "-_8="})
        EXPECT_FALSE(decodeStrictBase64(bad).has_value()) << bad;
    const ObjectReader reader = readerFor(R"({"bytes":"not base64"})");
    EXPECT_EQ(failureOf([&] { reader.base64("bytes"); }), Kind::dataCorrupted);
}

TEST(JsonReaderTest, ReadsArraysOfObjectsAndNamesTheFailingElement)
{
    // The first element reads well and the second holds a string, so the failure has to come from
    // index 1.
    const ObjectReader reader = readerFor(R"({"list":[{"v":1},{"v":"x"}]})");
    const std::function<quint64(const ObjectReader&)> readValue = [](const ObjectReader& element) {
        return element.uint64("v");
    };
    try {
        reader.objects<quint64>("list", readValue);
        // Reached only if objects() did not throw; without it the test would pass with no error at
        // all.
        FAIL() << "expected a failure";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.kind(), Kind::typeMismatch);
        // The path joins the key, the zero-based index of the element and the key inside it.
        EXPECT_EQ(error.path(), "list[1].v");
    }
}

TEST(JsonWriterTest, WritesDatesDigestsAndUnsignedValues)
{
    EXPECT_EQ(dateValue(Date::fromSecondsSinceReferenceDate(1.5)).toDouble(), 1.5);
    // JSON has no notation for NaN, so the writer has to refuse it.
    EXPECT_THROW(dateValue(Date::fromSecondsSinceReferenceDate(std::nan(""))), JsonEncodingError);
    const QString digest = base64Value(QByteArray(32, '\0')).toString();
    // 32 bytes are ten groups of three, giving 40 characters, plus two bytes that become three
    // characters and a single "=": 44 in all.
    EXPECT_EQ(digest.size(), 44);
    EXPECT_TRUE(digest.endsWith("=") && !digest.endsWith("=="));
    EXPECT_EQ(unsignedValue(150000000).toInteger(), 150000000);
}

// The values sit around the two limits where precision could be lost: 2^53, beyond which doubles
// skip integers, and 2^63, where qint64 ends. Zero and the largest quint64 close the range.
const quint64 unsignedBoundaries[] = {
    0,
    (quint64(1) << 53) - 1,
    (quint64(1) << 53) + 1,
    quint64(std::numeric_limits<qint64>::max()),
    quint64(1) << 63,
    (quint64(1) << 63) + 1,
    std::numeric_limits<quint64>::max(),
};

TEST(JsonWriterTest, UnsignedValuesTravelAsExactIntegerText)
{
    for (const auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
        for (const quint64 value : unsignedBoundaries) {
            // The value is placed both directly in the object and inside an array, so that both
            // kinds of container are written and read back.
            const QJsonObject object{{"v", unsignedValue(value)}, {"list", QJsonArray{unsignedValue(value)}}};
            const QByteArray text = documentText(object, format);
            const QByteArray digits = QByteArray::number(value);
            // Removing spaces and newlines makes the indented form comparable with the compact
            // one. "list" comes before "v" because QJsonObject keeps its keys sorted.
            EXPECT_EQ(QByteArray(text).replace(' ', "").replace('\n', ""),
                      "{\"list\":[" + digits + "],\"v\":" + digits + "}")
                << value;
            const ObjectReader reader(parseObject(text));
            EXPECT_EQ(reader.uint64("v"), value);
            EXPECT_EQ(reader.uint64("v"), ObjectReader(object).uint64("v")) << "the tree reads like its text";
            EXPECT_EQ(documentText(parseObject(text)), documentText(object, QJsonDocument::Compact));
            // The same value once more with an array as the outermost element, which goes through
            // parseArray.
            const QJsonArray array = parseArray(documentText(QJsonArray{unsignedValue(value)}));
            EXPECT_EQ(ObjectReader(QJsonObject{{"v", array.at(0)}}).uint64("v"), value);
        }
    }
}

TEST(JsonReaderTest, ReadsWideIntegersExactlyAndKeepsOtherFormsAsTheyWere)
{
    // "rounded" and "exponent" look alike but differ: the first is an integer literal and keeps
    // its digits, the second is read as a double and gives exactly 2^63. "over" is 2^64, one past
    // the largest quint64. "inText" holds long digit runs and an escaped quote inside a string,
    // which must come back unchanged.
    const ObjectReader reader = readerFor(
        R"({"max":18446744073709551615,"above":9223372036854775809,"rounded":9223372036854776000,)"
        R"("exponent":9.223372036854776e18,"over":18446744073709551616,)"
        R"("text":"18446744073709551615","inText":"a 18446744073709551615 \" 9223372036854775809"})");
    EXPECT_EQ(reader.uint64("max"), std::numeric_limits<quint64>::max());
    EXPECT_EQ(reader.uint64("above"), 9223372036854775809ull);
    EXPECT_EQ(reader.uint64("rounded"), 9223372036854776000ull);
    EXPECT_EQ(reader.uint64("exponent"), quint64(1) << 63);
    // number() gives a double, so the comparison is with the nearest one, not with the exact
    // integer.
    EXPECT_EQ(reader.number("max"), 18446744073709551615.0);
    EXPECT_EQ(reader.string("inText"), "a 18446744073709551615 \" 9223372036854775809");

    // To the reader a wide value is still a number: a narrower integer type makes it
    // dataCorrupted, and asking for an object is a typeMismatch.
    const struct {
        const char* name;
        std::function<void()> read;
        Kind kind;
    } cases[] = {
        {"past 64 bits", [&] { reader.uint64("over"); }, Kind::dataCorrupted},
        {"wide value as signed", [&] { reader.int64("above"); }, Kind::dataCorrupted},
        {"wide value as 32 bits", [&] { reader.uint32("max"); }, Kind::dataCorrupted},
        {"wide value as object", [&] { reader.object("max"); }, Kind::typeMismatch},
        {"digits in a string", [&] { reader.uint64("text"); }, Kind::typeMismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.read), c.kind) << c.name;
}

TEST(JsonWriterTest, TextValuesThatLookLikeTheWideFormStayText)
{
    // Built from a QChar because a NUL inside a C string literal would end the text early.
    const QString nul(QChar(u'\0'));
    const QStringList texts = {
        nul + "uint64",
        "{\"" + nul + "uint64\":\"9223372036854775809\"}",
        "{" + nul + "uint64",
    };
    for (const QString& text : texts) {
        // Each text appears as a direct value, as an array element and in a nested object, so each
        // of these places is covered.
        const QJsonObject object{{"s", text}, {"list", QJsonArray{text, QJsonObject{{"k", text}}}}};
        const QByteArray document = documentText(object);
        // Qt's own parser shows that the writer left the text alone; parseObject below shows that
        // the reader does too.
        EXPECT_EQ(QJsonDocument::fromJson(document).object(), object) << qPrintable(text);
        EXPECT_EQ(parseObject(document), object) << qPrintable(text);
    }
}

} // namespace
} // namespace zav::json
