/*
 * Tests the window that lists authorization requests and lets the user accept or decline the
 * selected one. A test pushes a whole ApplicationState in, reads the table, message and status
 * back, queues an answer for the confirmation alert and clicks a button. A confirmed click reaches
 * onDecision, whose completion the test keeps and may later call with success or failure. An
 * answer has to be queued before the step that raises its alert, and deliverCompletions() has to
 * run before the outcome is checked.
 */
#include "app/store/StoreErrors.h"
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "tests/accountwindows/AccountWindowTestSupport.h"

#include <vector>

namespace zav {
namespace {

using test::control;

// One call of onDecision. Keeping the completion lets a test choose when and how the decision
// ends, or leave it open.
struct DecisionCall {
    QString id;
    bool accept;
    StoreCompletion<void> completion;
};

AuthorizationRequest request(const char* id, quint64 uin, const QString& name, const QString& message)
{
    // The initializer is positional, and name and message have the same type, so swapping them
    // would still compile.
    return {QString::fromUtf8(id), uin, name, message};
}

class AuthorizationRequestsWindowTest : public testing::Test {
protected:
    AuthorizationRequestsWindowTest()
    {
        window.onDecision = [this](QString id, bool accept, StoreCompletion<void> completion) {
            calls.push_back({id, accept, std::move(completion)});
        };
        // Whether the buttons can be enabled depends on onDecision being set, so they are
        // refreshed after the assignment.
        window.updateControls();
    }

    void show(QList<AuthorizationRequest> requests)
    {
        // The state is built afresh and carries the whole list, so a request left out of the
        // argument counts as gone.
        ApplicationState state;
        state.activeUIN = 100000;
        state.authorizationRequests = std::move(requests);
        window.update(state);
    }

    QTableView& table() { return control<QTableView>(window, "requestTable"); }
    QLabel& message() { return control<QLabel>(window, "messageBox"); }
    QLabel& status() { return control<QLabel>(window, "statusLabel"); }
    QAbstractButton& authorize() { return control<QAbstractButton>(window, "authorizeButton"); }
    QAbstractButton& decline() { return control<QAbstractButton>(window, "declineButton"); }

    const AuthorizationRequest a = request("a", 100001, QStringLiteral("Ann"), QStringLiteral("hi from ann"));
    // The tags in the name and the message must come back literally, which shows that neither is
    // taken as rich text.
    const AuthorizationRequest b = request("b", 100002, QStringLiteral("<b>Bob</b>"), QStringLiteral("<i>add</i> me"));
    const AuthorizationRequest c = request("c", 100003, QStringLiteral("Cid"), QStringLiteral("cid here"));

