/*
 * Tests the window that lists blocked users and unblocks the selected one. A state supplies the
 * blocked UINs and the contacts that give them names; the test reads the table back, selects a
 * row, queues an answer for the confirmation and clicks. A confirmed click hands the UIN and a
 * completion to onUnblock, and a failure passed to that completion appears in a further alert once
 * deliverCompletions() has run. The list itself follows the state and not the outcome of a call.
 */
#include "app/store/StoreErrors.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "domain/DomainError.h"
#include "tests/accountwindows/AccountWindowTestSupport.h"

#include <vector>

namespace zav {
namespace {

using test::control;

Contact contact(quint64 uin, const QString& displayName, const QString& alias)
{
    // Sets what the naming rule looks at; the other members keep their defaults.
    Contact result;
    result.uin = uin;
    result.displayName = displayName;
    result.localAlias = alias;
    return result;
}

class BlockedUsersWindowTest : public testing::Test {
protected:
    BlockedUsersWindowTest()
    {
        // No button refresh follows here. The tests that need the button enabled select a row
        // afterwards, and that updates it.
        window.onUnblock = [this](quint64 uin, StoreCompletion<void> completion) {
            calls.push_back({uin, std::move(completion)});
        };
    }

    void show(std::set<quint64> blocked, QList<Contact> contacts = {})
    {
        // Names come from the contacts and rows from the blocked set, so either may mention a UIN
        // that the other lacks.
        ApplicationState state;
        state.activeUIN = 100000;
        state.blockedUINs = std::move(blocked);
        state.contacts = std::move(contacts);
        window.update(state);
    }

    QTableView& table() { return control<QTableView>(window, "blockedTable"); }
    QLabel& status() { return control<QLabel>(window, "statusLabel"); }
    QAbstractButton& unblock() { return control<QAbstractButton>(window, "unblockButton"); }

