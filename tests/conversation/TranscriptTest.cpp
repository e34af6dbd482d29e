/*
 * Renders lists of chat messages into a text view and checks the characters, formats, cards,
 * delivery state and attachment map that result. Some tests compare with literal text, where a
 * message reads as a header, a line separator, its body and a paragraph separator. The others
 * bring one renderer to a list in steps and compare it with a new renderer that gets the same list
 * at once. A renderer remembers what it showed last, so a repeated render can leave the document
 * unchanged, update it in place or rebuild it, and the outcome is checked along with the content.
 */
#include "app/windows/conversation/TranscriptRenderer.h"
#include "tests/conversation/TranscriptTestSupport.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace zav {
namespace {

using test::transcriptMessage;
using test::withAttachment;

// Header and body share one paragraph and are split by the line separator; the paragraph separator
// ends it. Expected strings use these two characters because toRawText keeps them, where
// toPlainText would turn both into "\n".
const QString separator(QChar::LineSeparator);
const QString paragraph(QChar::ParagraphSeparator);

TranscriptStyle style()
{
    TranscriptStyle style;
    style.ownerName = QStringLiteral("Me");
    style.peerLabel = QStringLiteral("Alias");
    style.regularFont = QFont(QStringLiteral("Liberation Sans"));
    // A size in pixels keeps the layout independent of the screen's resolution, which matters to
    // the fixed sample points in the card painting test.
    style.regularFont.setPixelSize(10);
    style.boldFont = style.regularFont;
    style.boldFont.setBold(true);
    // The text colours are also the accent colours of the cards, so one value is checked in both
    // places.
    style.incomingText = QColor(0x22, 0x22, 0x22);
    style.outgoingText = QColor(0x17, 0x3F, 0x86);
    style.incomingBackground = QColor(0xF2, 0xF8, 0xEF);
    style.outgoingBackground = QColor(0xF1, 0xF5, 0xFF);
    return style;
}

// Two transcripts hold the same text when every paragraph has the same characters, the
// same paragraph format and the same runs of character formats.
void expectSameDocument(const QTextDocument& actual, const QTextDocument& expected)
{
    // With unequal counts the two block iterators would fall out of step, so the comparison stops
    // here. A fatal check leaves just this function; the calling test goes on.
    ASSERT_EQ(actual.blockCount(), expected.blockCount());
    QTextBlock a = actual.begin();
    for (QTextBlock e = expected.begin(); e.isValid(); e = e.next(), a = a.next()) {
        SCOPED_TRACE(e.blockNumber());
        EXPECT_EQ(a.text(), e.text());
        EXPECT_TRUE(a.blockFormat() == e.blockFormat());
        // An empty paragraph has no fragments, so its character format can be compared only on the
        // block itself.
        EXPECT_TRUE(a.charFormat() == e.charFormat());
        QTextBlock::iterator run = a.begin();
        for (QTextBlock::iterator expectedRun = e.begin(); !expectedRun.atEnd(); ++expectedRun, ++run) {
            // Stops before a fragment is read past the end when the actual paragraph has fewer
            // runs than expected.
            ASSERT_FALSE(run.atEnd());
            EXPECT_EQ(run.fragment().text(), expectedRun.fragment().text());
            EXPECT_TRUE(run.fragment().charFormat() == expectedRun.fragment().charFormat());
        }
        // Catches the opposite case, extra runs in the actual paragraph, which the loop over the
        // expected runs would not notice.
        EXPECT_TRUE(run.atEnd());
    }
}

class Transcript : public testing::Test {
protected:
    // Passes the same conversation number each time, so a second call in one test is an update of
    // the transcript already shown and not a switch to another one.
    TranscriptRenderer::Outcome show(const QList<ChatMessage>& messages, const QString& query = {})
    {
        return renderer.render(200001, messages, transcriptStyle, query);
    }
    QString text() const { return view.document()->toRawText(); }

