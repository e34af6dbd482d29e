/*
 * Exercises the conversation window through its controller: view positions, tabs, drafts, sending,
 * the safety menu, appearance and scrolling. A test changes the ApplicationState it owns, passes
 * it to open() or render(), and reads the outcome from child widgets found by object name. User
 * actions go the other way, through closures such as onSend that the test sets on the controller
 * and records. These closures leave the state alone, so a test that needs the result of a send or
 * a block edits the state itself and renders again.
 */
#include "app/windows/conversation/ConversationStyle.h"
#include "app/windows/conversation/ConversationTabBar.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/conversation/MessageInputTextView.h"
#include "app/windows/conversation/MessageTranscriptTextView.h"
#include "tests/conversation/TranscriptTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TextLayout.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace zav {
namespace {

using test::transcriptMessage;

constexpr quint64 anna = 200001;
constexpr quint64 bob = 200002;
// Not in the contact list built by signedIn(), so the window has just the number to show.
constexpr quint64 stranger = 200009;

Contact contact(quint64 uin, const QString& displayName, const QString& alias,
                PresenceStatus presence = PresenceStatus::online)
{
    Contact result;
    result.uin = uin;
    result.displayName = displayName;
    result.localAlias = alias;
    result.presence = presence;
    return result;
}

ApplicationState signedIn()
{
    ApplicationState state;
    state.activeUIN = 100000;
    state.displayName = QStringLiteral("Me");
    // The alias, where there is one, is the name the window shows ahead of the display name: Anna,
    // not Anna Karlsson.
    state.contacts = {contact(anna, QStringLiteral("Anna Karlsson"), QStringLiteral("Anna")),
                      contact(bob, QStringLiteral("Bob"), {}, PresenceStatus::away)};
    return state;
}

class ConversationWindowTest : public testing::Test {
protected:
    ConversationWindowTest()
    {
        // The return value tells the controller whether the message was accepted; the attempt is
        // recorded in either case.
        controller.onSend = [this](quint64 peer, const QString& text) {
            sent.append({peer, text});
            return acceptSends;
        };
        controller.open(anna, state);
        controller.apply(defaultConversationAppearance());
    }

