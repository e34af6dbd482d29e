/*
 * Drives the directory search window through its real controls and checks what it sends out and
 * what it shows. The fixture stands in for the store: its handlers record each query or add
 * request and keep the completion, so a test decides when and how an operation ends. Results
 * travel the other way, through render, which passes a fresh application state to the window. The
 * window takes results only while a search is on, so tests that need rows press Search before they
 * call render. Alerts are answered by a scripted presenter, whose answer is set before the action
 * that raises the alert.
 */
#include "app/store/StoreErrors.h"
#include "app/theme/ClassicOptionButton.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "tests/accountwindows/AccountWindowTestSupport.h"

#include <vector>

namespace zav {
namespace {

using test::control;

// Builds a row with just the values a test cares about. The defaults matter: presence is unset but
// visible, which the details text reports as Offline, while visible = false gives Not shared.
DirectoryResult result(quint64 uin, const QString& nickname, const QString& first = {}, const QString& last = {},
                       const QString& email = {}, std::optional<PresenceStatus> presence = {}, bool visible = true)
{
    return {uin, nickname, first, last, email, presence, visible};
}

class GlobalDirectoryWindowTest : public testing::Test {
protected:
    GlobalDirectoryWindowTest()
    {
        // Both handlers keep the completion without calling it, so the operation stays pending
        // until a test calls the stored one.
        window.onSearch = [this](DirectoryQuery query, StoreCompletion<void> completion) {
            queries.push_back(query);
            searchCompletions.push_back(std::move(completion));
        };
        window.onAddUser = [this](quint64 uin, QString message, StoreCompletion<void> completion) {
            added.push_back({uin, message});
            addCompletions.push_back(std::move(completion));
        };
        // Runs after the handlers are assigned, so the button states are worked out with both in
        // place.
        window.updateButtons();
    }

    // Each call starts from a new state, so the given results replace the earlier ones; an empty
    // list means a search that found nobody.
    void render(QList<DirectoryResult> results)
    {
        ApplicationState state;
        state.activeUIN = 100000;
        state.directoryResults = std::move(results);
        window.update(state);
    }

    QLineEdit& field(const char* name) { return control<QLineEdit>(window, name); }
    QTableView& table() { return control<QTableView>(window, "resultTable"); }
    QLabel& status() { return control<QLabel>(window, "statusLabel"); }
    QAbstractButton& button(const char* name) { return control<QAbstractButton>(window, name); }

