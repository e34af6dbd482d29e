/*
 * Checks how the archive window lists conversations, renders the chosen one as text, filters it
 * and reacts to account changes. The transcript is rendered asynchronously: the window emits
 * transcriptRendered when it is done, the fixture counts these signals, and settle waits for one
 * and resets the count. An action that renders must therefore be followed by settle before the
 * transcript or status is read, or the next settle would return on the old signal. The helpers
 * show and search include that wait. Test data comes from small builders for messages,
 * conversations and a signed-in state.
 */
#include "app/windows/account/MessageArchiveWindowController.h"
#include "tests/accountwindows/AccountWindowTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QPlainTextEdit>

#include <vector>

namespace zav {
namespace {

using test::control;

// The three peers cover the ways a name is found: Ann is a contact with a display name, Bob is a
// contact without one, and the stranger is not among the contacts. The last two are both shown as
// "UIN" and their number.
constexpr quint64 me = 100000;
constexpr quint64 ann = 200001;
constexpr quint64 bob = 200002;
constexpr quint64 stranger = 200003;

// A time of day on the user's clock.
Date at(int hour, int minute, int second = 0)
{
    // QDateTime reads the date and time as local time, so at(9, 5) is displayed as 09:05 whatever
    // time zone the test runs in.
    return Date::fromSecondsSince1970(double(QDateTime(QDate(2024, 3, 1), QTime(hour, minute, second)).toSecsSinceEpoch()));
}

ChatMessage message(const QString& text, Date timestamp, bool outgoing = false,
                    DeliveryState delivery = DeliveryState::serverAccepted)
{
    ChatMessage result;
    // The text doubles as the id, so messages in one conversation need different texts to have
    // different ids.
    result.id = text;
    result.outgoing = outgoing;
    result.text = text;
    result.timestamp = timestamp;
    result.delivery = delivery;
    return result;
}

// A negative count means as many as the messages given. Passing a count makes the summary disagree
// with the list, as with 40 for one message, which shows which of the two numbers the window uses.
MessageArchiveEntry conversation(quint64 peer, QList<ChatMessage> messages, qint64 count = -1)
{
    HistoryConversationSummary summary;
    summary.peerUIN = peer;
    summary.messageCount = count < 0 ? messages.size() : count;
    // Takes the last message given, which is not the latest one when a test passes them out of
    // time order.
    summary.lastMessageAt = messages.isEmpty() ? Date() : messages.last().timestamp;
    return {summary, QString(), messages};
}

ApplicationState signedIn(quint64 uin = me)
{
    ApplicationState state;
    state.activeUIN = uin;
    state.displayName = QStringLiteral("Me");
    // Ann has two different names, so a test can tell which one the window picks.
    state.contacts = {Contact{ann, QStringLiteral("Ann"), QStringLiteral("Annie"), std::nullopt,
                              PresenceStatus::online, false, false, 0},
                      Contact{bob, QString(), QString(), std::nullopt, PresenceStatus::offline, false, false, 0}};
    return state;
}

class MessageArchiveWindowTest : public testing::Test {
protected:
    MessageArchiveWindowTest()
    {
        QObject::connect(&window, &MessageArchiveWindowController::transcriptRendered, [this] { ++rendered; });
        window.onOpenConversation = [this](quint64 peer) { opened.push_back(peer); };
    }

    // Runs the event loop until the window has shown what it was asked to render last.
    void settle()
    {
        // A failed ASSERT returns from this helper only: the calling test goes on, and the count
        // is not reset.
        ASSERT_TRUE(test::processEventsUntil([this] { return rendered > 0; }));
        rendered = 0;
    }

    void show(const QList<MessageArchiveEntry>& archive, const ApplicationState& state = signedIn())
    {
        window.update(state, archive);
        settle();
    }