    template <typename T>
    T* child(const char* name) const
    {
        // A missing widget is reported but does not stop the test, since ASSERT cannot be used in
        // a function that returns a value; the null pointer goes back to the caller.
        T* found = controller.window()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString labelText(const char* name) const { return child<QLabel>(name)->text(); }
    MessageInputTextView* input() const { return child<MessageInputTextView>("input"); }
    MessageTranscriptTextView* transcript() const { return child<MessageTranscriptTextView>("transcript"); }
    void type(const QString& text) const
    {
        // Selecting the whole text first makes the insertion replace the draft, so a second call
        // does not append.
        input()->selectAll();
        input()->insertPlainText(text);
    }
    QAction* safetyItem(const char* name)
    {
        // The items take their text and enabled state from this update, so it has to run before a
        // test reads them.
        controller.menuNeedsUpdate();
        return controller.safetyMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Appends to what the peer already has. Numbering goes on from the current length, so
    // identifiers stay distinct across calls: after 25 messages for Anna the next is m200001-25.
    // The tests call render() afterwards to show the result.
    void addMessages(quint64 peer, int count, bool outgoing = false)
    {
        QList<ChatMessage> messages = state.conversations.messages(peer);
        for (int i = 0; i < count; ++i) {
            ChatMessage message = transcriptMessage(QStringLiteral("m%1-%2").arg(peer).arg(messages.size()), outgoing,
                                                    QStringLiteral("message number %1").arg(messages.size()));
            message.peerUIN = peer;
            messages.append(message);
        }
        state.conversations.setMessages(peer, messages);
    }

    ApplicationState state = signedIn();
    ConversationWindowController controller{anna};
    QList<std::pair<quint64, QString>> sent;
    bool acceptSends = true;
    test::BeepCounter beeps;
};

struct Frame {
    const char* name;
    QRect geometry;
};

// Joins the fixture with a table row, so the window is built anew for each frame that is checked.
class ConversationWindowLayout : public ConversationWindowTest, public testing::WithParamInterface<Frame> {};

TEST_P(ConversationWindowLayout, PlacesEachViewAtItsFrame)
{
    ASSERT_EQ(controller.window()->size(), QSize(716, 609));
    // geometry() is relative to the parent widget. The transcript sits inside transcriptFrame, so
    // its frame starts at 2, 2 and is 4 smaller both ways: 702 by 355 becomes 698 by 351.
    EXPECT_EQ(child<QWidget>(GetParam().name)->geometry(), GetParam().geometry) << GetParam().name;
}

// Frames for a 716 by 609 window, measured from its top-left corner.
INSTANTIATE_TEST_SUITE_P(Table, ConversationWindowLayout,
                         testing::Values(Frame{"transcriptFrame", QRect(7, 89, 702, 355)},
                                         Frame{"transcript", QRect(2, 2, 698, 351)},
                                         Frame{"searchField", QRect(529, 7, 180, 26)},
                                         Frame{"presenceIndicator", QRect(7, 45, 32, 32)},
                                         Frame{"detailsButton", QRect(510, 56, 96, 24)},
                                         Frame{"identityLabel", QRect(45, 40, 458, 42)},
                                         Frame{"inputFrame", QRect(7, 490, 607, 92)},
                                         Frame{"sendButton", QRect(621, 490, 88, 38)},
                                         Frame{"textColorButton", QRect(92, 451, 28, 32)},
                                         Frame{"appearanceButton", QRect(124, 451, 28, 32)},
                                         Frame{"backgroundButton", QRect(156, 451, 28, 32)},
                                         Frame{"emojiButton", QRect(188, 451, 28, 32)},
                                         Frame{"attachmentButton", QRect(220, 451, 28, 32)},
                                         Frame{"voiceButton", QRect(252, 451, 28, 32)},
                                         Frame{"historyButton", QRect(621, 451, 88, 32)},
                                         Frame{"deliveryLabel", QRect(7, 582, 607, 20)},
                                         Frame{"characterCountLabel", QRect(7, 457, 78, 20)},
                                         Frame{"tabs", QRect(7, 7, 60, 26)}));

TEST_F(ConversationWindowTest, MinimumSizeKeepsTheSideAndTranscriptProportions)
{
    EXPECT_EQ(controller.window()->minimumSize(), QSize(480, 420));
    controller.window()->show();
    controller.window()->resize(480, 420);
    // The transcript takes up the whole loss in height: 609 - 355 leaves 254 for the other rows,
    // and 420 - 254 is 166.
    EXPECT_EQ(child<QWidget>("transcriptFrame")->height(), 166);
    // 32 percent of 480 is 153.6, with a tolerance for whole pixels. At the width of 716 the same
    // share would be 229, but the field is 180 wide there.
    EXPECT_NEAR(child<QWidget>("searchField")->width(), 153.6, 1.0);
}

TEST_F(ConversationWindowTest, TabWidthFollowsTheLabelLength)
{
    // The expected widths fit 9 per character plus 24, held between 56 and 120. Two characters
    // come to 42 and are raised to 56, six give 78, and eleven come to 123 and are cut to 120.
    EXPECT_EQ(ConversationTabBar::segmentWidth(QStringLiteral("ab")), 56);
    EXPECT_EQ(ConversationTabBar::segmentWidth(QStringLiteral("abcdef")), 78);
    EXPECT_EQ(ConversationTabBar::segmentWidth(QStringLiteral("abcdefghijk")), 120);
    EXPECT_EQ(ConversationTabBar::segmentWidth(QStringLiteral("abcdefghijklmnop")), 120);
    EXPECT_EQ(ConversationTabBar::segmentWidth(QStringLiteral("ééé")), 56); // characters, not code units

    controller.open(stranger, state);
    const auto* tabs = child<ConversationTabBar>("tabs");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widthForSegment(0), 60); // "Anna"
    EXPECT_EQ(tabs->widthForSegment(1), 78); // "200009"
    EXPECT_EQ(tabs->width(), 138);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("200009"));
}

TEST_F(ConversationWindowTest, IdentityTitleAndPresenceOfAKnownAndAnUnknownPeer)
{
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Anna — Message Session"));
    EXPECT_EQ(labelText("identityLabel"), QStringLiteral("Anna\nUIN: 200001 · Online"));

    controller.open(bob, state);
    EXPECT_EQ(labelText("identityLabel"), QStringLiteral("Bob\nUIN: 200002 · Away"));

    // A peer without a contact entry is named by number and counts as offline.
    controller.open(stranger, state);
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("200009 — Message Session"));
    EXPECT_EQ(labelText("identityLabel"), QStringLiteral("200009\nUIN: 200009 · Offline"));
}