    test::ScriptedAlertPresenter alerts;
    BlockedUsersWindowController window;
    // The UIN and the completion of each onUnblock call, in call order.
    std::vector<std::pair<quint64, StoreCompletion<void>>> calls;
};

TEST_F(BlockedUsersWindowTest, HasItsSizeFramesColumnsAndEmptyState)
{
    // Frames of the window's own children are given against its height of 300, those inside the
    // page against the page's 227.
    const int h = 300;
    EXPECT_EQ(window.size(), QSize(460, 300));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Blocked Users"));
    const struct {
        const char* name;
        QRect frame;
    } cases[] = {
        {"page", test::topLeftFrame(13, 60, 434, 227, h)},
        {"blockedTable", test::topLeftFrame(13, 38, 408, 160, 227)},
        {"statusLabel", test::topLeftFrame(13, 10, 408, 18, 227)},
        {"unblockButton", test::topLeftFrame(13, 17, 110, 27, h)},
        {"closeButton", test::topLeftFrame(327, 17, 120, 27, h)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control(window, c.name).geometry(), c.frame);
    }
    EXPECT_EQ(test::headerTitles(table()), (QStringList{QStringLiteral("Nick Name"), QStringLiteral("UIN")}));
    // Together the columns take 268 + 130 = 398 of the table's 408 pixels.
    EXPECT_EQ(table().columnWidth(0), 268);
    EXPECT_EQ(table().columnWidth(1), 130);
    EXPECT_EQ(status().text(), QStringLiteral("You have not blocked anyone."));
    EXPECT_FALSE(unblock().isEnabled());
    // The text was already right before any state arrived; an empty set must leave it unchanged.
    show({});
    EXPECT_EQ(status().text(), QStringLiteral("You have not blocked anyone."));
}

TEST_F(BlockedUsersWindowTest, SortsByUinAndNamesByAliasDisplayNameOrDigits)
{
    // Covers each source of a name. 100005 has two contacts and the first one's alias, Evie, wins
    // over its display name Eve; 100001 has no alias and shows its display name; 100002 has a
    // contact with neither and stays empty; 100003 and 150000000 have no contact and show their
    // digits. 100004 is a contact but not blocked, so it gets no row.
    show({150000000, 100005, 100001, 100002, 100003},
         {contact(100005, QStringLiteral("Eve"), QStringLiteral("Evie")),
          contact(100001, QStringLiteral("<b>Ann</b>"), QString()), contact(100002, QString(), QString()),
          contact(100005, QStringLiteral("Second"), QStringLiteral("Other")),
          contact(100004, QStringLiteral("Not blocked"), QString())});
    EXPECT_EQ(test::tableTexts(table()),
              (QList<QStringList>{{QStringLiteral("<b>Ann</b>"), QStringLiteral("100001")},
                                  {QString(), QStringLiteral("100002")},
                                  {QStringLiteral("100003"), QStringLiteral("100003")},
                                  {QStringLiteral("Evie"), QStringLiteral("100005")},
                                  {QStringLiteral("150000000"), QStringLiteral("150000000")}}));
    EXPECT_EQ(status().text(),
              QStringLiteral("Select a user to permit future contact according to your privacy settings."));
    // Unlike the authorization requests window, this one selects nothing by itself, so the button
    // waits for a click.
    EXPECT_EQ(test::selectedRow(table()), -1);
    EXPECT_FALSE(unblock().isEnabled());
    // Row 1 is 100002, the user whose name is empty.
    test::clickRow(table(), 1);
    EXPECT_TRUE(unblock().isEnabled());

    // An empty name reads straight into the question.
    alerts.answer(alertSecondButtonReturn);
    unblock().click();
    EXPECT_EQ(alerts.recorded().back().request.messageText, QStringLiteral("Unblock ?"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(BlockedUsersWindowTest, UnblocksAfterTheConfirmationAndShowsFailures)
{
    show({100001}, {contact(100001, QStringLiteral("Ann"), QStringLiteral("Annie"))});
    test::clickRow(table(), 0);
    alerts.answer(alertFirstButtonReturn);
    unblock().click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 100001u);
    const AlertRequest& asked = alerts.recorded().back().request;
    // The question uses the same name as the table, here the alias Annie rather than Ann.
    EXPECT_EQ(asked.messageText, QStringLiteral("Unblock Annie?"));
    EXPECT_EQ(asked.informativeText,
              QStringLiteral("This user will be allowed to contact you according to your privacy settings."));
    EXPECT_EQ(asked.buttonTitles, (QStringList{QStringLiteral("Unblock"), QStringLiteral("Cancel")}));

    const struct {
        const char* name;
        std::exception_ptr error;
        // An error with a text of its own is shown with that text; one without gets the general
        // sentence.
        QString text;
    } cases[] = {
        {"offline", std::make_exception_ptr(DirectoryOperationError::offline()),
         QStringLiteral("Connect to the service before searching the Global Directory.")},
        {"no text of its own", std::make_exception_ptr(DomainError::invalidUIN()),
         QStringLiteral("The operation couldn\u2019t be completed.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.answer(alertFirstButtonReturn);
        // Both cases go through the completion of the single click above, so it has to show an
        // alert each time it is called.
        calls[0].second(StoreResult<void>::failure(c.error));
        test::deliverCompletions();
        EXPECT_EQ(alerts.recorded().back().request.messageText, QStringLiteral("Blocked Users"));
        EXPECT_EQ(alerts.recorded().back().request.informativeText, c.text);
    }
    // The row stays after the confirmed click and the failures, since no new state has arrived.
    EXPECT_EQ(table().model()->rowCount(), 1);
}

TEST(BlockedUsersWindowLifetimeTest, WithoutAClosureUnblockStaysDisabledAndLateFailuresShowNothing)
{
    test::ScriptedAlertPresenter alerts;
    // Declared outside the inner scope so that it outlives the window.
    StoreCompletion<void> pending;
    {
        BlockedUsersWindowController window;
        ApplicationState state;
        state.blockedUINs = {100001};
        window.update(state);
        auto& table = control<QTableView>(window, "blockedTable");
        // With a row selected, the missing closure is what keeps the button disabled.
        test::clickRow(table, 0);
        EXPECT_FALSE(control<QAbstractButton>(window, "unblockButton").isEnabled());

        window.onUnblock = [&](quint64, StoreCompletion<void> completion) { pending = std::move(completion); };
        // Setting the closure comes after the selection here, so the button is worked out again
        // before the click.
        window.updateUnblockButton();
        alerts.answer(alertFirstButtonReturn);
        control<QAbstractButton>(window, "unblockButton").click();
    }
    ASSERT_TRUE(pending);
    pending(StoreResult<void>::failure(test::otherFailure()));
    test::deliverCompletions();
    // Still just the confirmation: the failure delivered after the window's end raises no alert.
    EXPECT_EQ(alerts.recorded().size(), 1);
}

} // namespace
} // namespace zav