    // Declared before the renderer, which holds a pointer to it, so that the view is built first
    // and destroyed last.
    MessageTranscriptTextView view;
    TranscriptRenderer renderer{&view};
    // Read again at each show, so a test changes the style by assigning to it beforehand.
    TranscriptStyle transcriptStyle = style();
};

TEST_F(Transcript, IncomingBlockReadsHeaderSeparatorTextAndLineEnd)
{
    // The last two numbers are hour and minute: 15 and 7 read as 3:07 PM, and hour 0 reads as 12
    // AM.
    show({transcriptMessage(QStringLiteral("a"), false, QStringLiteral("hello"), 15, 7),
          transcriptMessage(QStringLiteral("b"), false, QStringLiteral("late"), 0, 5)});

    EXPECT_EQ(text(), QStringLiteral("Alias  3:07 PM") + separator + QStringLiteral("hello") + paragraph +
                          QStringLiteral("Alias  12:05 AM") + separator + QStringLiteral("late") + paragraph);
    ASSERT_EQ(view.cards().size(), 2u);
    EXPECT_EQ(view.cards()[0].location, 0);
    // The header "Alias  3:07 PM" has 14 characters, the line separator 1, "hello" 5 and the
    // paragraph separator 1, which makes 21. The next card therefore starts at 21, with no gap in
    // the text between them.
    EXPECT_EQ(view.cards()[0].length, 21);
    EXPECT_EQ(view.cards()[0].background, transcriptStyle.incomingBackground);
    EXPECT_EQ(view.cards()[0].accent, transcriptStyle.incomingText);
    EXPECT_EQ(view.cards()[1].location, 21);
    // Both messages are incoming, and a delivery state comes from outgoing ones alone.
    EXPECT_FALSE(renderer.lastDelivery().has_value());
}

TEST_F(Transcript, FormatsHeaderBoldAndParagraphsIndented)
{
    show({transcriptMessage(QStringLiteral("a"), false, QStringLiteral("line one\nline two"))});

    const QTextBlock first = view.document()->firstBlock();
    EXPECT_EQ(first.blockFormat().leftMargin(), 10);
    EXPECT_EQ(first.blockFormat().rightMargin(), 10);
    EXPECT_EQ(first.blockFormat().topMargin(), 10);
    EXPECT_EQ(first.blockFormat().bottomMargin(), 5);
    // The first run of the first paragraph is the header, hence bold; the second paragraph begins
    // directly with message text in the regular font.
    EXPECT_TRUE(first.begin().fragment().charFormat().font().bold());
    // The second line of the message is its own paragraph with the same style.
    const QTextBlock second = first.next();
    EXPECT_EQ(second.text(), QStringLiteral("line two"));
    EXPECT_EQ(second.blockFormat().leftMargin(), 10);
    EXPECT_FALSE(second.begin().fragment().charFormat().font().bold());
    EXPECT_EQ(second.begin().fragment().charFormat().foreground().color(), transcriptStyle.incomingText);
    // A block's length includes its separator, so one card covers both paragraphs of the message:
    // 14 + 1 + 8 + 1 = 24 for the first and 8 + 1 = 9 for the second, 33 together.
    EXPECT_EQ(view.cards()[0].length, first.length() + second.length());
}

TEST_F(Transcript, OutgoingHeaderCarriesTheDeliveryWord)
{
    struct Case {
        DeliveryState delivery;
        const char* word;
    };
    for (const Case& c : {Case{DeliveryState::queued, "Queued"}, Case{DeliveryState::serverAccepted, "Sent"},
                          Case{DeliveryState::recipientDelivered, "Delivered"},
                          Case{DeliveryState::permanentlyFailed, "Failed"}}) {
        // The same message is shown again with another delivery state, so from the second case on
        // the word has to be replaced in an existing transcript.
        show({transcriptMessage(QStringLiteral("o"), true, QStringLiteral("hi"), 9, 30, c.delivery)});
        EXPECT_EQ(text(), QStringLiteral("Me  9:30 AM   ") + QLatin1String(c.word) + separator + QStringLiteral("hi") +
                              paragraph);
        EXPECT_EQ(renderer.lastDelivery(), c.delivery);
        EXPECT_EQ(view.cards()[0].background, transcriptStyle.outgoingBackground);
    }
}

TEST_F(Transcript, PeerTextIsNeverReadAsMarkup)
{
    // Holds a tag, an entity and a link in the transcript's own attachment scheme. Each must
    // appear character for character; a parsed entity would shorten "&amp;" to "&", and a parsed
    // link could pass for a real attachment.
    const QString hostile = QStringLiteral("<b>bold</b> &amp; <a href=\"zav2-attachment:x\">link</a>");
    transcriptStyle.peerLabel = QStringLiteral("<i>name</i>");
    show({transcriptMessage(QStringLiteral("a"), false, hostile)});

    EXPECT_TRUE(text().contains(hostile));
    EXPECT_TRUE(text().startsWith(QStringLiteral("<i>name</i>  ")));
    // Looks at every run and not just the text, since an anchor is a property of the format and
    // would not show in the characters.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            EXPECT_FALSE(fragment.fragment().charFormat().isAnchor());
    }
}

