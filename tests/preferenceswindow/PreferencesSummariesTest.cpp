/*
 * Checks the three plain-text summaries built from an ApplicationState: account, sessions and
 * blocked users. Each test takes a default state first to fix the wording for nothing loaded, then
 * fills the same state and compares the whole string, so separators and order count too.
 */
#include "app/windows/preferences/PreferencesSummaries.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

Contact contact(quint64 uin, const QString& displayName, const QString& alias = {})
{
    Contact made;
    made.uin = uin;
    made.displayName = displayName;
    made.localAlias = alias;
    return made;
}

SessionInfo session(const QString& client, bool current)
{
    SessionInfo made;
    made.clientName = client;
    made.current = current;
    return made;
}

TEST(PreferencesSummariesTest, accountNamesTheOwnerOrADash)
{
    ApplicationState state;
    EXPECT_EQ(accountSummaryText(state),
              QStringLiteral("UIN: —\nDisplay name: \nHistory: separate local database for this UIN"));
    state.activeUIN = 123456;
    state.displayName = QStringLiteral("Ann");
    EXPECT_EQ(accountSummaryText(state),
              QStringLiteral("UIN: 123456\nDisplay name: Ann\nHistory: separate local database for this UIN"));
}

TEST(PreferencesSummariesTest, sessionsAreListedInOrderWithTheCurrentOneMarked)
{
    ApplicationState state;
    EXPECT_EQ(sessionSummaryText(state), QStringLiteral("No session list has been loaded."));
    // The first entry is not the current one, so the mark has to follow the flag and not the
    // position.
    state.sessions = {session(QStringLiteral("Laptop"), false), session(QStringLiteral("Desk"), true)};
    EXPECT_EQ(sessionSummaryText(state), QStringLiteral("Laptop\nDesk — current"));
}

TEST(PreferencesSummariesTest, blockedUsersAreSortedAndLabelledLikeContacts)
{
    ApplicationState state;
    EXPECT_EQ(blockedSummaryText(state), QStringLiteral("No blocked users."));
    // Neither list is in the expected order. The result goes by number: 100001 has no alias and
    // shows Cleo, 200000 shows its alias Bobby over Bob, and 300000, having no contact, stays a
    // bare number.
    state.blockedUINs = {300000, 100001, 200000};
    state.contacts = {contact(200000, QStringLiteral("Bob"), QStringLiteral("Bobby")),
                      contact(100001, QStringLiteral("Cleo"))};
    EXPECT_EQ(blockedSummaryText(state), QStringLiteral("Cleo (100001), Bobby (200000), 300000"));
}

} // namespace
} // namespace zav
