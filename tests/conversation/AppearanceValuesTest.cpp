/*
 * Pins down the conversions between what the appearance editor shows and the integers an
 * appearance holds. Size text becomes tenths of a point between 60 and 720 and is shown with one
 * decimal, while a QColor becomes a packed 0xRRGGBB value.
 */
#include "app/windows/conversation/AppearanceValues.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

struct SizeCase {
    const char* text;
    quint32 tenths;
};

class FontSizeText : public testing::TestWithParam<SizeCase> {};

TEST_P(FontSizeText, ReadsAsTenths)
{
    EXPECT_EQ(fontSizeTenthsFromText(QString::fromUtf8(GetParam().text)), GetParam().tenths) << GetParam().text;
}

// Text that does not read as a number from start to end gives 100, so a stray space or a decimal
// comma has that effect. A number is scaled by ten, rounded and clamped: 71.94 gives 719.4 and
// then 719, 5 gives 50 and is raised to 60, and the hexadecimal 0x1p3 is 8 and gives 80.
INSTANTIATE_TEST_SUITE_P(Table, FontSizeText,
                         testing::Values(SizeCase{"12", 120}, SizeCase{"12.25", 123}, // 122.5 away from zero
                                         SizeCase{"12.24", 122}, SizeCase{"5", 60}, SizeCase{"-3", 60},
                                         SizeCase{"6", 60}, SizeCase{"71.99", 720}, SizeCase{"71.94", 719},
                                         SizeCase{"72", 720}, SizeCase{"100", 720}, SizeCase{"1e3", 720},
                                         SizeCase{"1e400", 720}, SizeCase{"1e-400", 60}, SizeCase{"+11", 110},
                                         SizeCase{"inf", 720}, SizeCase{"nan", 720}, SizeCase{"-inf", 60},
                                         SizeCase{"0x1p3", 80}, SizeCase{"abc", 100}, SizeCase{" 12", 100},
                                         SizeCase{"12 ", 100}, SizeCase{"", 100}, SizeCase{"12,5", 100},
                                         SizeCase{"--5", 100}, SizeCase{"1.2.3", 100}));

TEST(FontSizeText, ShowsOneDecimal)
{
    EXPECT_EQ(fontSizeText(100), QStringLiteral("10.0"));
    EXPECT_EQ(fontSizeText(123), QStringLiteral("12.3"));
    EXPECT_EQ(fontSizeText(720), QStringLiteral("72.0"));
}

TEST(RgbValue, RoundsEachComponentToAByte)
{
    EXPECT_EQ(rgbValue(QColor(255, 0, 0)), 0xFF0000u);
    EXPECT_EQ(rgbValue(QColor(0x17, 0x3F, 0x86)), 0x173F86u);
    EXPECT_EQ(rgbValue(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), 0x808080u); // 127.5 goes up
    EXPECT_EQ(rgbValue(QColor::fromHsv(120, 255, 255)), 0x00FF00u);
    // An invalid QColor gives 0, the same value as black.
    EXPECT_EQ(rgbValue(QColor()), 0u);
    // A wide-gamut colour outside the byte range is clamped, never wrapped.
    EXPECT_EQ(rgbValue(QColor::fromRgbF(1.5f, -0.25f, 0.0f)), 0xFF0000u);
}

} // namespace
} // namespace zav