    // Declared before the window, so it is constructed first and is still there while the window
    // is destroyed.
    test::ScriptedAlertPresenter alerts;
    GlobalDirectoryWindowController window;
    std::vector<DirectoryQuery> queries;
    std::vector<StoreCompletion<void>> searchCompletions;
    std::vector<std::pair<quint64, QString>> added;
    std::vector<StoreCompletion<void>> addCompletions;
};

TEST_F(GlobalDirectoryWindowTest, HasItsFramesTabsAndColumns)
{
    const int h = 590;
    EXPECT_EQ(window.size(), QSize(620, 590));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Murvale Global Directory Search Engine"));
    // The last argument of topLeftFrame is the height of the control's parent: 590 for controls
    // placed on the window itself, 244 for the fields inside tabPageMain and 236 for those inside
    // resultsPage, matching the heights given for those two pages here.
    const struct {
        const char* name;
        QRect frame;
    } cases[] = {
        {"tabMain", test::topLeftFrame(25, 538, 61, 25, h)},
        {"tabMore", test::topLeftFrame(85, 538, 61, 25, h)},
        {"tabSocial", test::topLeftFrame(265, 538, 63, 25, h)},
        {"tabAbout", test::topLeftFrame(327, 538, 61, 25, h)},
        {"tabPageMain", test::topLeftFrame(25, 296, 458, 244, h)},
        {"uinField", test::topLeftFrame(112, 152, 104, 23, 244)},
        {"emailField", test::topLeftFrame(320, 152, 116, 23, 244)},
        {"lastNameField", test::topLeftFrame(112, 88, 104, 23, 244)},
        {"searchButton", test::topLeftFrame(495, 518, 112, 26, h)},
        {"newSearchButton", test::topLeftFrame(495, 486, 112, 26, h)},
        {"onlineOnly", test::topLeftFrame(495, 447, 112, 22, h)},
        {"resultsPage", test::topLeftFrame(13, 48, 594, 236, h)},
        {"resultTable", test::topLeftFrame(13, 33, 568, 176, 236)},
        {"statusLabel", test::topLeftFrame(13, 8, 568, 18, 236)},
        {"detailsButton", test::topLeftFrame(13, 10, 118, 27, h)},
        {"inviteButton", test::topLeftFrame(142, 10, 213, 27, h)},
        {"addButton", test::topLeftFrame(366, 10, 110, 27, h)},
        {"closeButton", test::topLeftFrame(487, 10, 120, 27, h)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control(window, c.name).geometry(), c.frame);
    }
    EXPECT_EQ(test::headerTitles(table()),
              (QStringList{QStringLiteral("Nick Name"), QStringLiteral("First Name"), QStringLiteral("Last Name"),
                           QStringLiteral("UIN"), QStringLiteral("Public E-mail")}));
    // The add handler is set, yet the button is off: a row has to be selected as well.
    EXPECT_FALSE(button("inviteButton").isEnabled());
    EXPECT_FALSE(button("addButton").isEnabled());
    EXPECT_FALSE(button("detailsButton").isEnabled());
    EXPECT_EQ(status().text(), QStringLiteral("Enter search criteria, then click Search."));

    button("tabWork").click();
    EXPECT_TRUE(button("tabWork").isChecked());
    EXPECT_FALSE(button("tabMain").isChecked());
    // The window is not shown in this test, so isVisible would be false for both pages.
    // isVisibleTo tells whether a page would appear once the window does.
    EXPECT_FALSE(control(window, "tabPageMain").isVisibleTo(&window));
    EXPECT_TRUE(control(window, "tabPageWork").isVisibleTo(&window));
}

TEST_F(GlobalDirectoryWindowTest, ReadsTheUinAsAPlainUnsignedNumber)
{
    // Blank text reads as 0, not as an error, so a search can leave the UIN out. An empty optional
    // means the text is refused. One leading sign is accepted, but a minus only before zero: -0
    // gives 0 and -5 is refused. 18446744073709551615 is the largest 64-bit value, so one more
    // overflows and is refused, as are digits outside ASCII.
    const struct {
        const char* text;
        std::optional<quint64> uin;
    } cases[] = {
        {"", 0},          {"   ", 0},       {" 100001 ", 100001}, {"+100001", 100001}, {"-0", 0},
        {"-5", {}},       {"12a", {}},      {"+", {}},            {"1 2", {}},         {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", {}},       {"\u0661\u0662", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GlobalDirectoryWindowController::parseUIN(QString::fromUtf8(c.text)), c.uin);
    }
}

TEST_F(GlobalDirectoryWindowTest, SearchesWithTrimmedCriteriaAndShowsResultsOnlyWhileSearching)
{
    render({result(100001, QStringLiteral("early"))});
    EXPECT_EQ(table().model()->rowCount(), 0) << "no search yet";

    // Spaces and line breaks at both ends must go before the query is built: "  ann\n" is sent as
    // "ann". Fields left alone are sent as empty strings.
    field("uinField").setText(QStringLiteral(" 100001 "));
    field("nicknameField").setText(QStringLiteral("  ann\n"));
    field("emailField").setText(QStringLiteral(" a@b.c "));
    control<ClassicOptionButton>(window, "onlineOnly").setChecked(true);
    button("searchButton").click();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], DirectoryQuery(100001, QStringLiteral("ann"), QString(), QString(), QStringLiteral("a@b.c"),
                                         QString(), 50, true));
    EXPECT_EQ(status().text(), QStringLiteral("Searching\u2026"));