TEST_F(ConversationWindowTest, PeerNamesStayPlainText)
{
    state.contacts[0].localAlias = QStringLiteral("<b>A&B</b> [*]");
    controller.render(state);
    EXPECT_EQ(child<QLabel>("identityLabel")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(labelText("identityLabel").startsWith(QStringLiteral("<b>A&B</b> [*]\n")));
    const auto* tabs = child<ConversationTabBar>("tabs");
    // Qt reads a single ampersand in tab text as a shortcut mark, so it is doubled to be drawn.
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("<b>A&&B</b> [*]"));
    // Qt renders a tooltip that looks like markup as rich text, so the name is escaped here but
    // not in the label, which is set to plain text.
    EXPECT_TRUE(tabs->tabToolTip(0).contains(QStringLiteral("&lt;b&gt;A&amp;B&lt;/b&gt; [*] — UIN 200001")));
    // In a window title Qt treats [*] as the place of the modified mark; writing it twice makes it
    // a literal.
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("<b>A&B</b> [*][*] — Message Session"));
}

struct SendCase {
    const char* name;
    QString typed;
    std::optional<QString> sent; // nothing: refused with a beep
};

class ConversationSend : public ConversationWindowTest, public testing::WithParamInterface<SendCase> {};

TEST_P(ConversationSend, TrimsAndChecksTheText)
{
    const SendCase& c = GetParam();
    type(c.typed);
    child<QAbstractButton>("sendButton")->click();

    if (c.sent) {
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_EQ(sent.at(0).first, anna);
        EXPECT_EQ(sent.at(0).second, *c.sent);
        EXPECT_TRUE(input()->toPlainText().isEmpty());
        EXPECT_EQ(labelText("characterCountLabel"), QStringLiteral("Chars: 0"));
        EXPECT_EQ(beeps.count(), 0);
    } else {
        EXPECT_TRUE(sent.isEmpty()) << c.name;
        // A refused draft is kept as typed, with its outer spaces, not in the trimmed form.
        EXPECT_EQ(input()->toPlainText(), c.typed);
        EXPECT_EQ(beeps.count(), 1);
    }
}

// The limit is 16384 bytes of UTF-8, not characters. U+00E9 takes two bytes, so 8192 of them come
// to exactly 16384 and pass, while 8193 come to 16386 and are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversationSend,
    testing::Values(SendCase{"padded", QStringLiteral("  hello \n"), QStringLiteral("hello")},
                    SendCase{"blank", QStringLiteral("  \n \n  "), std::nullopt},
                    SendCase{"empty", QString(), std::nullopt},
                    SendCase{"16384 bytes", QString(16384, QLatin1Char('x')), QString(16384, QLatin1Char('x'))},
                    SendCase{"16385 bytes", QString(16385, QLatin1Char('x')), std::nullopt},
                    SendCase{"8193 two-byte letters", QString(8193, QChar(0xE9)), std::nullopt},
                    SendCase{"8192 two-byte letters", QString(8192, QChar(0xE9)), QString(8192, QChar(0xE9))}),
    [](const testing::TestParamInfo<SendCase>& info) {
        // GoogleTest accepts letters, digits and underscores in a test name, so other characters
        // are replaced: "16384 bytes" becomes 16384_bytes.
        return QString::fromLatin1(info.param.name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_")).toStdString();
    });