    // Declared before the window, so it is constructed first and destroyed last.
    test::ScriptedAlertPresenter alerts;
    AuthorizationRequestsWindowController window;
    std::vector<DecisionCall> calls;
};

TEST_F(AuthorizationRequestsWindowTest, HasItsSizeFramesColumnsAndEmptyState)
{
    // The last argument of topLeftFrame is the height of the container: 340 for children of the
    // window, 235 for controls inside the page, which is itself 235 high.
    const int h = 340;
    EXPECT_EQ(window.size(), QSize(520, 340));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Authorization Requests"));
    const QRect page = test::topLeftFrame(13, 92, 494, 235, h);
    const struct {
        const char* name;
        QRect frame;
    } cases[] = {
        {"page", page},
        {"requestTable", test::topLeftFrame(13, 104, 468, 104, 235)},
        {"messageTitleLabel", test::topLeftFrame(13, 78, 468, 18, 235)},
        {"messageBox", test::topLeftFrame(13, 30, 468, 45, 235)},
        {"statusLabel", test::topLeftFrame(13, 7, 468, 18, 235)},
        {"authorizeButton", test::topLeftFrame(13, 48, 110, 27, h)},
        {"declineButton", test::topLeftFrame(134, 48, 110, 27, h)},
        {"closeButton", test::topLeftFrame(387, 48, 120, 27, h)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // geometry() is relative to the parent widget, so the frames inside the page do not
        // include the page's own offset.
        EXPECT_EQ(control(window, c.name).geometry(), c.frame);
    }
    EXPECT_EQ(test::headerTitles(table()), (QStringList{QStringLiteral("Nick Name"), QStringLiteral("UIN")}));
    // The two columns take 310 + 148 = 458 of the table's 468 pixels.
    EXPECT_EQ(table().columnWidth(0), 310);
    EXPECT_EQ(table().columnWidth(1), 148);
    EXPECT_EQ(table().accessibleName(), QStringLiteral("Authorization requests"));
    EXPECT_EQ(control<QLabel>(window, "messageTitleLabel").text(), QStringLiteral("Request message:"));

    // The first pass checks the window before any state has arrived, the second after a state with
    // an empty list; both must look the same.
    for (bool updated : {false, true}) {
        SCOPED_TRACE(updated);
        if (updated)
            show({});
        EXPECT_EQ(status().text(), QStringLiteral("No pending authorization requests."));
        EXPECT_EQ(message().text(), QString());
        EXPECT_EQ(test::selectedRow(table()), -1);
        EXPECT_FALSE(authorize().isEnabled());
        EXPECT_FALSE(decline().isEnabled());
    }
}

TEST_F(AuthorizationRequestsWindowTest, ShowsRequestsAsPlainTextAndSelectsTheFirst)
{
    show({a, b});
    EXPECT_EQ(test::tableTexts(table()),
              (QList<QStringList>{{QStringLiteral("Ann"), QStringLiteral("100001")},
                                  {QStringLiteral("<b>Bob</b>"), QStringLiteral("100002")}}));
    // Nothing was clicked: the first list to arrive selects its own first row, which fills the
    // message and enables the buttons.
    EXPECT_EQ(test::selectedRow(table()), 0);
    EXPECT_EQ(message().text(), QStringLiteral("hi from ann"));
    EXPECT_EQ(message().textFormat(), Qt::PlainText);
    EXPECT_EQ(status().text(), QStringLiteral("2 pending request(s)."));
    EXPECT_TRUE(authorize().isEnabled());

    test::clickRow(table(), 1);
    EXPECT_EQ(message().text(), QStringLiteral("<i>add</i> me"));
    show({a});
    EXPECT_EQ(status().text(), QStringLiteral("1 pending request(s)."));
}

TEST_F(AuthorizationRequestsWindowTest, KeepsTheSelectedRequestAcrossUpdates)
{
    // Shares the id of b but has another UIN, so it shows that the selection is carried over by id
    // and that the first match wins.
    const AuthorizationRequest twin = request("b", 100009, QStringLiteral("Twin"), QStringLiteral("twin"));
    const struct {
        const char* name;
        QList<AuthorizationRequest> next;
        // Row expected after the update, or -1 for none. With b selected in row 1, the list {b, c}
        // moves it to row 0, while {a, c} leaves nothing selected although row 1 still exists.
        int selected;
        QString message;
    } cases[] = {
        {"an earlier request leaves", {b, c}, 0, b.message},
        {"the selected request leaves, and the next is not picked for the user", {a, c}, -1, QString()},
        {"a duplicate id selects the first", {c, b, twin}, 1, b.message},
        {"everything leaves", {}, -1, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable hides the fixture's request c, hence this->c. Each pass starts again
        // from the full list with b selected.
        show({a, b, this->c});
        test::clickRow(table(), 1);
        show(c.next);
        EXPECT_EQ(test::selectedRow(table()), c.selected);
        EXPECT_EQ(message().text(), c.message);
    }
}

TEST_F(AuthorizationRequestsWindowTest, DecidesOnlyAfterTheConfirmation)
{
    const struct {
        const char* button;
        bool accept;
        QString messageText;
        QString informativeText;
        QString action;
    } cases[] = {
        {"authorizeButton", true, QStringLiteral("Authorize <b>Bob</b>?"),
         QStringLiteral("This user will be added to your contact list."), QStringLiteral("Authorize")},
        {"declineButton", false, QStringLiteral("Decline request?"),
         QStringLiteral("The request from UIN 100002 will be declined."), QStringLiteral("Decline")},
    };
    show({a, b});
    // Selected once for both passes: neither the cancelled nor the confirmed click changes the
    // list or the selection. The first pass never calls its completion, and the second button
    // still works.
    test::clickRow(table(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        calls.clear();
        // The alert's titles are the action and then Cancel, so the second button cancels and must
        // not reach onDecision.
        alerts.answer(alertSecondButtonReturn);
        control<QAbstractButton>(window, c.button).click();
        EXPECT_TRUE(calls.empty());

        alerts.answer(alertFirstButtonReturn);
        control<QAbstractButton>(window, c.button).click();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].id, QStringLiteral("b"));
        EXPECT_EQ(calls[0].accept, c.accept);
        // The last recorded alert is the one from the confirmed click, as the cancelled one came
        // before it.
        const AlertRequest& asked = alerts.recorded().back().request;
        EXPECT_EQ(asked.messageText, c.messageText);
        EXPECT_EQ(asked.informativeText, c.informativeText);
        EXPECT_EQ(asked.buttonTitles, (QStringList{c.action, QStringLiteral("Cancel")}));
        EXPECT_EQ(asked.style, AlertStyle::warning);
    }
    // The list changes only with a later state.
    EXPECT_EQ(table().model()->rowCount(), 2);
    show({a});
    EXPECT_EQ(test::tableTexts(table()), (QList<QStringList>{{QStringLiteral("Ann"), QStringLiteral("100001")}}));
}

TEST_F(AuthorizationRequestsWindowTest, ShowsAFailureInTheWindowsAlert)
{
    show({a});
    alerts.answer(alertFirstButtonReturn);
    authorize().click();
    // The failure raises an alert of its own, so it needs a second answer before the completion is
    // delivered.
    alerts.answer(alertFirstButtonReturn);
    calls[0].completion(StoreResult<void>::failure(AuthorizationOperationError::unknownRequest()));
    test::deliverCompletions();
    // One alert for the confirmation and one for the failure.
    ASSERT_EQ(alerts.recorded().size(), 2);
    const AlertRequest& shown = alerts.recorded().back().request;
    EXPECT_EQ(shown.messageText, QStringLiteral("Authorization Requests"));
    EXPECT_EQ(shown.informativeText, QStringLiteral("The selected authorization request no longer exists."));
    EXPECT_EQ(shown.buttonTitles, QStringList{QStringLiteral("OK")});

    // Success shows nothing.
    calls.clear();
    alerts.answer(alertFirstButtonReturn);
    authorize().click();
    calls[0].completion(StoreResult<void>::success());
    test::deliverCompletions();
    // The third alert is the new confirmation; a fourth would mean that success had been reported
    // too. All three queued answers are used up by then.
    EXPECT_EQ(alerts.recorded().size(), 3);
    EXPECT_TRUE(alerts.scriptFinished());
}

TEST(AuthorizationRequestsWindowLifetimeTest, WithoutAClosureNothingCanBeDecidedAndLateFailuresShowNothing)
{
    test::ScriptedAlertPresenter alerts;
    // Lives outside the inner scope, so the completion can be called after the window has been
    // destroyed.
    StoreCompletion<void> pending;
    {
        AuthorizationRequestsWindowController window;
        ApplicationState state;
        state.authorizationRequests = {request("a", 100001, QStringLiteral("Ann"), QString())};
        window.update(state);
        // The single request is selected on arrival, so it is the missing closure that keeps both
        // buttons disabled.
        EXPECT_FALSE(control<QAbstractButton>(window, "authorizeButton").isEnabled());
        EXPECT_FALSE(control<QAbstractButton>(window, "declineButton").isEnabled());

        window.onDecision = [&](QString, bool, StoreCompletion<void> completion) { pending = std::move(completion); };
        // The closure is set after the state arrived, so the buttons must be worked out again
        // before the click can take effect.
        window.updateControls();
        alerts.answer(alertFirstButtonReturn);
        control<QAbstractButton>(window, "declineButton").click();
    }
    ASSERT_TRUE(pending);
    pending(StoreResult<void>::failure(test::otherFailure()));
    test::deliverCompletions();
    // The one alert is the confirmation from before the window went away; the late failure adds
    // none.
    EXPECT_EQ(alerts.recorded().size(), 1);
}

} // namespace
} // namespace zav
