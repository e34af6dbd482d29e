/*
 * Checks that ContactListModel turns a newly built row list into small row signals, which lets
 * views keep their place, and that it ends up with the rows and presentations expected. A test
 * edits the contacts or the appearance, calls show() to rebuild the rows and pass them to the
 * model, and compares the recorded signals. updateInPlace is tested as the second way in, where
 * contacts are handed over without rebuilding the rows.
 */
#include "app/windows/contactlist/ContactListModel.h"
#include "app/windows/contactlist/ContactRowsBuilder.h"
#include "tests/contactlist/ContactListTestSupport.h"

#include <gtest/gtest.h>

namespace zav::test {
namespace {

// Records what the model tells its views, in order.
class ModelRecorder {
public:
    explicit ModelRecorder(ContactListModel& model)
    {
        // The lambdas hold a pointer to this recorder and the connections last as long as the
        // model, so the model must not change after the recorder is gone.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
            events.append(QStringLiteral("changed %1-%2").arg(a.row()).arg(b.row()));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) {
            events.append(QStringLiteral("inserted %1-%2").arg(a).arg(b));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) {
            events.append(QStringLiteral("removed %1-%2").arg(a).arg(b));
        });
        // Qt gives the target as the row to insert before, counted before the move. Going down,
        // "moved 4 to 7" therefore ends at row 6; going up, the target is the final row.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int a, int, const QModelIndex&, int to) {
                             events.append(QStringLiteral("moved %1 to %2").arg(a).arg(to));
                         });
        // Recorded so that a model falling back to a full reset fails the comparisons.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { events.append(QStringLiteral("reset")); });
    }
    QStringList events;
};

class ContactListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Six online contacts, 100010 to 100015, take rows 1 to 6 under the header in row 0. This
        // first fill happens before a test creates its recorder and is not recorded.
        for (quint64 i = 0; i < 6; ++i)
            contacts.append(person(100010 + i, QStringLiteral("Name %1").arg(i), PresenceStatus::online));
        show();
    }

    void show(ContactRowsRequest request = {})
    {
        // No groups are passed, so the contacts land under "General".
        model.setRows(builder.build({}, contacts, request), appearance);
    }

    QStringList shownRows() const { return describe(model.rows()); }

    QList<Contact> contacts;
    ContactRowsAppearance appearance;
    ContactRowsBuilder builder;
    ContactListModel model;
};

TEST_F(ContactListModelTest, PresenceChangeWithinTheSameBlockChangesOneRowAndItsHeader)
{
    ModelRecorder recorder(model);
    // Away still counts as available, so contact 100013 keeps row 4 and the header count stays the
    // same.
    contacts[3].presence = PresenceStatus::away;
    show();
    EXPECT_EQ(recorder.events, (QStringList{"changed 4-4"}));
    EXPECT_EQ(model.presentation(4).presence, PresenceStatus::away);

    contacts[3].presence = PresenceStatus::offline;
    show();
    // The contact sinks below the available ones; the header count drops.
    EXPECT_EQ(recorder.events, (QStringList{"changed 4-4", "moved 4 to 7", "changed 0-0", "changed 6-6"}));
    EXPECT_EQ(shownRows(), (QStringList{"# General", "100010", "100011", "100012", "100014", "100015", "100013"}));
    EXPECT_EQ(model.presentation(0).countText(), QStringLiteral("[5/6]"));
}

TEST_F(ContactListModelTest, ContactComingOnlineMovesUp)
{
    contacts[5].presence = PresenceStatus::offline;
    contacts[1].presence = PresenceStatus::offline;
    show();
    EXPECT_EQ(shownRows(), (QStringList{"# General", "100010", "100012", "100013", "100014", "100011", "100015"}));
    // Created after the two contacts went offline, so it sees just the return of 100011 from row 5
    // to row 2.
    ModelRecorder recorder(model);
    contacts[1].presence = PresenceStatus::online;
    show();
    EXPECT_EQ(recorder.events, (QStringList{"moved 5 to 2", "changed 0-0", "changed 2-2"}));
    EXPECT_EQ(shownRows(), (QStringList{"# General", "100010", "100011", "100012", "100013", "100014", "100015"}));
}