TEST_F(ConversationWindowTest, ControlReturnSendsFromTheComposer)
{
    type(QStringLiteral("hi"));
    QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).second, QStringLiteral("hi"));
}

TEST_F(ConversationWindowTest, RefusedMessageKeepsTheTextAndBeeps)
{
    // The closure still records the attempt but answers false, which the controller has to treat
    // like a refusal of its own: text and draft stay.
    acceptSends = false;
    type(QStringLiteral("to myself"));
    controller.sendAction();
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("to myself"));
    EXPECT_EQ(controller.draft(anna), QStringLiteral("to myself"));
    EXPECT_EQ(labelText("characterCountLabel"), QStringLiteral("Chars: 9"));
    EXPECT_EQ(beeps.count(), 1);
}

TEST_F(ConversationWindowTest, CounterCountsCharactersOfTheUntrimmedText)
{
    type(QStringLiteral("a b"));
    EXPECT_EQ(labelText("characterCountLabel"), QStringLiteral("Chars: 3"));
    // Five characters as a reader sees them: three spaces, the e with its combining accent, and
    // the thumb with its skin tone. Counting UTF-16 units would give 9.
    type(QStringLiteral(" e\u0301 👍🏽 "));
    EXPECT_EQ(labelText("characterCountLabel"), QStringLiteral("Chars: 5"));
}

TEST_F(ConversationWindowTest, DraftsComeBackPerTabAndTabsOnlyGrow)
{
    type(QStringLiteral("for Anna"));
    // Anna's draft has to be put away before the composer is emptied for Bob.
    controller.open(bob, state);
    EXPECT_TRUE(input()->toPlainText().isEmpty());
    EXPECT_EQ(labelText("characterCountLabel"), QStringLiteral("Chars: 0"));
    type(QStringLiteral("for Bob"));

    // Anna already has a tab, so this selects it and adds none; the order stays that of first
    // opening.
    controller.open(anna, state);
    EXPECT_EQ(controller.peers(), (QList<quint64>{anna, bob}));
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("for Anna"));
    EXPECT_EQ(labelText("characterCountLabel"), QStringLiteral("Chars: 8"));

    child<ConversationTabBar>("tabs")->setCurrentIndex(1);
    EXPECT_EQ(controller.peerUIN(), bob);
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("for Bob"));
}