struct AttachmentCase {
    AttachmentKind kind;
    // Milliseconds; the rows that are not voice messages pass 0 and their lines show no length.
    quint32 duration;
    bool unavailable;
    const char* line;
};

// Transcript already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class TranscriptAttachment : public Transcript, public testing::WithParamInterface<AttachmentCase> {};

TEST_P(TranscriptAttachment, LineIsALinkToTheAttachmentKey)
{
    const AttachmentCase& c = GetParam();
    show({withAttachment(transcriptMessage(QStringLiteral("m1"), false, {}), c.kind, QStringLiteral("file.bin"),
                         QStringLiteral("att-7"), c.duration, c.unavailable)});

    EXPECT_EQ(text(), QStringLiteral("Alias  9:30 AM") + separator + QString::fromUtf8(c.line) + paragraph);
    QTextCursor cursor(view.document());
    // A cursor reports the format of the character before it, so one past the bracket reads the
    // bracket itself. The link thus starts at "[" and not at the file name.
    cursor.setPosition(text().indexOf(QLatin1Char('[')) + 1);
    EXPECT_EQ(cursor.charFormat().anchorHref(), QStringLiteral("zav2-attachment:att-7"));
    EXPECT_TRUE(cursor.charFormat().fontUnderline());
    // The key in the link is also the key of this map, which is how a link leads back to its
    // message.
    EXPECT_EQ(renderer.attachmentMessages().value(QStringLiteral("att-7")).id, QStringLiteral("m1"));
}

// The voice rows fix the rounding and layout of the length. 65000 ms is 65 seconds, or 1:05; 999
// ms is cut down to 0:00 rather than rounded up; 600000 ms shows 10:00, so minutes may take two
// digits but are not padded to two. An unavailable file keeps its link and changes just the last
// word.
INSTANTIATE_TEST_SUITE_P(
    Table, TranscriptAttachment,
    testing::Values(AttachmentCase{AttachmentKind::file, 0, false, "[Document] file.bin — open/save"},
                    AttachmentCase{AttachmentKind::image, 0, false, "[Image] file.bin — open/save"},
                    AttachmentCase{AttachmentKind::voice, 65000, false, "[Voice 1:05] file.bin — open/save"},
                    AttachmentCase{AttachmentKind::voice, 600000, false, "[Voice 10:00] file.bin — open/save"},
                    AttachmentCase{AttachmentKind::voice, 999, false, "[Voice 0:00] file.bin — open/save"},
                    AttachmentCase{AttachmentKind::file, 0, true, "[Document] file.bin — unavailable"}));

TEST_F(Transcript, AttachmentWithoutIdIsKeyedByTheMessageAndFollowsItsText)
{
    // An empty attachment id would give messages without one the same key, so the message's own id
    // takes its place.
    show({withAttachment(transcriptMessage(QStringLiteral("m1"), true, QStringLiteral("see")), AttachmentKind::image,
                         QStringLiteral("p.png"), {})});
    // The attachment line follows the text directly, with no separator in between.
    EXPECT_TRUE(text().contains(QStringLiteral("see[Image] p.png — open/save")));
    EXPECT_TRUE(renderer.attachmentMessages().contains(QStringLiteral("m1")));
}