    QList<MessageArchiveEntry> twoConversations()
    {
        return {conversation(ann, {message(QStringLiteral("Hello there"), at(9, 5)),
                                   message(QStringLiteral("hi!"), at(9, 6), true)}),
                conversation(bob, {message(QStringLiteral("Lunch?"), at(12, 0))}, 40)};
    }

    QTableView& table() { return control<QTableView>(window, "conversationTable"); }
    QString transcript() { return control<QPlainTextEdit>(window, "transcript").toPlainText(); }
    QString status() { return control<QLabel>(window, "statusLabel").text(); }
    QLineEdit& searchField() { return control<QLineEdit>(window, "searchField"); }
    bool enabled(const char* name) { return control(window, name).isEnabled(); }

    void search(const QString& text)
    {
        // Setting the text filters nothing; the click starts the search.
        searchField().setText(text);
        control<QAbstractButton>(window, "searchButton").click();
        settle();
    }

    test::ScriptedAlertPresenter alerts;
    MessageArchiveWindowController window;
    int rendered = 0;
    std::vector<quint64> opened;
};

TEST_F(MessageArchiveWindowTest, LaysItsControlsOutForEverySize)
{
    EXPECT_EQ(window.size(), QSize(640, 430));
    EXPECT_EQ(window.minimumSize(), QSize(500, 300));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Message Archive"));
    EXPECT_EQ(control<QLabel>(window, "conversationsLabel").text(), QStringLiteral("Conversations"));
    EXPECT_EQ(control<QLabel>(window, "searchLabel").text(), QStringLiteral("Search selected conversation"));
    EXPECT_EQ(status(), QString());
    for (const char* name : {"searchField", "searchButton", "clearButton", "openButton"})
        EXPECT_TRUE(enabled(name)) << name << " before the first update";

    const struct {
        QSize size;
        // The left column is a third of the width, held between 130 and 210: 640 / 3 is 213, so
        // 210. The right column gets the width less the left one and 23 for margins and gap, at
        // least 180: 640 - 210 - 23 = 407. The search field gives up 136 of that to the two
        // buttons and their gaps, and is at least 80 wide: 407 - 136 = 271.
        int left, right, searchWidth;
    } cases[] = {
        {{640, 430}, 210, 407, 271}, // the Clear button ends 8 points from the right edge
        {{510, 320}, 170, 317, 181}, // a third of the width
        {{300, 300}, 130, 180, 80},  // below the minimum window size, as a layout check
        {{900, 500}, 210, 667, 531},
    };
    // A visible widget gets its resize event at once, a hidden one not until it is shown, so the
    // geometry can be read right after each resize.
    window.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        // Lifts the 500 by 300 minimum, which would otherwise keep the window from shrinking to
        // 300.
        window.setMinimumSize(1, 1);
        window.resize(c.size);
        const int w = c.size.width(), h = c.size.height();
        // The right column starts after a margin of 8, the left column and a gap of 7. The list
        // height leaves 99 for the rows above and below: at a height of 430 it is 331.
        const int x = c.left + 15, list = h - 99;
        EXPECT_EQ(control(window, "conversationsLabel").geometry(), test::topLeftFrame(8, h - 26, c.left, 18, h));
        EXPECT_EQ(control(window, "searchLabel").geometry(), test::topLeftFrame(x, h - 26, c.right, 18, h));
        EXPECT_EQ(searchField().geometry(), test::topLeftFrame(x, h - 53, c.searchWidth, 27, h));
        EXPECT_EQ(control(window, "searchButton").geometry(), test::topLeftFrame(x + c.searchWidth + 7, h - 53, 68, 27, h));
        EXPECT_EQ(control(window, "clearButton").geometry(), test::topLeftFrame(x + c.searchWidth + 82, h - 53, 54, 27, h));
        EXPECT_EQ(table().geometry(), test::topLeftFrame(8, 39, c.left, list, h));
        EXPECT_EQ(control(window, "transcript").geometry(), test::topLeftFrame(x, 39, c.right, list, h));
        EXPECT_EQ(control(window, "statusLabel").geometry(), test::topLeftFrame(8, 8, std::max(100, w - 174), 24, h));
        EXPECT_EQ(control(window, "openButton").geometry(), test::topLeftFrame(w - 94, 8, 86, 24, h));
    }
}

TEST_F(MessageArchiveWindowTest, ListsTheConversationsAndShowsTheFirstOne)
{
    show(twoConversations() << conversation(stranger, {message(QStringLiteral("?"), at(8, 0))}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Message Archive \u2014 Me (100000)"));
    EXPECT_EQ(test::tableTexts(table()),
              (QList<QStringList>{{QStringLiteral("Ann (2)")}, {QStringLiteral("UIN 200002 (40)")},
                                  {QStringLiteral("UIN 200003 (1)")}}))
        << "the display name, never the alias; the summary's count, not the lines given";
    EXPECT_EQ(test::selectedRow(table()), 0);
    // Outgoing lines end with their delivery state after two spaces; incoming lines carry none.
    EXPECT_EQ(transcript(), QStringLiteral("[09:05] Ann: Hello there\n[09:06] Me: hi!  [sent]"));
    EXPECT_EQ(status(), QStringLiteral("2 messages in this conversation."));
    EXPECT_TRUE(enabled("searchButton"));
    EXPECT_FALSE(enabled("clearButton"));

    test::clickRow(table(), 1);
    settle();
    EXPECT_EQ(transcript(), QStringLiteral("[12:00] UIN 200002: Lunch?"));
    // The status counts the messages at hand, one here, while the table shows the summary's 40.
    EXPECT_EQ(status(), QStringLiteral("1 message in this conversation."));

    // A state without an active account takes the name out of the title, and the empty archive
    // turns off the controls that were on before the first update.
    ApplicationState signedOut;
    show({}, signedOut);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Message Archive"));
    EXPECT_EQ(table().model()->rowCount(), 0);
    EXPECT_EQ(transcript(), QString());
    EXPECT_EQ(status(), QStringLiteral("No messages in this account's local archive."));
    for (const char* name : {"searchField", "searchButton", "clearButton", "openButton"})
        EXPECT_FALSE(enabled(name)) << name;
}

TEST_F(MessageArchiveWindowTest, SelectsThePreferredPeerForOneUpdateOnly)
{
    const QList<MessageArchiveEntry> three =
        twoConversations() << conversation(stranger, {message(QStringLiteral("?"), at(8, 0))});
    // 300000 has no conversation in the archive, so the first row is selected, as it is with no
    // preference.
    const struct {
        std::optional<quint64> preferred;
        int row;
    } cases[] = {{bob, 1}, {std::nullopt, 0}, {300000, 0}};
    for (const auto& c : cases) {
        window.preferredPeerUIN = c.preferred;
        show(three);
        EXPECT_EQ(test::selectedRow(table()), c.row);
        // The update uses up the preference even when no conversation matched it.
        EXPECT_FALSE(window.preferredPeerUIN.has_value());
        // Moves the selection away from row 0, so that the next update has something to reset.
        test::clickRow(table(), 2);
        settle();
        show(three);
        EXPECT_EQ(test::selectedRow(table()), 0) << "neither the preference nor the user's selection is kept";
    }
}

TEST_F(MessageArchiveWindowTest, WritesOneLinePerMessageOldestFirst)
{
    // The delivery state is written for outgoing messages only: the incoming one marked queued
    // gets no suffix. A message without text gets a placeholder, and markup stays as typed.
    const struct {
        ChatMessage message;
        const char* line;
    } cases[] = {
        {message(QStringLiteral("queued"), at(7, 1), true, DeliveryState::queued), "[07:01] Me: queued  [sending]"},
        {message(QStringLiteral("sent"), at(7, 2), true, DeliveryState::serverAccepted), "[07:02] Me: sent  [sent]"},
        {message(QStringLiteral("got it"), at(7, 3), true, DeliveryState::recipientDelivered),
         "[07:03] Me: got it  [delivered]"},
        {message(QStringLiteral("lost"), at(23, 59), true, DeliveryState::permanentlyFailed),
         "[23:59] Me: lost  [failed]"},
        {message(QStringLiteral("in"), at(0, 0), false, DeliveryState::queued), "[00:00] Ann: in"},
        {message(QString(), at(13, 30), false), "[13:30] Ann: [shared contacts]"},
        {message(QStringLiteral("<b>bold</b> & co"), at(13, 31), false), "[13:31] Ann: <b>bold</b> & co"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archiveLine(c.message, QStringLiteral("Ann"), QStringLiteral("Me")), QString::fromUtf8(c.line));

    // Out of time order, two at the same second: time order, the pair as given.
    show({conversation(ann, {message(QStringLiteral("third"), at(10, 0)), message(QStringLiteral("tie 1"), at(9, 0)),
                             message(QStringLiteral("first"), at(8, 0)), message(QStringLiteral("tie 2"), at(9, 0))})});
    EXPECT_EQ(transcript(), QStringLiteral("[08:00] Ann: first\n[09:00] Ann: tie 1\n[09:00] Ann: tie 2\n"
                                           "[10:00] Ann: third"));
}

TEST_F(MessageArchiveWindowTest, SearchesOnlyWhenAskedAndIgnoresLetterCase)
{
    show({conversation(ann, {message(QStringLiteral("Hello there"), at(9, 0)), message(QString(), at(9, 1)),
                             message(QStringLiteral("say HELLO"), at(9, 2), true),
                             message(QStringLiteral("bye"), at(9, 3))})});
    searchField().setText(QStringLiteral("hello"));
    // Gives the event loop a turn, so that a search started by typing would show up. settle cannot
    // be used, because no rendering is expected and it would wait in vain.
    test::processEventsFor(0);
    EXPECT_EQ(status(), QStringLiteral("4 messages in this conversation.")) << "typing alone filters nothing";
    EXPECT_TRUE(enabled("clearButton"));

    const struct {
        const char* query;
        const char* transcript;
        const char* status;
    } cases[] = {
        {"hello", "[09:00] Ann: Hello there\n[09:02] Me: say HELLO  [sent]", "2 matching messages."},
        {"  bye\n", "[09:03] Ann: bye", "1 matching message."},
        {"shared", "", "0 matching messages."}, // the placeholder is not searched
        {"09:00", "", "0 matching messages."},  // nor the time
        {"   ", nullptr, "4 messages in this conversation."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        search(QString::fromUtf8(c.query));
        if (c.transcript) {
            EXPECT_EQ(transcript(), QString::fromUtf8(c.transcript));
        }
        EXPECT_EQ(status(), QString::fromUtf8(c.status));
    }
    EXPECT_TRUE(enabled("clearButton")) << "spaces are a text to clear";

    search(QStringLiteral("bye"));
    // There is no settle between Return and Clear, so the state checked below must be the one
    // Clear leaves: an empty field and all four messages.
    test::pressReturn(searchField());
    control<QAbstractButton>(window, "clearButton").click();
    settle();
    EXPECT_EQ(searchField().text(), QString());
    EXPECT_EQ(status(), QStringLiteral("4 messages in this conversation."));
    EXPECT_FALSE(enabled("clearButton"));

    // The query stays for the next selection and update.
    search(QStringLiteral("bye"));
    // Another conversation arrives while "bye" is still in the field, and the filter applies to it
    // without a new click: one of its two messages matches.
    show({conversation(bob, {message(QStringLiteral("Bye now"), at(9, 0)), message(QStringLiteral("x"), at(9, 1))})});
    EXPECT_EQ(status(), QStringLiteral("1 matching message."));
}

TEST_F(MessageArchiveWindowTest, OpensTheSelectedConversation)
{
    // Called before the window has any rows, this must open nothing; a stray call would show up as
    // an extra entry in opened below.
    window.openSelectedConversation();
    show(twoConversations());
    test::clickRow(table(), 1);
    settle();
    control<QAbstractButton>(window, "openButton").click();
    // Emits the table's signal directly in place of a mouse double click. It must open the same
    // conversation as the button does, hence Bob twice.
    emit table().doubleClicked(table().model()->index(1, 0));
    EXPECT_EQ(opened, (std::vector<quint64>{bob, bob}));

    table().selectionModel()->clearSelection();
    settle();
    window.openSelectedConversation();
    EXPECT_EQ(opened.size(), 2u) << "no selection, nothing opened";
    EXPECT_EQ(status(), QStringLiteral("No messages in this account's local archive."));
}

TEST_F(MessageArchiveWindowTest, ShowsAFailedReadAsAnError)
{
    show(twoConversations());
    // Set to show that a failed read drops the preference too, so it cannot affect a later update.
    window.preferredPeerUIN = bob;
    alerts.answer(alertFirstButtonReturn);
    window.showLoadError(signedIn());
    settle();
    ASSERT_EQ(alerts.recorded().size(), 1);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, QStringLiteral("Message Archive"));
    const QString unread = QStringLiteral("This account's local message history could not be read.");
    EXPECT_EQ(alerts.recorded()[0].request.informativeText, unread);
    EXPECT_EQ(status(), unread);
    // The conversations shown before the failure must go, while the title still names the account.
    EXPECT_EQ(table().model()->rowCount(), 0);
    EXPECT_EQ(transcript(), QString());
    EXPECT_FALSE(window.preferredPeerUIN.has_value());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Message Archive \u2014 Me (100000)"));
}

TEST_F(MessageArchiveWindowTest, EmptiesWhenAnotherAccountBecomesActive)
{
    show(twoConversations());
    searchField().setText(QStringLiteral("hello"));
    // Neither call changes to a different account, so the two conversations stay. Only a different
    // active UIN empties the window.
    window.followAccount(signedIn(me));
    window.followAccount(ApplicationState());
    EXPECT_EQ(table().model()->rowCount(), 2) << "the same account, or signing out, keeps the archive";

    window.followAccount(signedIn(100001));
    settle();
    // The title loses the old account's name and does not yet take the new one.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Message Archive"));
    EXPECT_EQ(table().model()->rowCount(), 0);
    EXPECT_EQ(transcript(), QString());
    EXPECT_EQ(searchField().text(), QString());
    // The status is blank, which differs from the text shown for an archive that was loaded and is
    // empty.
    EXPECT_EQ(status(), QString());
}

TEST_F(MessageArchiveWindowTest, ShowsTheLatestOfRenderingsAskedForInQuickSuccession)
{
    QList<ChatMessage> many;
    // The messages share one timestamp, so their order in the transcript depends on equal times
    // keeping the order given.
    for (int n = 0; n < 10000; ++n)
        many.append(message(QStringLiteral("line %1").arg(n), at(10, 0, 0)));
    window.update(signedIn(), {conversation(ann, many), conversation(bob, {message(QStringLiteral("short"), at(9, 0))})});
    // Clicks Bob while Ann's 10000 lines have been asked for but not waited for. settle returns at
    // the first signal, so the outdated rendering must neither signal nor end up in the
    // transcript.
    test::clickRow(table(), 1);
    settle();
    EXPECT_EQ(transcript(), QStringLiteral("[09:00] UIN 200002: short"));

    // Going back to Ann renders her conversation in full, which shows that giving up the first
    // rendering lost none of her messages.
    test::clickRow(table(), 0);
    settle();
    EXPECT_EQ(status(), QStringLiteral("10000 messages in this conversation."));
    const QString shown = transcript();
    // The line break after 0 and the match on 9999 at the very end check both ends of the long
    // text, so a cut or reordered transcript would be noticed there.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("[10:00] Ann: line 0\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("[10:00] Ann: line 9999")));
}

} // namespace
} // namespace zav