TEST_F(ConversationWindowTest, ShownTabIsTheSelectedConversationAndClosingClearsIt)
{
    QList<std::optional<quint64>> selected;
    controller.onSelectConversation = [&](std::optional<quint64> peer) { selected.append(peer); };
    controller.open(bob, state);
    controller.selectTab(0);
    controller.selectTab(7); // no such tab
    controller.showWindow();
    controller.close();
    // Opening Bob and asking for tab 7 report nothing, and Anna is reported once although her tab
    // is selected and the window is then shown. Closing reports that no conversation is selected.
    EXPECT_EQ(selected, (QList<std::optional<quint64>>{anna, std::nullopt}));
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(ConversationWindowTest, ReportableMessagesAreTheLastTwentyIncomingWithServerIds)
{
    EXPECT_FALSE(safetyItem("conversation-report")->isEnabled());
    addMessages(anna, 25);
    addMessages(anna, 3, true);
    QList<ChatMessage> messages = state.conversations.messages(anna);
    // Indices 0 to 24 are incoming and 25 to 27 outgoing. Messages 23 and 24 lose their server
    // IDs, one made empty and one absent, which leaves 0 to 22; the last twenty of those are 3 to
    // 22.
    messages[24].serverID.reset();
    messages[23].serverID = QString();
    state.conversations.setMessages(anna, messages);
    controller.onReport = [](quint64, const QList<ChatMessage>&) {};
    controller.render(state);

    ASSERT_EQ(controller.reportableMessages().size(), 20);
    EXPECT_EQ(controller.reportableMessages().first().id, messages.at(3).id);
    EXPECT_EQ(controller.reportableMessages().last().id, messages.at(22).id);
    EXPECT_TRUE(safetyItem("conversation-report")->isEnabled());
}

TEST_F(ConversationWindowTest, SafetyMenuBlocksAndUnblocks)
{
    // Without an onSetBlocked closure the item is disabled; setting one is enough to enable it at
    // the next menu update.
    EXPECT_FALSE(safetyItem("conversation-block")->isEnabled());
    QList<std::pair<quint64, bool>> calls;
    controller.onSetBlocked = [&](quint64 peer, bool blocked) { calls.append({peer, blocked}); };
    EXPECT_EQ(safetyItem("conversation-block")->text(), QStringLiteral("Block User"));
    safetyItem("conversation-block")->trigger();

    // The label follows the rendered state: it turns to Unblock once blockedUINs holds the peer,
    // and the next trigger then passes false.
    state.blockedUINs.insert(anna);
    controller.render(state);
    EXPECT_EQ(safetyItem("conversation-block")->text(), QStringLiteral("Unblock User"));
    safetyItem("conversation-block")->trigger();
    EXPECT_EQ(calls, (QList<std::pair<quint64, bool>>{{anna, true}, {anna, false}}));
}

TEST_F(ConversationWindowTest, ButtonsCallTheirClosuresWithTheShownPeer)
{
    QList<QString> calls;
    controller.onShowDetails = [&](quint64 peer) { calls.append(QStringLiteral("details %1").arg(peer)); };
    controller.onShowHistory = [&](quint64 peer) { calls.append(QStringLiteral("history %1").arg(peer)); };
    // Switching after the closures are set shows that the buttons use the peer shown at the click,
    // not the one the window opened with.
    controller.open(bob, state);
    child<QAbstractButton>("detailsButton")->click();
    child<QAbstractButton>("historyButton")->click();
    EXPECT_EQ(calls, (QList<QString>{QStringLiteral("details 200002"), QStringLiteral("history 200002")}));
    EXPECT_EQ(child<QAbstractButton>("attachmentButton")->accessibleName(), QStringLiteral("Attach image or document"));
}

TEST_F(ConversationWindowTest, EmoticonReplacesTheSelection)
{
    type(QStringLiteral("hi there"));
    QTextCursor cursor = input()->textCursor();
    // The anchor stays at 3 while the position moves to 8, which selects "there".
    cursor.setPosition(3);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    input()->setTextCursor(cursor);
    controller.insertEmoji(ConversationWindowController::emoticons().at(2));
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("hi 😉"));
    EXPECT_EQ(ConversationWindowController::emoticons().size(), 5);
}

TEST_F(ConversationWindowTest, DeliveryLabelAndSearchFollowTheShownMessages)
{
    QList<ChatMessage> messages{transcriptMessage(QStringLiteral("1"), true, QStringLiteral("lunch?")),
                                transcriptMessage(QStringLiteral("2"), false, QStringLiteral("yes"))};
    messages[0].peerUIN = messages[1].peerUIN = anna;
    state.conversations.setMessages(anna, messages);
    controller.render(state);
    // The newest message is incoming, so the label has to come from the outgoing one before it.
    EXPECT_EQ(labelText("deliveryLabel"), QStringLiteral("Sent"));

    // The search text is trimmed and compared without regard to case. It leaves just the incoming
    // message, so the label has no outgoing message to describe.
    child<QLineEdit>("searchField")->setText(QStringLiteral(" YES "));
    EXPECT_EQ(transcript()->cards().size(), 1u);
    EXPECT_TRUE(labelText("deliveryLabel").isEmpty());

    // Blank once trimmed, which means no filter.
    child<QLineEdit>("searchField")->setText(QStringLiteral("   "));
    EXPECT_EQ(transcript()->cards().size(), 2u);
}