TEST_F(Transcript, SameAttachmentKeyMapsToTheLaterMessage)
{
    const ChatMessage first = withAttachment(transcriptMessage(QStringLiteral("m1"), false, {}), AttachmentKind::file,
                                             QStringLiteral("a"), QStringLiteral("same"));
    const ChatMessage second = withAttachment(transcriptMessage(QStringLiteral("m2"), false, {}), AttachmentKind::file,
                                              QStringLiteral("b"), QStringLiteral("same"));
    // Both messages claim the key "same", and the one later in the list wins.
    show({first, second});
    EXPECT_EQ(renderer.attachmentMessages().value(QStringLiteral("same")).id, QStringLiteral("m2"));

    // When the later one goes, the key leads to the earlier one again.
    show({first});
    EXPECT_EQ(renderer.attachmentMessages().value(QStringLiteral("same")).id, QStringLiteral("m1"));
    show({});
    EXPECT_TRUE(renderer.attachmentMessages().isEmpty());
}

TEST_F(Transcript, SearchShowsMatchingTextOrFileNameAndFollowsTheShownDelivery)
{
    const QList<ChatMessage> messages{
        transcriptMessage(QStringLiteral("1"), true, QStringLiteral("Lunch today?"), 9, 0),
        withAttachment(transcriptMessage(QStringLiteral("2"), false, QStringLiteral("here")), AttachmentKind::file,
                       QStringLiteral("Menu.PDF"), QStringLiteral("x")),
        transcriptMessage(QStringLiteral("3"), false, QStringLiteral("nothing"))};

    // Matches "Menu.PDF" regardless of case. The text of that message is "here", so the file name
    // alone brings it up.
    show(messages, QStringLiteral("menu"));
    EXPECT_EQ(view.cards().size(), 1u);
    EXPECT_TRUE(text().contains(QStringLiteral("Menu.PDF")));
    EXPECT_FALSE(renderer.lastDelivery().has_value()); // the outgoing message is hidden

    show(messages, QStringLiteral("LUNCH"));
    EXPECT_EQ(view.cards().size(), 1u);
    EXPECT_EQ(renderer.lastDelivery(), DeliveryState::serverAccepted);
    // The map follows what is shown: the message with the attachment does not match this query, so
    // its key is gone too.
    EXPECT_TRUE(renderer.attachmentMessages().isEmpty());

    // Without a query the messages hidden before must come back.
    show(messages);
    EXPECT_EQ(view.cards().size(), 3u);
}

TEST_F(Transcript, EmptyConversationHasNoTextAndNoCards)
{
    // Something is shown first, so the empty list has to clear text, cards and delivery state that
    // really exist.
    show({transcriptMessage(QStringLiteral("1"), true, QStringLiteral("x"))});
    show({});
    EXPECT_TRUE(view.document()->isEmpty());
    EXPECT_TRUE(view.cards().empty());
    EXPECT_FALSE(renderer.lastDelivery().has_value());
}

// Whatever way the renderer reached a list of messages, it must show exactly what a
// fresh render of that list shows.
struct Step {
    const char* name;
    // Receives the list already shown and returns the one to show next.
    std::function<QList<ChatMessage>(QList<ChatMessage>)> change;
    // Checked along with the content: a full rebuild would produce the right document but still
    // fail a row that expects an update in place.
    TranscriptRenderer::Outcome outcome;
};

class TranscriptUpdate : public testing::TestWithParam<Step> {};