    // Markup in a nickname must appear letter for letter, not as bold text. The UIN comes fourth
    // in the row, and a missing last name leaves an empty cell.
    render({result(100001, QStringLiteral("<b>ann</b>"), QStringLiteral("Ann"), QString(), QStringLiteral("a@b.c")),
            result(100002, QStringLiteral("bo"))});
    EXPECT_EQ(test::tableTexts(table())[0],
              (QStringList{QStringLiteral("<b>ann</b>"), QStringLiteral("Ann"), QString(), QStringLiteral("100001"),
                           QStringLiteral("a@b.c")}));
    EXPECT_EQ(status().text(), QStringLiteral("Found 2 User(s). Double click on a user in order to add him/her."));
    render({});
    EXPECT_EQ(status().text(), QStringLiteral("No users found."));

    // A bad UIN changes nothing and sends nothing.
    render({result(100003, QStringLiteral("kept"))});
    alerts.answer(alertFirstButtonReturn);
    field("uinField").setText(QStringLiteral("12a"));
    button("searchButton").click();
    EXPECT_EQ(queries.size(), 1u);
    EXPECT_EQ(alerts.recorded().back().request.messageText, QStringLiteral("Global Directory"));
    EXPECT_EQ(alerts.recorded().back().request.informativeText, QStringLiteral("UIN must contain digits only."));
    // The refused search leaves the previous search on, so its row is still listed.
    EXPECT_EQ(table().model()->rowCount(), 1);

    // New Search clears the criteria and also ends the running search. That is why the results
    // rendered afterwards are ignored, just as they were before the first search.
    button("newSearchButton").click();
    EXPECT_EQ(field("uinField").text(), QString());
    EXPECT_FALSE(control<ClassicOptionButton>(window, "onlineOnly").isChecked());
    EXPECT_EQ(table().model()->rowCount(), 0);
    render({result(100004, QStringLiteral("late"))});
    EXPECT_EQ(table().model()->rowCount(), 0);
    EXPECT_EQ(status().text(), QStringLiteral("Enter search criteria, then click Search."));
}

TEST_F(GlobalDirectoryWindowTest, ShowsSearchFailuresAndLooksUpOneUinFromAnyTab)
{
    button("tabAbout").click();
    // This nickname must not leak into the lookup: search(100777) sends the UIN alone, with the
    // other criteria empty and the online filter off, and leaves the chosen tab as it was.
    field("nicknameField").setText(QStringLiteral("someone"));
    window.search(100777);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], DirectoryQuery(100777, {}, {}, {}, {}, {}, 50, false));
    EXPECT_TRUE(button("tabAbout").isChecked());

    alerts.answer(alertFirstButtonReturn);
    // The failure text has to reach the user twice, in the status line and in the alert. Both are
    // checked after deliverCompletions.
    searchCompletions[0](StoreResult<void>::failure(DirectoryOperationError::missingCriteria()));
    test::deliverCompletions();
    EXPECT_EQ(status().text(), QStringLiteral("Enter at least one search value."));
    EXPECT_EQ(alerts.recorded().back().request.informativeText, QStringLiteral("Enter at least one search value."));

    // With no handler to call, the click must end in an alert.
    window.onSearch = nullptr;
    alerts.answer(alertFirstButtonReturn);
    button("searchButton").click();
    EXPECT_EQ(alerts.recorded().back().request.informativeText, QStringLiteral("Directory search is unavailable."));
    EXPECT_EQ(status().text(), QStringLiteral("Searching\u2026"));
}

