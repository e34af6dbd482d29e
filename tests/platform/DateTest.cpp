/*
 * Checks the conversion of seconds to whole milliseconds, the date that a default Date stands for,
 * and the form of generated UUIDs.
 */
#include "platform/core/Date.h"
#include "platform/core/Uuid.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace zav {
namespace {

// 1.2345 s is 1234.5 ms and becomes 1235; -0.0005 s is half a millisecond and becomes -1. 9.3e15 s
// would be 9.3e18 ms, more than a qint64 holds (about 9.22e18), so it gives no value, like
// infinity and NaN.
TEST(DateTest, RoundsMillisecondsHalfAwayFromZero)
{
    const struct {
        double seconds;
        std::optional<qint64> milliseconds;
    } cases[] = {
        {0.0, 0},
        {0.0005, 1},
        {-0.0005, -1},
        {0.0004999, 0},
        {-0.0004999, 0},
        {1.2345, 1235},
        {-1.5, -1500},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
        {9.3e15, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Date::roundedMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

TEST(DateTest, ReferenceDateIsTheStartOf2001)
{
    EXPECT_EQ(Date().unixMilliseconds(), 978307200000);
    EXPECT_EQ(Date::fromSecondsSince1970(-1.5).unixMilliseconds(), -1500);
    EXPECT_EQ(Date::fromUnixMilliseconds(978307201500).secondsSinceReferenceDate(), 1.5);
    EXPECT_EQ(Date::fromUnixMilliseconds(0).secondsSince1970(), 0.0);
    EXPECT_LT(Date::fromSecondsSinceReferenceDate(-1), Date());
}

TEST(UuidTest, IsLowerCaseVersionFourText)
{
    const QString uuid = makeLowercaseUuid();
    // The fixed 4 is the UUID version, and 8, 9, a or b carries the variant bits.
    static const QRegularExpression form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(form.match(uuid).hasMatch()) << uuid.toStdString();
    EXPECT_NE(uuid, makeLowercaseUuid());
}

} // namespace
} // namespace zav