TEST_F(ConversationWindowTest, AttachmentLinksOpenThroughTheClosure)
{
    ChatMessage message = test::withAttachment(transcriptMessage(QStringLiteral("1"), false, {}), AttachmentKind::file,
                                               QStringLiteral("doc.pdf"), QStringLiteral("att"), 0, true);
    message.peerUIN = anna;
    state.conversations.setMessages(anna, {message});
    controller.render(state);
    QList<QString> opened;
    controller.onOpenAttachment = [&](quint64 peer, const ChatMessage& m) {
        opened.append(QStringLiteral("%1 %2").arg(peer).arg(m.id));
    };

    // Another scheme and an attachment that no message has are both refused without reaching the
    // closure, so opened ends up with the matching link and the click below.
    EXPECT_FALSE(controller.handleAttachmentLink(QStringLiteral("https://example.org/")));
    EXPECT_FALSE(controller.handleAttachmentLink(QStringLiteral("zav2-attachment:other")));
    EXPECT_TRUE(controller.handleAttachmentLink(QStringLiteral("zav2-attachment:att")));

    // A real click on the (unavailable) attachment line reaches the closure too.
    controller.window()->show();
    const QString text = transcript()->document()->toRawText();
    QTextCursor cursor(transcript()->document());
    // One past the start of the file name, to put the point inside the link's text. cursorRect()
    // gives viewport coordinates, which is why the click goes to the viewport.
    cursor.setPosition(text.indexOf(QStringLiteral("doc.pdf")) + 1);
    const QPoint point = transcript()->cursorRect(cursor).center();
    QTest::mouseClick(transcript()->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(opened, (QList<QString>{QStringLiteral("200001 1"), QStringLiteral("200001 1")}));
}

TEST_F(ConversationWindowTest, AppliedAppearanceColoursTheViewsAndAnInvalidOneGivesTheDefault)
{
    ConversationAppearance appearance = defaultConversationAppearance();
    appearance.historyBackgroundRGB = 0x102030;
    appearance.composerBackgroundRGB = 0x405060;
    // The composer takes this colour for its text too, as the palette check below shows.
    appearance.outgoingTextRGB = 0x708090;
    controller.apply(appearance);
    EXPECT_EQ(controller.appearance(), appearance);
    EXPECT_EQ(transcript()->backgroundColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(input()->palette().color(QPalette::Base), QColor(0x40, 0x50, 0x60));
    EXPECT_EQ(input()->palette().color(QPalette::Text), QColor(0x70, 0x80, 0x90));

    // 5 tenths is below the smallest size. The whole appearance then gives way to the default,
    // including the three valid colours.
    appearance.fontSizeTenths = 5;
    controller.apply(appearance);
    EXPECT_EQ(controller.appearance(), defaultConversationAppearance());
}

// The window keeps the font it worked out for an appearance; each applied appearance
// whose font differs must still reach the transcript and the composer.
TEST_F(ConversationWindowTest, TranscriptAndComposerTakeTheFontOfEachAppliedAppearance)
{
    addMessages(anna, 1);
    controller.render(state);
    // The first run of the first block is the sender's name, in the bold face of the font.
    const auto transcriptFont = [this] {
        return transcript()->document()->firstBlock().begin().fragment().charFormat().font();
    };

    ConversationAppearance appearance = defaultConversationAppearance();
    // The changes build on one another: the second keeps the 14 point size, the third keeps the
    // mono fallback, and the last returns to the start.
    const std::function<void(ConversationAppearance&)> changes[] = {
        [](ConversationAppearance& a) { a.fontSizeTenths = 140; },
        [](ConversationAppearance& a) { a.fallbackFamily = ConversationFontFallback::mono; },
        [](ConversationAppearance& a) { a.preferredFont = QStringLiteral("Liberation Serif"); },
        [](ConversationAppearance& a) { a = defaultConversationAppearance(); },
    };
    for (const auto& change : changes) {
        change(appearance);
        controller.apply(appearance);
        // The expectation is worked out by conversationFont itself, so the test does not depend on
        // Liberation Serif being installed.
        const QFont expected = conversationFont(appearance);
        SCOPED_TRACE(expected.toString().toStdString());
        EXPECT_EQ(input()->font().family(), expected.family());
        EXPECT_EQ(input()->font().pointSizeF(), expected.pointSizeF());
        EXPECT_EQ(transcriptFont().family(), expected.family());
        EXPECT_EQ(transcriptFont().pixelSize(), expected.pixelSize());
        EXPECT_TRUE(transcriptFont().bold());
    }
}

// The size in tenths of a point draws the composer and the transcript at exactly that size,
// a point being a pixel of the windows' look: 12.3 stays 12.3, never rounded to 12.
TEST_F(ConversationWindowTest, TheFontSizeIsInPoints)
{
    addMessages(anna, 1);
    controller.render(state);
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // Converts a font's points to pixels at the screen's resolution. At 96 dots per inch, a size
    // of 12.3 needs a font of 9.225 points: 9.225 * 96 / 72 is 12.3.
    const auto pixels = [dpi](const QFont& font) { return font.pointSizeF() * dpi / 72; };
    for (const quint32 tenths : {60u, 100u, 123u, 125u, 720u}) {
        SCOPED_TRACE(tenths);
        ConversationAppearance appearance = defaultConversationAppearance();
        appearance.fontSizeTenths = tenths;
        controller.apply(appearance);
        EXPECT_NEAR(pixels(input()->font()), tenths / 10.0, 1e-6);
        QTextCursor message(transcript()->document());
        // Goes to the end of the document to reach the message's own text, as the sender's name at
        // the start is in the bold face.
        message.movePosition(QTextCursor::End);
        message.movePosition(QTextCursor::PreviousCharacter);
        EXPECT_NEAR(pixels(message.charFormat().font()), tenths / 10.0, 1e-6);
    }
}

TEST_F(ConversationWindowTest, RefusedAppearanceUpdateIsShownInAnAlert)
{
    test::ScriptedAlertPresenter alerts;
    // Answers are used in order: the first is for the editor, the second for the failure alert.
    alerts.answer(alertSecondButtonReturn); // Reset
    alerts.answer(alertFirstButtonReturn);  // OK on the failure
    // Held back so that the test can report the failure after the click has returned, as a late
    // reply would.
    ConversationWindowController::Completion pending;
    controller.onUpdateAppearance = [&](quint64 peer, const ConversationAppearance& appearance, bool reset,
                                        ConversationWindowController::Completion completion) {
        EXPECT_EQ(peer, anna);
        EXPECT_TRUE(reset);
        EXPECT_EQ(appearance, defaultConversationAppearance());
        pending = std::move(completion);
    };
    child<QAbstractButton>("textColorButton")->click();
    ASSERT_TRUE(pending);
    pending(QStringLiteral("historyUnavailable"));

    // The store's reason is a case name: the user is told in a sentence instead.
    ASSERT_EQ(alerts.recorded().size(), 2);
    EXPECT_EQ(alerts.recorded().at(1).request.messageText, QStringLiteral("Conversation Appearance Not Saved"));
    EXPECT_EQ(alerts.recorded().at(1).request.informativeText,
              QStringLiteral("The new appearance could not be saved on the server. Check that you are connected, "
                             "then try again."));
    EXPECT_TRUE(alerts.scriptFinished());
}

TEST_F(ConversationWindowTest, ReaderKeepsTheirPlaceWhileNewsArrives)
{
    controller.window()->show();
    addMessages(anna, 200);
    controller.render(state);
    QScrollBar* bar = transcript()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()); // following the end

    // A third of the way down is away from the end, so the view has to hold its place from here
    // on.
    bar->setValue(bar->maximum() / 3);
    const int reading = bar->value();
    // Neither a presence change nor the same appearance applied again touches the messages, so the
    // scroll position must not move.
    state.contacts[0].presence = PresenceStatus::away; // presence changes alone
    controller.render(state);
    controller.apply(defaultConversationAppearance());
    EXPECT_EQ(bar->value(), reading);
    // The count of 201 below shows that the message was added, though the view stayed where it
    // was.
    addMessages(anna, 1);
    controller.render(state);
    EXPECT_EQ(bar->value(), reading);
    EXPECT_EQ(transcript()->cards().size(), 201u);

    // Back at the end, the reader follows new messages again.
    bar->setValue(bar->maximum());
    addMessages(anna, 1);
    controller.render(state);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), reading);
}

