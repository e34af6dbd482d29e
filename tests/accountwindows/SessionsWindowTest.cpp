/*
 * Checks a SessionsWindowController that lists sessions from an ApplicationState and asks its
 * handlers to refresh the list or revoke an entry. The fixture stores the completions of both
 * requests, so a test can hold one open, finish it later or fail it. A revocation runs from a
 * selected row through a confirmation alert to onRevoke, and its result comes back through the
 * completion to the status line. The last test leaves the fixture aside, because its window has to
 * be destroyed before the completion is called.
 */
#include "app/store/StoreErrors.h"
#include "app/windows/account/SessionsWindowController.h"
#include "tests/accountwindows/AccountWindowTestSupport.h"

#include <vector>

namespace zav {
namespace {

using test::control;

// Times are seconds since 1970, and the expiry lies one day, 86400 seconds, after lastSeen: 1000
// gives 87400. Small numbers are enough, since only their order matters to the sorting.
SessionInfo session(const char* id, const QString& client, double lastSeen, bool current = false)
{
    SessionInfo info;
    info.id = QString::fromUtf8(id);
    info.clientName = client;
    info.lastSeenAt = Date::fromSecondsSince1970(lastSeen);
    info.expiresAt = Date::fromSecondsSince1970(lastSeen + 86400);
    info.current = current;
    return info;
}

class SessionsWindowTest : public testing::Test {
protected:
    SessionsWindowTest()
    {
        window.onRefresh = [this](StoreCompletion<void> completion) { refreshes.push_back(std::move(completion)); };
        window.onRevoke = [this](QString id, StoreCompletion<void> completion) {
            revoked.push_back(id);
            revocations.push_back(std::move(completion));
        };
        // The handlers are plain members assigned after construction, when the buttons have
        // already been set up. Refresh is disabled while it has no handler, so the buttons have to
        // be worked out again here.
        window.updateButtons();
    }

    // Replaces the whole list, as a new state from the store would; an empty list is a valid
    // answer and not the same as "not loaded".
    void show(QList<SessionInfo> sessions)
    {
        ApplicationState state;
        state.activeUIN = 100000;
        state.sessions = std::move(sessions);
        window.update(state);
    }

    QTableView& table() { return control<QTableView>(window, "sessionTable"); }
    QLabel& status() { return control<QLabel>(window, "statusLabel"); }
    QAbstractButton& revoke() { return control<QAbstractButton>(window, "revokeButton"); }