TEST_F(ContactListModelTest, FilteringRemovesAndClearingInsertsOnlyTheDifference)
{
    ModelRecorder recorder(model);
    // Rows 1 to 5 go and 100015 moves up from row 6 without a signal of its own. Clearing the
    // filter puts the five back above it.
    show({QStringLiteral("Name 5"), {}, true});
    EXPECT_EQ(shownRows(), (QStringList{"# General", "100015"}));
    show();
    EXPECT_EQ(shownRows(), (QStringList{"# General", "100010", "100011", "100012", "100013", "100014", "100015"}));
    EXPECT_EQ(recorder.events, (QStringList{"removed 1-5", "inserted 1-5"}));
}

TEST_F(ContactListModelTest, ABlockedContactChangesOnlyItsRow)
{
    ModelRecorder recorder(model);
    // Blocking is part of the appearance and not of the contact, so the model has to notice a
    // change in it even though the built rows are the same.
    appearance.blockedUINs = {100012};
    show();
    EXPECT_EQ(recorder.events, (QStringList{"changed 3-3"}));
    EXPECT_EQ(model.data(model.index(3), Qt::DisplayRole).toString(), QStringLiteral("Name 2  [Blocked]"));
}

TEST_F(ContactListModelTest, UnrelatedReorderingStillEndsInTheBuiltOrder)
{
    // The names are handed out again after reversing, so sorting by name gives 100015 first and
    // 100010 last, the full reverse of the rows shown.
    std::reverse(contacts.begin(), contacts.end());
    for (qsizetype i = 0; i < contacts.size(); ++i)
        contacts[i].displayName = QStringLiteral("Name %1").arg(i);
    show();
    QStringList expected{"# General"};
    for (const Contact& contact : contacts)
        expected.append(QString::number(contact.uin));
    EXPECT_EQ(shownRows(), expected);
    // The presentations are kept beside the rows and have to move with them, or a row would show
    // another contact's text.
    for (int row = 1; row < model.rowCount(); ++row)
        EXPECT_EQ(model.presentation(row).uin, model.rows().at(row).asContact().uin);
}

TEST_F(ContactListModelTest, InPlaceUpdatesReachHeadersOfCollapsedGroups)
{
    appearance.collapsedGroups = {QStringLiteral("General")};
    // The collapsed groups go into both the request, which leaves out the contact rows, and the
    // appearance.
    show({QString(), appearance.collapsedGroups, true});
    ASSERT_EQ(shownRows(), (QStringList{"# General"}));
    ModelRecorder recorder(model);

    contacts[2].presence = PresenceStatus::offline;
    model.updateInPlace({contacts[2]}, appearance);
    EXPECT_EQ(model.presentation(0).countText(), QStringLiteral("[5/6]"));
    contacts[4].presence = PresenceStatus::invisible;
    // Just the changed contact is passed, so reaching 4 and not 5 requires the model to have kept
    // the first contact's new presence.
    model.updateInPlace({contacts[4]}, appearance);
    EXPECT_EQ(model.presentation(0).countText(), QStringLiteral("[4/6]"));
    // A contact the rows do not hold changes nothing.
    model.updateInPlace({person(999999, QStringLiteral("Stranger"))}, appearance);
    EXPECT_EQ(recorder.events, (QStringList{"changed 0-0", "changed 0-0"}));
    // A contact in a collapsed group has no row, although the header still counts it.
    EXPECT_EQ(model.firstRowOfContact(contacts[2].uin), -1);
}

TEST_F(ContactListModelTest, RolesForHeadersAndContacts)
{
    EXPECT_TRUE(model.data(model.index(0), ContactListModel::IsGroupRole).toBool());
    EXPECT_EQ(model.data(model.index(0), ContactListModel::GroupNameRole).toString(), QStringLiteral("General"));
    // The spoken text gives the same counts as the header's "[6/6]", but in words.
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), QStringLiteral("General, 6 online of 6"));
    EXPECT_EQ(model.data(model.index(1), ContactListModel::UinRole).toULongLong(), 100010u);
    EXPECT_EQ(model.data(model.index(1), Qt::ToolTipRole).toString(),
              QStringLiteral("Name 0 \u2014 UIN 100010 \u2014 Online"));
}

} // namespace
} // namespace zav::test