TEST_P(TranscriptUpdate, MatchesAFreshRender)
{
    QList<ChatMessage> before;
    // Even numbers are outgoing and odd ones incoming, so message 4 is the last outgoing one.
    // Message 3 carries the one attachment, under the key "k". The rows of the table rely on these
    // positions.
    for (int i = 0; i < 6; ++i) {
        ChatMessage message = transcriptMessage(QString::number(i), i % 2 == 0, QStringLiteral("text %1").arg(i), 10, i,
                                                DeliveryState::queued);
        if (i == 3)
            message = withAttachment(message, AttachmentKind::image, QStringLiteral("i.png"), QStringLiteral("k"));
        before.append(message);
    }
    const QList<ChatMessage> after = GetParam().change(before);

    MessageTranscriptTextView steppedView;
    TranscriptRenderer stepped(&steppedView);
    stepped.render(1, before, style(), {});
    // The second render on the same renderer is the one under test; the first just gives it a
    // state to start from.
    EXPECT_EQ(stepped.render(1, after, style(), {}), GetParam().outcome);

    // A view and a renderer with no history show what the list should look like.
    MessageTranscriptTextView freshView;
    TranscriptRenderer fresh(&freshView);
    fresh.render(1, after, style(), {});

    expectSameDocument(*steppedView.document(), *freshView.document());
    EXPECT_EQ(steppedView.cards(), freshView.cards());
    EXPECT_EQ(stepped.lastDelivery(), fresh.lastDelivery());
    EXPECT_EQ(stepped.attachmentMessages().keys(), fresh.attachmentMessages().keys());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TranscriptUpdate,
    testing::Values(
        Step{"nothing", [](QList<ChatMessage> m) { return m; }, TranscriptRenderer::Outcome::unchanged},
        Step{"append",
             [](QList<ChatMessage> m) {
                 // Adds an incoming message, so the last delivery state must stay that of message
                 // 4.
                 m.append(transcriptMessage(QStringLiteral("new"), false, QStringLiteral("fresh")));
                 return m;
             },
             TranscriptRenderer::Outcome::updatedInPlace},
        Step{"last delivered",
             [](QList<ChatMessage> m) {
                 // Message 4 is the last outgoing one, so both its header and lastDelivery have to
                 // change.
                 m[4].delivery = DeliveryState::recipientDelivered;
                 return m;
             },
             TranscriptRenderer::Outcome::updatedInPlace},
        Step{"early accepted",
             [](QList<ChatMessage> m) {
                 // An earlier outgoing message changes: its header gets a longer or shorter word,
                 // which moves the cards after it, while lastDelivery stays queued.
                 m[0].delivery = DeliveryState::serverAccepted;
                 return m;
             },
             TranscriptRenderer::Outcome::updatedInPlace},
        Step{"attachment gone",
             [](QList<ChatMessage> m) {
                 // Changes the attachment line in the middle of the transcript; the key "k" stays
                 // in the map.
                 m[3].attachment->unavailable = true;
                 return m;
             },
             TranscriptRenderer::Outcome::updatedInPlace},
        Step{"shorter",
             [](QList<ChatMessage> m) {
                 // Leaves messages 0 and 1. The attachment of message 3 goes with the rest, so its
                 // key must leave the map, and lastDelivery falls back to message 0.
                 m.resize(2);
                 return m;
             },
             TranscriptRenderer::Outcome::updatedInPlace}),
    [](const testing::TestParamInfo<Step>& info) {
        // Test names may hold letters, digits and underscores but no spaces, so "early accepted"
        // becomes "early_accepted".
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

// The store changes a long conversation in place: the copy it hands over shares every chunk
// of messages that the change did not touch. A change in any chunk, shared ones passed over
// or not, must still show as a fresh render of the same list shows it.
TEST(TranscriptOfASharedConversation, ChangesInAnyChunkMatchAFreshRender)
{
    // Three full chunks and a last one with 10 messages, so the list has both full and partly
    // filled chunks.
    constexpr qsizetype length = 3 * MessageList::chunkCapacity + 10;
    MessageList before;
    for (qsizetype i = 0; i < length; ++i)
        before.append(transcriptMessage(QString::number(i), i % 2 == 0, QStringLiteral("text %1").arg(i), 10,
                                        int(i % 60), DeliveryState::queued));

    // Picks the very first message, one shortly after it, the first of the second chunk, one 40
    // places further on and the last of all, so that changes fall on chunk borders as well as
    // between them.
    const qsizetype changedIndexes[] = {0, 5, MessageList::chunkCapacity, MessageList::chunkCapacity + 40,
                                        length - 1};
    for (const qsizetype index : changedIndexes) {
        SCOPED_TRACE(index);
        // Each round starts again from the untouched list, so its one replaced message and one
        // appended message are the whole difference.
        MessageList after = before;
        ChatMessage changed = after.at(index);
        changed.delivery = DeliveryState::serverAccepted;
        after.replace(index, changed);
        // Appending in the same step makes the renderer handle a change at the given index and
        // growth at the end in one render.
        after.append(transcriptMessage(QStringLiteral("new"), false, QStringLiteral("fresh")));

        MessageTranscriptTextView steppedView;
        TranscriptRenderer stepped(&steppedView);
        stepped.render(1, before, style(), {});
        EXPECT_EQ(stepped.render(1, after, style(), {}), TranscriptRenderer::Outcome::updatedInPlace);

        MessageTranscriptTextView freshView;
        TranscriptRenderer fresh(&freshView);
        fresh.render(1, after, style(), {});
        expectSameDocument(*steppedView.document(), *freshView.document());
        EXPECT_EQ(steppedView.cards(), freshView.cards());
        EXPECT_EQ(stepped.lastDelivery(), fresh.lastDelivery());
    }
}

// A burst reaches the transcript a few messages per render or all in one; either way it
// must read as one render of the whole list does.
TEST(TranscriptOfABurst, ArrivingInPartsMatchesOneRender)
{
    const QDateTime nineThirty(QDate(2026, 3, 14), QTime(9, 30));
    QList<ChatMessage> messages;
    // Overrides the time set by the helper, so the hour and minute passed for message 2 have no
    // effect; the offset decides.
    const auto add = [&](ChatMessage message, qint64 millisecondsAfterNineThirty) {
        message.timestamp = Date::fromDateTime(nineThirty.addMSecs(millisecondsAfterNineThirty));
        messages.append(message);
    };
    add(transcriptMessage(QStringLiteral("1"), false, QStringLiteral("first")), 0);
    add(transcriptMessage(QStringLiteral("2"), true, QStringLiteral("two\nlines"), 9, 30, DeliveryState::queued), 400);
    // At 59999 ms this is still 9:30, while the next message, one millisecond later, reads 9:31.
    // The minute thus changes between two neighbours, which may fall into one render or into two.
    add(withAttachment(transcriptMessage(QStringLiteral("3"), false, {}), AttachmentKind::voice, QStringLiteral("v.m4a"),
                       QStringLiteral("a3"), 65000),
        59999);
    add(withAttachment(transcriptMessage(QStringLiteral("4"), true, QStringLiteral("with a file")),
                       AttachmentKind::file, QStringLiteral("f.pdf"), {}),
        60000);
    // Neither text nor attachment, to show that an empty body also comes out the same in parts.
    add(transcriptMessage(QStringLiteral("5"), false, {}), 60001);
    add(transcriptMessage(QStringLiteral("6"), false, QStringLiteral("last")), 61500);

    MessageTranscriptTextView allView;
    TranscriptRenderer all(&allView);
    all.render(1, messages, style(), {});

    // For the six messages this makes six renders of one, three of two, or two renders that show 4
    // and then 6.
    for (const qsizetype perRender : {1, 2, 4}) {
        SCOPED_TRACE(perRender);
        MessageTranscriptTextView partsView;
        TranscriptRenderer parts(&partsView);
        for (qsizetype shown = 0; shown < messages.size();) {
            // Capped at the list's length: with 4 per render the second step would otherwise ask
            // for 8 of 6 messages.
            shown = std::min(shown + perRender, messages.size());
            // Each render gets the whole list so far, not just the new part.
            parts.render(1, messages.first(shown), style(), {});
        }
        expectSameDocument(*partsView.document(), *allView.document());
        EXPECT_EQ(partsView.cards(), allView.cards());
        EXPECT_EQ(parts.lastDelivery(), all.lastDelivery());
        EXPECT_EQ(parts.attachmentMessages().keys(), all.attachmentMessages().keys());
    }
}

// Messages of a burst share a second and a minute or straddle one; each header reads its
// own message's time, whatever the message before it read.
TEST_F(Transcript, EachHeaderReadsItsOwnTime)
{
    const QDateTime nineThirty(QDate(2026, 3, 14), QTime(9, 30));
    // The order matters. 59000 comes after 60000, so the time steps back a minute and the header
    // before it cannot be reused. The last value, -60500 ms, belongs to second -61, which is 23:58
    // UTC; cutting towards zero would give -60 and read 23:59.
    const QList<Date> times{
        Date::fromDateTime(nineThirty),
        Date::fromDateTime(nineThirty.addMSecs(999)),
        Date::fromDateTime(nineThirty.addMSecs(59999)),
        Date::fromDateTime(nineThirty.addMSecs(60000)),
        Date::fromDateTime(nineThirty.addMSecs(59000)),
        Date::fromDateTime(nineThirty.addSecs(3600)),
        // Either side of the Unix epoch, where a division that truncates would put both in one second.
        Date::fromUnixMilliseconds(-500),
        Date::fromUnixMilliseconds(400),
        Date::fromUnixMilliseconds(-60500),
    };
    QList<ChatMessage> messages;
    for (qsizetype i = 0; i < times.size(); ++i) {
        ChatMessage message = transcriptMessage(QString::number(i), false, QStringLiteral("m"));
        message.timestamp = times[i];
        messages.append(message);
    }
    show(messages);

    // The body "m" has no line break, so a message is one paragraph and the parts match the times
    // by index. The empty part after the last separator is skipped.
    const QStringList headers = text().split(paragraph, Qt::SkipEmptyParts);
    ASSERT_EQ(headers.size(), times.size());
    // The expected time comes from transcriptTime rather than a literal, so the values around the
    // epoch hold in any time zone.
    for (qsizetype i = 0; i < times.size(); ++i)
        EXPECT_EQ(headers[i], QStringLiteral("Alias  ") + transcriptTime(times[i]) + separator + QStringLiteral("m"))
            << i;
}

TEST_F(Transcript, StyleChangeRebuilds)
{
    const QList<ChatMessage> messages{transcriptMessage(QStringLiteral("1"), false, QStringLiteral("x"))};
    show(messages);
    // The label stands in the header of incoming messages, so text already shown goes stale
    // although the list itself is the same.
    transcriptStyle.peerLabel = QStringLiteral("Renamed");
    EXPECT_EQ(show(messages), TranscriptRenderer::Outcome::rebuilt);
    EXPECT_TRUE(text().startsWith(QStringLiteral("Renamed  ")));
}

TEST_F(Transcript, CardsArePaintedBehindEachMessage)
{
    // Fixed so that the sample points below lie inside the viewport and at known places relative
    // to the cards.
    view.resize(300, 200);
    view.setBackgroundColor(QColor(0x10, 0x10, 0x10));
    show({transcriptMessage(QStringLiteral("1"), false, QStringLiteral("x")),
          transcriptMessage(QStringLiteral("2"), true, QStringLiteral("y"))});
    // Grabbing paints into an image, so the view does not have to be shown on a screen.
    const QImage image = view.viewport()->grab().toImage();

    const QRectF first = view.cardRect(view.cards()[0]);
    const QRectF second = view.cardRect(view.cards()[1]);
    // Stops here if the card has no area, since positions worked out from a null rectangle would
    // sample the wrong pixels.
    ASSERT_FALSE(first.isNull());
    // Cards stand apart: 10 between the glyphs, less 3 of each card's own margin.
    EXPECT_EQ(second.top() - first.bottom(), 10);
    // Five pixels down is the middle of the gap of 10, where the view's own background must show
    // through.
    EXPECT_EQ(image.pixelColor(250, static_cast<int>(first.bottom()) + 5), QColor(0x10, 0x10, 0x10));
    // Sampling at half the card's height keeps clear of its edges. Across, x = 3 falls on the
    // accent bar and x = 250 lies to the right of the short text, so the card's colour is read and
    // not a glyph's.
    const int firstY = static_cast<int>(first.center().y());
    const int secondY = static_cast<int>(second.center().y());
    EXPECT_EQ(image.pixelColor(3, firstY), transcriptStyle.incomingText);       // accent bar
    EXPECT_EQ(image.pixelColor(250, firstY), transcriptStyle.incomingBackground); // card
    EXPECT_EQ(image.pixelColor(3, secondY), transcriptStyle.outgoingText);
    EXPECT_EQ(image.pixelColor(250, secondY), transcriptStyle.outgoingBackground);
    EXPECT_EQ(image.pixelColor(0, firstY), QColor(0x10, 0x10, 0x10)); // left of the card
    EXPECT_EQ(image.pixelColor(150, 195), QColor(0x10, 0x10, 0x10)); // below the cards
}

} // namespace
} // namespace zav