// The reader's place holds against what others write, not against what the user sends.
TEST_F(ConversationWindowTest, WhatTheUserSendsShowsAfterScrollingUp)
{
    controller.window()->show();
    addMessages(anna, 200);
    controller.render(state);
    QScrollBar* bar = transcript()->verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        bar->setValue(bar->maximum() / 3);
        type(QStringLiteral("reply %1").arg(round));
        controller.sendAction();
        // The fixture's onSend closure just records the text, so the sent message is put into the
        // state here, marked as outgoing.
        addMessages(anna, 1, true);
        controller.render(state);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    EXPECT_EQ(sent.size(), 3);
}

// The scroll range settles only after the rendering that changed the text: the layout
// finishes, the scroll bar comes or goes, the window is resized. A reader following the end
// must still be at it when that is done, and must go on following what comes after.
TEST_F(ConversationWindowTest, AReaderAtTheEndStaysThereWhileTheTextIsLaidOut)
{
    controller.window()->show();
    const QString paragraph = QStringLiteral("a long line of words that wraps in the transcript ").repeated(12);
    QList<ChatMessage> messages;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const qsizetype number = messages.size();
            ChatMessage message = transcriptMessage(QStringLiteral("long-%1").arg(number), number % 2, paragraph);
            message.peerUIN = anna;
            messages.append(message);
        }
        state.conversations.setMessages(anna, messages);
        controller.render(state);
    };
    QScrollBar* bar = transcript()->verticalScrollBar();
    const auto expectAtTheEnd = [&](const char* after) {
        // A failed ASSERT leaves this lambda and not the test, so the later steps still run.
        ASSERT_TRUE(test::processEventsUntilTextSettled(*transcript())) << after;
        EXPECT_GT(bar->maximum(), 0) << after;
        EXPECT_EQ(bar->value(), bar->maximum()) << after;
    };

    add(30);
    expectAtTheEnd("the first rendering");
    // The word is in every paragraph, so no message is filtered out, and the filter stays on for
    // the steps that follow.
    child<QLineEdit>("searchField")->setText(QStringLiteral("words"));
    expectAtTheEnd("a search, which lays the whole text out again");
    for (int sent = 0; sent < 3; ++sent) {
        add(1);
        expectAtTheEnd("a new message");
    }
    // From a width of 716 this gives 566, still above the minimum of 480, so the resize is not cut
    // short.
    controller.window()->resize(controller.window()->width() - 150, controller.window()->height());
    expectAtTheEnd("a narrower window, whose lines wrap into more");
    add(1);
    expectAtTheEnd("a new message in the narrower window");
}

TEST_F(ConversationWindowTest, SwitchingTabsRestoresWhereTheReaderLeft)
{
    controller.window()->show();
    addMessages(anna, 200);
    addMessages(bob, 200);
    controller.render(state);
    QScrollBar* bar = transcript()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int reading = bar->value();

    // Anna's scroll position has to be stored for her before Bob's messages replace the text, or
    // there would be nothing to return to.
    controller.open(bob, state);
    EXPECT_EQ(bar->value(), bar->maximum()); // first visit: the end
    controller.selectTab(0);
    EXPECT_EQ(bar->value(), reading);
}

} // namespace
} // namespace zav
