/*
 * Checks how groups, contacts and a request become rows, and how one row becomes the texts and
 * flags that are shown. ContactRowsBuilder orders the headers and their members, then applies the
 * filter or the collapsed groups; ContactRowPresentation adds what depends on the appearance, such
 * as tooltips and blocked marks. rowsFor() takes a fresh builder for each call, so its result
 * depends on its arguments alone. The tests that keep one builder over several builds check that
 * nothing remembered from an earlier build leaks into a later one.
 */
#include "app/windows/contactlist/ContactOrdering.h"
#include "app/windows/contactlist/ContactRowPresentation.h"
#include "app/windows/contactlist/ContactRowsBuilder.h"
#include "tests/contactlist/ContactListTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zav::test {
namespace {

// Contacts refer to a group by this id, while headers and collapsed groups go by the capitalised
// name. The two differ, so using one for the other makes a test fail.
const QString friends = QStringLiteral("friends");
const QString work = QStringLiteral("work");

QList<ContactGroup> twoGroups()
{
    // Work is listed first but sorts last, so the expected order cannot come from the list as it
    // stands.
    return {ContactGroup{work, QStringLiteral("Work"), 20}, ContactGroup{friends, QStringLiteral("Friends"), 10}};
}

QStringList rowsFor(const QList<ContactGroup>& groups, const QList<Contact>& contacts, ContactRowsRequest request = {})
{
    ContactRowsBuilder builder;
    return describe(builder.build(groups, contacts, request));
}

// The General header belongs to no ContactGroup and shows even when there is nothing to put under
// it.
TEST(ContactRows, EmptyListShowsOnlyTheGeneralHeaderWithAZeroCount)
{
    ContactRowsBuilder builder;
    const QList<ContactRow> rows = builder.build({}, {}, {});
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(rows.first().isGroup());
    EXPECT_EQ(rows.first().asGroup().name, QStringLiteral("General"));
    EXPECT_EQ(ContactRowPresentation::of(rows.first(), {}).countText(), QStringLiteral("[0/0]"));
}

TEST(ContactRows, UngroupedAndUnknownGroupContactsGoUnderGeneralAndGroupsFollowBySortOrder)
{
    const QList<Contact> contacts{
        person(100003, QStringLiteral("Cleo"), PresenceStatus::online, work),
        person(100004, QStringLiteral("Dora"), PresenceStatus::online, QStringLiteral("gone")),
        person(100005, QStringLiteral("Emil"), PresenceStatus::online, friends),
        person(100006, QStringLiteral("Fynn")),
    };
    // Dora names a group that is not in the list, so she joins Fynn, who names none. Friends with
    // order 10 then comes before Work with 20.
    EXPECT_EQ(rowsFor(twoGroups(), contacts),
              (QStringList{"# General", "100004", "100006", "# Friends", "100005", "# Work", "100003"}));
}

TEST(ContactRows, GroupsWithEqualSortOrderKeepTheirStateOrder)
{
    // Beta and Alpha share the order 5 and stay as listed. Sorting the tie by name or by id would
    // put Alpha first.
    const QList<ContactGroup> groups{ContactGroup{"b", "Beta", 5}, ContactGroup{"a", "Alpha", 5},
                                     ContactGroup{"z", "Zeta", 1}};
    EXPECT_EQ(rowsFor(groups, {}), (QStringList{"# General", "# Zeta", "# Beta", "# Alpha"}));
}

TEST(ContactRows, HeaderCountsEveryMemberWhateverTheFilterOrCollapseHides)
{
    const QList<Contact> contacts{
        person(100003, QStringLiteral("Cleo"), PresenceStatus::online, friends),
        person(100004, QStringLiteral("Dora"), PresenceStatus::invisible, friends),
        person(100005, QStringLiteral("Emil"), PresenceStatus::away, friends),
        person(100006, QStringLiteral("Fynn"), PresenceStatus::offline, friends),
    };
    // The plain request shows all four, the query leaves only Cleo and the last one hides every
    // member of Friends. The count has to be the same in all three.
    for (const ContactRowsRequest& request :
         {ContactRowsRequest{}, ContactRowsRequest{QStringLiteral("cleo"), {}, true},
          ContactRowsRequest{QString(), {QStringLiteral("Friends")}, true}}) {
        ContactRowsBuilder builder;
        const QList<ContactRow> rows = builder.build(twoGroups(), contacts, request);
        const auto header = std::find_if(rows.begin(), rows.end(), [](const ContactRow& row) {
            return row.isGroup() && row.asGroup().name == QStringLiteral("Friends");
        });
        ASSERT_NE(header, rows.end());
        const ContactRowPresentation shown = ContactRowPresentation::of(*header, {});
        // Online and away count as online; invisible and offline do not, which gives 2 of 4.
        EXPECT_EQ(shown.countText(), QStringLiteral("[2/4]")) << request.query;
        EXPECT_EQ(shown.groupAccessibleText(), QStringLiteral("Friends, 2 online of 4"));
    }
}

TEST(ContactRows, FilterAndCollapseDecideWhichRowsShow)
{
    const QList<Contact> contacts{
        person(100003, QStringLiteral("Cleo"), PresenceStatus::online, friends),
        person(123456, QStringLiteral("Dora"), PresenceStatus::online, friends),
        person(100005, QStringLiteral("Émile"), PresenceStatus::online, work),
        person(100006, QStringLiteral("Fynn")),
    };
    const QSet<QString> friendsCollapsed{QStringLiteral("Friends")};
    struct Case {
        // Printed when a case fails, since the loop would otherwise not tell which one it was.
        const char* what;
        ContactRowsRequest request;
        QStringList rows;
    };
    // A request holds the query, the names of the collapsed groups and whether to sort by status.
    // With a query, headers without a match disappear; without one, empty groups and collapsed
    // groups keep theirs. "10000" finds 100003, 100005 and 100006 but not 123456, which "2345"
    // finds from the middle.
    const Case cases[] = {
        {"no match at all gives an empty table", {QStringLiteral("xyz"), {}, true}, {}},
        {"a label match shows its header", {QStringLiteral("CLEO"), {}, true}, {"# Friends", "100003"}},
        {"digits match inside a UIN", {QStringLiteral("2345"), {}, true}, {"# Friends", "123456"}},
        {"digits match every UIN holding them",
         {QStringLiteral("10000"), {}, true},
         {"# General", "100006", "# Friends", "100003", "# Work", "100005"}},
        {"case-insensitive beyond ASCII", {QStringLiteral("ÉMI"), {}, true}, {"# Work", "100005"}},
        {"a collapsed group shows its header only",
         {QString(), friendsCollapsed, true},
         {"# General", "100006", "# Friends", "# Work", "100005"}},
        {"the filter ignores collapsing", {QStringLiteral("dora"), friendsCollapsed, true}, {"# Friends", "123456"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsFor(twoGroups(), contacts, c.request), c.rows) << c.what;
}

TEST(ContactRows, GroupsShareCollapsedStateByName)
{
    // This group has the same name as the built-in General header but stays a separate one with
    // its own members. Collapsing goes by name, so one entry closes both.
    const QList<ContactGroup> groups{ContactGroup{"g", "General", 1}};
    const QList<Contact> contacts{person(100003, QStringLiteral("Cleo")),
                                  person(100004, QStringLiteral("Dora"), PresenceStatus::online, "g")};
    EXPECT_EQ(rowsFor(groups, contacts), (QStringList{"# General", "100003", "# General", "100004"}));
    EXPECT_EQ(rowsFor(groups, contacts, {QString(), {QStringLiteral("General")}, true}),
              (QStringList{"# General", "# General"}));
}

TEST(ContactRows, ContactOrderPutsAvailableFirstThenLabelThenUin)
{
    // The alias takes the place of the name in sorting: as "Zed" this contact would come last, as
    // "aaron" it leads its part of the list.
    Contact aliased = person(100009, QStringLiteral("Zed"), PresenceStatus::offline);
    aliased.localAlias = QStringLiteral("aaron");
    const QList<Contact> contacts{
        person(100008, QStringLiteral("bella"), PresenceStatus::invisible),
        person(100007, QStringLiteral("Bella"), PresenceStatus::away),
        person(100006, QStringLiteral("bella"), PresenceStatus::doNotDisturb),
        person(100005, QStringLiteral("Carl"), PresenceStatus::freeForChat),
        aliased,
    };
    // The three spellings of bella are equal without regard to case, so the UIN decides: 100006
    // before 100007. The invisible 100008 sorts with the offline contact below the available ones,
    // after "aaron".
    EXPECT_EQ(rowsFor({}, contacts, {QString(), {}, true}),
              (QStringList{"# General", "100006", "100007", "100005", "100009", "100008"}));
    // Without the status order the two parts merge, and 100008 joins the other two bellas by UIN.
    EXPECT_EQ(rowsFor({}, contacts, {QString(), {}, false}),
              (QStringList{"# General", "100009", "100006", "100007", "100008", "100005"}));
}

// The builder sorts through cached collation keys; the comparison the menu's send-contacts
// list uses must give the same order.
TEST(ContactRows, CachedKeysSortLikeThePairwiseComparison)
{
    QList<Contact> contacts;
    // The list mixes accents, letter case, digits and an empty label, where a sort key and a
    // direct comparison could come to disagree.
    const QStringList names{"ökonom", "Oskar", "oskar", "Zoë", "zoe", "Ærø", "ångström", "Anna", "", "10", "9"};
    // UINs run down from 100100 while the names run forward, so contacts with equal labels stand
    // in the opposite of UIN order. A sort that merely kept the input order for them would fail.
    // Those divisible by 3, namely 100098, 100095 and 100092, are offline.
    quint64 uin = 100100;
    for (const QString& name : names) {
        contacts.append(person(uin, name, uin % 3 == 0 ? PresenceStatus::offline : PresenceStatus::online));
        --uin;
    }
    for (const bool byStatus : {true, false}) {
        QList<Contact> expected = contacts;
        // Sorting here with the shared comparison gives the reference order; the builder has to
        // arrive at it by its own way.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const Contact& a, const Contact& b) { return contactSortsBefore(a, b, byStatus); });
        QStringList expectedRows{"# General"};
        for (const Contact& contact : expected)
            expectedRows.append(QString::number(contact.uin));
        EXPECT_EQ(rowsFor({}, contacts, {QString(), {}, byStatus}), expectedRows);
    }
}

// One builder serves every render of the window: what it remembers of earlier labels must
// never put a renamed, new or doubled contact in the wrong place.
TEST(ContactRows, OneBuilderKeepsTheOrderAcrossRenamesAndNewContacts)
{
    ContactRowsBuilder builder;
    QList<Contact> contacts{person(100001, QStringLiteral("Anna")), person(100002, QStringLiteral("Bert")),
                            person(100003, QStringLiteral("Carl"))};
    // Each change works on the same contacts, so a step's expected rows include the effect of
    // every step before it.
    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList rows;
    };
    // The doubled UIN is the hard case: 100001 is both Anna and Zed, so a label remembered by UIN
    // alone would place the two rows together. In the last step Bert goes offline and falls below
    // even Zed, because availability is compared before the label.
    const Step steps[] = {
        {"first build", [] {}, {"# General", "100001", "100002", "100003"}},
        {"a rename sorts the contact again",
         [&] { contacts[0].displayName = QStringLiteral("Dora"); },
         {"# General", "100002", "100003", "100001"}},
        {"an alias counts over the name",
         [&] { contacts[2].localAlias = QStringLiteral("aaron"); },
         {"# General", "100003", "100002", "100001"}},
        {"a new contact between known ones",
         [&] { contacts.append(person(100004, QStringLiteral("bz"))); },
         {"# General", "100003", "100002", "100004", "100001"}},
        {"renaming back to a known label",
         [&] { contacts[0].displayName = QStringLiteral("Anna"); },
         {"# General", "100003", "100001", "100002", "100004"}},
        {"a UIN listed twice keeps each label",
         [&] { contacts.append(person(100001, QStringLiteral("Zed"))); },
         {"# General", "100003", "100001", "100002", "100004", "100001"}},
        {"going offline sinks below the available ones",
         [&] { contacts[1].presence = PresenceStatus::offline; },
         {"# General", "100003", "100001", "100004", "100001", "100002"}},
    };
    for (const Step& step : steps) {
        step.change();
        // The default request has no query, collapses nothing and sorts by status, as the last
        // step shows.
        EXPECT_EQ(describe(builder.build({}, contacts, {})), step.rows) << step.what;
    }
}

TEST(ContactRows, OneBuilderKeepsContactsInTheirGroupsAcrossChanges)
{
    ContactRowsBuilder builder;
    QList<ContactGroup> groups = twoGroups();
    QList<Contact> contacts{person(100001, QStringLiteral("Anna"), PresenceStatus::online, friends),
                            person(100002, QStringLiteral("Bert"), PresenceStatus::online, work),
                            person(100003, QStringLiteral("Carl"))};
    // Stands in for a state without contacts, as a build between two full ones.
    const QList<Contact> none;
    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList rows;
    };
    // Putting a group at the front shifts the positions of the others, so contacts matched by a
    // remembered position would land under the wrong header. Its order of 30 still places it last.
    // When Friends is removed, Anna and Bert keep its id and fall back to General.
    const Step steps[] = {
        {"first build", [] {}, {"# General", "100003", "# Friends", "100001", "# Work", "100002"}},
        {"a contact moves to another group",
         [&] { contacts[1].groupID = friends; },
         {"# General", "100003", "# Friends", "100001", "100002", "# Work"}},
        {"a new group comes first in the state",
         [&] {
             groups.prepend(ContactGroup{QStringLiteral("new"), QStringLiteral("New"), 30});
             contacts[2].groupID = QStringLiteral("new");
         },
         {"# General", "# Friends", "100001", "100002", "# Work", "# New", "100003"}},
        {"a removed group's members go under General",
         [&] { groups.removeIf([](const ContactGroup& group) { return group.id == friends; }); },
         {"# General", "100001", "100002", "# Work", "# New", "100003"}},
        {"an empty list in between changes nothing after it",
         [&] { builder.build({}, none, {}); },
         {"# General", "100001", "100002", "# Work", "# New", "100003"}},
    };
    for (const Step& step : steps) {
        step.change();
        // In the last step the change has already run a build without groups or contacts on this
        // builder; the full build here must not be affected by it.
        EXPECT_EQ(describe(builder.build(groups, contacts, {})), step.rows) << step.what;
    }
}

TEST(ContactRowPresentation, ContactRowTexts)
{
    Contact contact = person(100003, QStringLiteral("Cleo"), PresenceStatus::notAvailable);
    contact.localAlias = QStringLiteral("C & Co");
    contact.unreadCount = 1;
    ContactRowsAppearance appearance;
    // Blocking is given by UIN through the appearance, not through the contact itself.
    appearance.blockedUINs = {100003};
    ContactRowPresentation shown = ContactRowPresentation::of(ContactRow::contact(contact), appearance);
    // The alias replaces the name in both texts, but the blocked mark is added only to the name
    // shown in the row.
    EXPECT_EQ(shown.nameText(), QStringLiteral("C & Co  [Blocked]"));
    EXPECT_EQ(shown.toolTip(), QStringLiteral("C & Co \u2014 UIN 100003 \u2014 N/A"));
    EXPECT_EQ(shown.unreadToolTip(), QStringLiteral("1 unread message"));
    EXPECT_TRUE(shown.boldName);

    contact.unreadCount = 7;
    appearance.userTooltips = false;
    appearance.highlightUnread = false;
    // A presentation is a result for one row and one appearance, so it is made again after either
    // changes.
    shown = ContactRowPresentation::of(ContactRow::contact(contact), appearance);
    EXPECT_EQ(shown.toolTip(), std::nullopt);
    // The unread tooltip does not depend on userTooltips and stays when the contact's own tooltip
    // is switched off. One message takes the singular, seven the plural.
    EXPECT_EQ(shown.unreadToolTip(), QStringLiteral("7 unread messages"));
    EXPECT_FALSE(shown.boldName);
}

TEST(ContactRowPresentation, HeaderExpandsAndDisablesWhileFiltering)
{
    const ContactRow header = ContactRow::group(QStringLiteral("Friends"), {});
    ContactRowsAppearance appearance;
    // The group stays in the collapsed set for both halves, so only the filtering flag can change
    // the result.
    appearance.collapsedGroups = {QStringLiteral("Friends")};
    ContactRowPresentation shown = ContactRowPresentation::of(header, appearance);
    EXPECT_FALSE(shown.expanded);
    EXPECT_TRUE(shown.headerEnabled);
    appearance.filtering = true;
    shown = ContactRowPresentation::of(header, appearance);
    // While filtering, the header shows as open because the matches below it are visible, and it
    // is disabled because collapsing has no effect then.
    EXPECT_TRUE(shown.expanded);
    EXPECT_FALSE(shown.headerEnabled);
}

} // namespace
} // namespace zav::test