TEST_F(GlobalDirectoryWindowTest, DescribesAResult)
{
    // The name joins first and last name without a stray space when one is missing, so "Lee" alone
    // stays "Lee"; the nickname is not used for it. A hidden presence wins over a known one:
    // online with visible = false reads Not shared.
    const struct {
        const char* name;
        DirectoryResult result;
        QString text;
    } cases[] = {
        {"everything published", result(100001, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("Lee"),
                                         QStringLiteral("a@b.c"), PresenceStatus::notAvailable),
         QStringLiteral("UIN: 100001\nName: Ann Lee\nPublic E-mail: a@b.c\nStatus: N/A")},
        {"nothing published", result(100002, QString()),
         QStringLiteral("UIN: 100002\nName: Not published\nPublic E-mail: Not published\nStatus: Offline")},
        {"last name only, presence hidden",
         result(100003, QString(), QString(), QStringLiteral("Lee"), QString(), PresenceStatus::online, false),
         QStringLiteral("UIN: 100003\nName: Lee\nPublic E-mail: Not published\nStatus: Not shared")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GlobalDirectoryWindowController::detailsText(c.result), c.text);
    }

    // An empty search is enough to make the window accept the row, and the row must be selected
    // before Details can be used. The nickname is empty, so the alert is titled with the UIN.
    button("searchButton").click();
    render({result(100002, QString())});
    test::clickRow(table(), 0);
    alerts.answer(alertFirstButtonReturn);
    button("detailsButton").click();
    EXPECT_EQ(alerts.recorded().back().request.messageText, QStringLiteral("100002"));
    EXPECT_EQ(alerts.recorded().back().request.style, AlertStyle::informational);
}

TEST_F(GlobalDirectoryWindowTest, AddUserSendsTheMessageAsTypedAfterTheConfirmation)
{
    button("searchButton").click();
    render({result(100001, QString())});
    // Nothing selected: a double click does nothing.
    window.addUser();
    EXPECT_TRUE(alerts.recorded().isEmpty());

    test::clickRow(table(), 0);
    EXPECT_TRUE(button("addButton").isEnabled());
    // Types into the alert's own text field while the alert is being answered. The cast gives null
    // when the accessory is not a line edit, and then nothing is typed.
    alerts.answerWith([](const AlertRequest& request) {
        if (auto* field = qobject_cast<QLineEdit*>(request.accessoryView))
            field->setText(QStringLiteral("  hi there  "));
        return alertFirstButtonReturn;
    });
    button("addButton").click();
    const AlertRequest& asked = alerts.recorded().back().request;
    EXPECT_EQ(asked.messageText, QStringLiteral("Add 100001?"));
    EXPECT_EQ(asked.informativeText, QStringLiteral("An authorization request will be sent to UIN 100001."));
    EXPECT_EQ(asked.buttonTitles, (QStringList{QStringLiteral("Send Request"), QStringLiteral("Cancel")}));
    EXPECT_EQ(asked.style, AlertStyle::question);
    ASSERT_EQ(added.size(), 1u);
    // Unlike the search criteria, the message keeps its outer spaces.
    EXPECT_EQ(added[0], std::make_pair(quint64(100001), QStringLiteral("  hi there  ")));
    // The button stays off while the request is pending, which prevents a second one for the same
    // row.
    EXPECT_FALSE(button("addButton").isEnabled());

    const struct {
        const char* name;
        StoreResult<void> outcome;
        QString text;
        AlertStyle style;
    } cases[] = {
        {"sent", StoreResult<void>::success(), QStringLiteral("Authorization request sent."),
         AlertStyle::informational},
        {"refused", StoreResult<void>::failure(DirectoryOperationError::invalidAuthorizationMessage()),
         QStringLiteral("The authorization message must contain 1 to 4096 UTF-8 bytes."), AlertStyle::warning},
    };
    // One request was sent, so both outcomes go through the same stored completion, one after the
    // other. Success and failure differ in text and alert style, but either way the button comes
    // back on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.answer(alertFirstButtonReturn);
        addCompletions[0](c.outcome);
        test::deliverCompletions();
        EXPECT_EQ(alerts.recorded().back().request.informativeText, c.text);
        EXPECT_EQ(alerts.recorded().back().request.style, c.style);
        EXPECT_TRUE(button("addButton").isEnabled());
    }

    // The second button is Cancel, so the count of sent requests stays at one.
    alerts.answer(alertSecondButtonReturn);
    button("addButton").click();
    EXPECT_EQ(added.size(), 1u);
}

} // namespace
} // namespace zav
