/*
 * Drives the message input with simulated key clicks and colour values, then reads back its text,
 * its send callback and its palette. A table covers Return and the keypad's Enter: a click either
 * calls onSend once and leaves the text alone, or leaves a line break and sends nothing. Two
 * further tests cover Control+Return with no callback set, and the colours, which are assigned to
 * fields first and take effect when applyPalette runs.
 */
#include "app/windows/conversation/MessageInputTextView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zav {
namespace {

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool sends;
};

class ComposerReturnKey : public testing::TestWithParam<KeyCase> {};

TEST_P(ComposerReturnKey, SendsOnlyWithControl)
{
    MessageInputTextView input;
    int sends = 0;
    input.onSend = [&] { ++sends; };
    input.setPlainText(QStringLiteral("hi"));
    // setPlainText leaves the cursor at the start, where a line break would give "\nhi" instead of
    // the expected "hi\n".
    input.moveCursor(QTextCursor::End);

    QTest::keyClick(&input, GetParam().key, GetParam().modifiers);

    EXPECT_EQ(sends, GetParam().sends ? 1 : 0) << GetParam().name;
    // toPlainText turns paragraph and line separators alike into "\n", so the check holds
    // whichever kind of break a modifier inserts.
    EXPECT_EQ(input.toPlainText(), GetParam().sends ? QStringLiteral("hi") : QStringLiteral("hi\n")) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, ComposerReturnKey,
                         testing::Values(KeyCase{"control", Qt::Key_Return, Qt::ControlModifier, true},
                                         KeyCase{"control and shift", Qt::Key_Return,
                                                 Qt::ControlModifier | Qt::ShiftModifier, true},
                                         KeyCase{"alone", Qt::Key_Return, Qt::NoModifier, false},
                                         KeyCase{"shift", Qt::Key_Return, Qt::ShiftModifier, false},
                                         KeyCase{"alt", Qt::Key_Return, Qt::AltModifier, false},
                                         KeyCase{"control with the keypad's Enter", Qt::Key_Enter,
                                                 Qt::ControlModifier | Qt::KeypadModifier, true},
                                         KeyCase{"the keypad's Enter alone", Qt::Key_Enter, Qt::KeypadModifier,
                                                 false}));

TEST(Composer, ControlReturnWithoutHandlerChangesNothing)
{
    // onSend stays unset, so the key click must be swallowed: neither a send nor a line break.
    MessageInputTextView input;
    input.setPlainText(QStringLiteral("hi"));
    QTest::keyClick(&input, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(input.toPlainText(), QStringLiteral("hi"));
}

TEST(Composer, PaletteColoursTheViewAndItsText)
{
    MessageInputTextView input;
    // The text goes in before the colours are set, so applyPalette has to recolour existing
    // characters and not just the format for the next typed one.
    input.setPlainText(QStringLiteral("typed before"));
    input.paletteTextColor = QColor(0x17, 0x3F, 0x86);
    input.paletteBackgroundColor = QColor(0x10, 0x20, 0x30);
    input.applyPalette();

    EXPECT_EQ(input.palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(input.palette().color(QPalette::Text), QColor(0x17, 0x3F, 0x86));
    QTextCursor first(input.document());
    // A cursor's charFormat describes the character before it, so stepping over the first letter
    // makes it report that letter's format.
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().foreground().color(), QColor(0x17, 0x3F, 0x86));
    EXPECT_EQ(input.currentCharFormat().foreground().color(), QColor(0x17, 0x3F, 0x86));

    // A system palette change (light to dark) keeps the conversation's colours.
    QPalette dark = input.palette();
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    input.setPalette(dark);
    EXPECT_EQ(input.palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));
}

} // namespace
} // namespace zav