    test::ScriptedAlertPresenter alerts;
    SessionsWindowController window;
    std::vector<StoreCompletion<void>> refreshes;
    // Filled in step with revocations, but a test may clear this one alone, so an index into one
    // need not fit the other.
    std::vector<QString> revoked;
    std::vector<StoreCompletion<void>> revocations;
};

TEST_F(SessionsWindowTest, HasItsFramesAndFollowsAResize)
{
    EXPECT_EQ(window.size(), QSize(600, 330));
    EXPECT_EQ(window.minimumSize(), QSize(520, 280));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Active Sessions"));
    EXPECT_EQ(status().text(), QStringLiteral("Sessions have not been loaded."));
    EXPECT_EQ(test::headerTitles(table()), (QStringList{QStringLiteral("State"), QStringLiteral("Client"),
                                                        QStringLiteral("Last Seen"), QStringLiteral("Expires")}));
    EXPECT_EQ(table().accessibleName(), QStringLiteral("Active sessions"));
    // The second size is 100 wider and 70 higher. The page and the table take up both differences,
    // Close moves right by 100 from 467 to 567, and Refresh and Revoke keep their distance from
    // the left.
    const struct {
        QSize size;
        QRect page, table, status, close;
    } cases[] = {
        {{600, 330}, test::topLeftFrame(13, 62, 574, 255, 330), test::topLeftFrame(13, 38, 548, 190, 255),
         test::topLeftFrame(13, 10, 548, 18, 255), test::topLeftFrame(467, 18, 120, 27, 330)},
        {{700, 400}, test::topLeftFrame(13, 62, 674, 325, 400), test::topLeftFrame(13, 38, 648, 260, 325),
         test::topLeftFrame(13, 10, 648, 18, 325), test::topLeftFrame(567, 18, 120, 27, 400)},
    };
    // Qt holds back the resize event of a hidden widget until it is shown, so without this the
    // children would not follow the resize below.
    window.show();
    for (const auto& c : cases) {
        window.resize(c.size);
        EXPECT_EQ(control(window, "page").geometry(), c.page);
        EXPECT_EQ(table().geometry(), c.table);
        EXPECT_EQ(status().geometry(), c.status);
        EXPECT_EQ(control(window, "closeButton").geometry(), c.close);
        EXPECT_EQ(control(window, "refreshButton").geometry(), test::topLeftFrame(13, 18, 100, 27, c.size.height()));
        EXPECT_EQ(revoke().geometry(), test::topLeftFrame(124, 18, 140, 27, c.size.height()));
    }
}

TEST_F(SessionsWindowTest, PutsTheCurrentSessionFirstInBoldAndTheRestByLastSeen)
{
    // The current session has the oldest time, 500, and still has to come first. The two with 2000
    // are expected in the order given here.
    show({session("old", QStringLiteral("Laptop"), 1000), session("tieA", QStringLiteral("Tie A"), 2000),
          session("here", QStringLiteral("This computer"), 500, true), session("tieB", QStringLiteral("Tie B"), 2000),
          session("new", QStringLiteral("Phone"), 3000)});
    const QList<QStringList> rows = test::tableTexts(table());
    QStringList clients, states;
    for (const QStringList& row : rows) {
        states.append(row[0]);
        clients.append(row[1]);
    }
    EXPECT_EQ(clients, (QStringList{QStringLiteral("This computer"), QStringLiteral("Phone"), QStringLiteral("Tie A"),
                                    QStringLiteral("Tie B"), QStringLiteral("Laptop")}));
    EXPECT_EQ(states, (QStringList{QStringLiteral("Current"), QStringLiteral("Active"), QStringLiteral("Active"),
                                   QStringLiteral("Active"), QStringLiteral("Active")}));
    // Bold is checked in all four columns, since the font is a role of each cell and not of the
    // row.
    for (int column = 0; column < 4; ++column) {
        EXPECT_TRUE(table().model()->index(0, column).data(Qt::FontRole).value<QFont>().bold());
        EXPECT_FALSE(table().model()->index(1, column).data(Qt::FontRole).value<QFont>().bold());
    }
    // Formatted with the system locale and time zone, as the window is expected to do, so the test
    // holds on machines with other settings.
    EXPECT_EQ(rows[1][2], QLocale::system().toString(Date::fromSecondsSince1970(3000).toDateTime().toLocalTime(),
                                                     QLocale::ShortFormat));
    EXPECT_EQ(status().text(), QStringLiteral("5 active session(s). The current session is marked Current."));

    // With no rows there is nothing to revoke, but refreshing has to stay possible.
    show({});
    EXPECT_EQ(status().text(), QStringLiteral("No active sessions were returned."));
    EXPECT_FALSE(revoke().isEnabled());
    EXPECT_TRUE(control(window, "refreshButton").isEnabled());
}

TEST_F(SessionsWindowTest, RevokesAfterAConfirmationThatIsCriticalForTheCurrentSession)
{
    show({session("here", QStringLiteral("This computer"), 500, true), session("phone", QStringLiteral("Phone"), 300)});
    alerts.answer(alertSecondButtonReturn);
    // Without a selection the click must end before the confirmation, so no alert is recorded.
    revoke().click();
    EXPECT_TRUE(alerts.recorded().isEmpty()) << "nothing selected";

    // Signing out the computer in use is announced as critical; another session gets a warning
    // that names its client, here "Phone".
    const struct {
        int row;
        const char* id;
        QString messageText, informativeText;
        AlertStyle style;
    } cases[] = {
        {0, "here", QStringLiteral("Revoke Current Session?"), QStringLiteral("This signs this computer out immediately."),
         AlertStyle::critical},
        {1, "phone", QStringLiteral("Revoke Selected Session?"), QStringLiteral("Phone will be signed out."),
         AlertStyle::warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        test::clickRow(table(), c.row);
        // Emptied for each case, so that the size of 1 further down counts this case's revocation
        // alone.
        revoked.clear();
        revoke().click(); // answered Cancel
        EXPECT_TRUE(revoked.empty());
        EXPECT_TRUE(revoke().isEnabled());
        // Taken before the next click, which records another alert.
        const AlertRequest& asked = alerts.recorded().back().request;
        EXPECT_EQ(asked.messageText, c.messageText);
        EXPECT_EQ(asked.informativeText, c.informativeText);
        EXPECT_EQ(asked.style, c.style);
        EXPECT_EQ(asked.buttonTitles, (QStringList{QStringLiteral("Revoke"), QStringLiteral("Cancel")}));

        alerts.answer(alertFirstButtonReturn);
        revoke().click();
        ASSERT_EQ(revoked.size(), 1u);
        EXPECT_EQ(revoked[0], QString::fromUtf8(c.id));
        // The confirmed revocation is still unanswered, so Revoke is off. Selecting the other row
        // in the next round makes it usable again even though this request remains open.
        EXPECT_FALSE(revoke().isEnabled());
        alerts.answer(alertSecondButtonReturn);
    }
    // Index 0 is the request for "here", because revocations was not cleared between the cases.
    // Its success updates the status while the second request is still open.
    revocations[0](StoreResult<void>::success());
    test::deliverCompletions();
    EXPECT_EQ(status().text(), QStringLiteral("Revocation request sent."));
    EXPECT_TRUE(revoke().isEnabled());
}

TEST_F(SessionsWindowTest, ShowsFailuresInTheStatusAndTheAlert)
{
    show({session("phone", QStringLiteral("Phone"), 300)});
    test::clickRow(table(), 0);
    alerts.answer(alertFirstButtonReturn);
    revoke().click();
    // Started while the revocation is open, so both requests are outstanding and the status shows
    // the later one.
    control<QAbstractButton>(window, "refreshButton").click();
    EXPECT_EQ(status().text(), QStringLiteral("Refreshing sessions\u2026"));

    const struct {
        const char* name;
        // A function rather than a ready result, so that each failure is delivered inside the
        // loop, after its alert answer has been scripted.
        std::function<void()> fail;
        QString text;
    } cases[] = {
        {"revoke",
         [&] { revocations[0](StoreResult<void>::failure(SessionOperationError::unknownSession())); },
         QStringLiteral("The selected session no longer exists.")},
        {"refresh",
         [&] { refreshes[0](StoreResult<void>::failure(DirectoryOperationError::offline())); },
         QStringLiteral("Connect to the service before searching the Global Directory.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.answer(alertFirstButtonReturn);
        c.fail();
        test::deliverCompletions();
        EXPECT_EQ(status().text(), c.text);
        EXPECT_EQ(alerts.recorded().back().request.messageText, QStringLiteral("Active Sessions"));
        EXPECT_EQ(alerts.recorded().back().request.informativeText, c.text);
    }
    EXPECT_TRUE(revoke().isEnabled());
    // Neither failure touches the list; rows change only when a new state is passed in.
    EXPECT_EQ(table().model()->rowCount(), 1);
}

TEST(SessionsWindowLifetimeTest, LateCompletionsDoNothing)
{
    test::ScriptedAlertPresenter alerts;
    // Declared outside the block so that it outlives the window created inside it.
    StoreCompletion<void> pending;
    {
        SessionsWindowController window;
        EXPECT_FALSE(control<QAbstractButton>(window, "refreshButton").isEnabled());
        window.onRefresh = [&](StoreCompletion<void> completion) { pending = std::move(completion); };
        // Called directly, as the button was set up before the handler existed.
        window.refresh();
    }
    // The window is already destroyed here. The completion has to notice that and neither use the
    // window nor raise an alert.
    pending(StoreResult<void>::failure(test::otherFailure()));
    test::deliverCompletions();
    EXPECT_TRUE(alerts.recorded().isEmpty());
}

} // namespace
} // namespace zav
