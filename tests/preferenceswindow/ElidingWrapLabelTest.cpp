/*
 * Checks which lines of a wrapped text fit a given size and that an ellipsis marks text left over,
 * first with the layout function alone and then with the size the preferences window gives its
 * blocked-users summary.
 */
#include "app/theme/ClassicTheme.h"
#include "app/windows/preferences/ElidingWrapLabel.h"
#include "tests/preferenceswindow/PreferencesWindowTestSupport.h"

#include <QFontMetricsF>

namespace zav::test {
namespace {

constexpr QChar ellipsis(0x2026);

TEST(ElidingWrapLabelTest, onlyTextBeyondTheLastLineIsCut)
{
    const QFont font = ClassicTheme::font();
    const QFontMetricsF metrics(font);
    // The cast drops the fraction, so one pixel is added to make room for two full lines: a
    // spacing of 15.6 gives 31.2, then 31, then 32, still far from the 46.8 of three lines.
    const int twoLines = static_cast<int>(metrics.lineSpacing() * 2) + 1;
    const QSize size(390, twoLines);
    QStringList names;
    // Forty names of 16 characters, far more than two lines of 390 pixels can hold.
    for (int uin = 100001; uin < 100041; ++uin)
        names << QStringLiteral("Contact (%1)").arg(uin);

    struct Case {
        const char* name;
        QString text;
        int lines;
        bool elided;
    };
    const Case cases[] = {
        {"one short line", QStringLiteral("No blocked users."), 1, false},
        {"a long list", names.join(", "), 2, true},
        {"a line break in a name", QStringLiteral("Two\nLines (100001)"), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = ElidingWrapLabel::visibleLines(c.text, font, size);
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines.last().endsWith(ellipsis), c.elided);
        // The limit also holds for the last line with its ellipsis.
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), size.width());
        // Joining uncut lines with spaces must return the whole text, with a line break in it
        // shown as a space.
        if (!c.elided)
            EXPECT_EQ(lines.join(' '), QString(c.text).replace('\n', ' '));
        else
            EXPECT_TRUE(c.text.startsWith(lines.first()));
    }
}

TEST_F(PreferencesWindowFixture, theBlockedSummaryEndsItsLastLineWithAnEllipsis)
{
    ApplicationState state;
    state.activeUIN = 100000;
    for (quint64 uin = 200001; uin < 200060; ++uin)
        state.blockedUINs.insert(uin);
    window.update(state);
    const auto& summary = control<QLabel>(window, QStringLiteral("blockedSummary"));
    // The label keeps the complete list of 59 numbers as its text; the cut belongs to the layout.
    EXPECT_TRUE(summary.text().endsWith(QStringLiteral("200059")));
    const QStringList lines = ElidingWrapLabel::visibleLines(summary.text(), summary.font(), summary.size());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(ellipsis));
}

} // namespace
} // namespace zav::test
