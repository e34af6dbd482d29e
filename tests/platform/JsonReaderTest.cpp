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

ObjectReader readerFor(const char* document)
{
    return ObjectReader(parseObject(QByteArray(document)));
}

std::optional<Kind> failureOf(const std::function<void()>& read)
{
    return test::caseThrownBy<JsonDecodingError>(read, &JsonDecodingError::kind);
}

TEST(JsonReaderTest, RefusesDocumentsThatAreNotObjects)
{
    EXPECT_EQ(failureOf([] { parseObject("{"); }), Kind::dataCorrupted);
    EXPECT_EQ(failureOf([] { parseObject("[]"); }), Kind::typeMismatch);
    EXPECT_EQ(failureOf([] { parseArray("{}"); }), Kind::typeMismatch);
    EXPECT_EQ(failureOf([] { parseObject("{} trailing"); }), Kind::dataCorrupted);
}

TEST(JsonReaderTest, ReadsRequiredValuesWithExactTypes)
{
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
    EXPECT_EQ(failureOf([&] { reader.optionalString("d"); }), Kind::typeMismatch);
}

TEST(JsonReaderTest, Base64MustBeStandardAndPadded)
{
    EXPECT_EQ(decodeStrictBase64("AAECAw=="), QByteArray::fromHex("00010203"));
    EXPECT_EQ(decodeStrictBase64(""), QByteArray());
    for (const char* bad : {"AAECAw", "AAECAw=", "AA=CAw==", "AAEC*w==", "AAECAw===", "-_8="})
        EXPECT_FALSE(decodeStrictBase64(bad).has_value()) << bad;
    const ObjectReader reader = readerFor(R"({"bytes":"not base64"})");
    EXPECT_EQ(failureOf([&] { reader.base64("bytes"); }), Kind::dataCorrupted);
}

TEST(JsonReaderTest, ReadsArraysOfObjectsAndNamesTheFailingElement)
{
    const ObjectReader reader = readerFor(R"({"list":[{"v":1},{"v":"x"}]})");
    const std::function<quint64(const ObjectReader&)> readValue = [](const ObjectReader& element) {
        return element.uint64("v");
    };
    try {
        reader.objects<quint64>("list", readValue);
        FAIL() << "expected a failure";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.kind(), Kind::typeMismatch);
        EXPECT_EQ(error.path(), "list[1].v");
    }
}

TEST(JsonWriterTest, WritesDatesDigestsAndUnsignedValues)
{
    EXPECT_EQ(dateValue(Date::fromSecondsSinceReferenceDate(1.5)).toDouble(), 1.5);
    EXPECT_THROW(dateValue(Date::fromSecondsSinceReferenceDate(std::nan(""))), JsonEncodingError);
    const QString digest = base64Value(QByteArray(32, '\0')).toString();
    EXPECT_EQ(digest.size(), 44);
    EXPECT_TRUE(digest.endsWith("=") && !digest.endsWith("=="));
    EXPECT_EQ(unsignedValue(150000000).toInteger(), 150000000);
}

} // namespace
} // namespace zav::json
