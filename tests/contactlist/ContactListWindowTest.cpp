/*
 * Drives the contact list window through its controller and reads back what it shows: titles,
 * geometry, rows, selection, saved collapse state and repainted regions. A typical test changes an
 * ApplicationState or a preference, passes it to render() or apply(), then compares the rows as
 * text or asks the model for one row's presentation. The fixture owns the window and its settings
 * file, and restart() rebuilds the window over the same file, which is how saving is checked.
 * Tests of repainting show the window and run the event loop first, because a hidden widget paints
 * nothing and updates are queued.
 */
#include "app/theme/ClassicListFrameView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "tests/contactlist/ContactListWindowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>

namespace zav::test {
namespace {

using ContactListWindow = ContactListWindowFixture;

// The result is in the parent's coordinates, so the table is measured from its frame's corner and
// the other widgets from the window's.
QRect geometryOf(const QWidget* widget)
{
    return widget->geometry();
}

// sendEvent delivers the key before it returns and needs no focused window, so the caller can
// check the effect on its next line. No release event follows.
void press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &event);
}

// Nothing is rendered here, so these are the values a newly built controller shows before it has
// an account.
TEST_F(ContactListWindow, StartsSignedOutWithItsFixedLayout)
{
    QWidget* window = controller->window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Murvale"));
    EXPECT_EQ(window->size(), QSize(120, 540));
    EXPECT_EQ(window->minimumSize(), QSize(116, 400));
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_EQ(controller->statusButton()->text(), QStringLiteral("Offline"));
    EXPECT_EQ(controller->addContactButton()->text(), QStringLiteral("Add contact"));
    EXPECT_EQ(controller->addContactButton()->toolTip(), QStringLiteral("Search the Global Directory"));
    EXPECT_FALSE(controller->addContactButton()->isEnabled());
    EXPECT_EQ(controller->menuButton()->text(), QStringLiteral("Menu"));
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Find contact"));
}

// Bottom-up: status at 6, menu at 33, the list from 60 up to 4 below the search field, the
// search field 4 below the add button, the add button 6 from the top.
TEST_F(ContactListWindow, LayoutFollowsTheWindowSize)
{
    struct Case {
        QSize size;
        QRect status, menu, search, add, list;
    };
    // Worked for 120 by 540: the width is 120 - 2 * 6 = 108, the status button's top is 540 - 6 -
    // 23 = 511 and the menu button's 540 - 33 - 23 = 484. The search field starts at 6 + 23 + 4 =
    // 33 and ends at 55, so the list starts at 59. It ends at 540 - 60 = 480, which makes it 421
    // high.
    const Case cases[] = {
        {{120, 540}, {6, 511, 108, 23}, {6, 484, 108, 23}, {6, 33, 108, 22}, {6, 6, 108, 23}, {6, 59, 108, 421}},
        {{300, 700}, {6, 671, 288, 23}, {6, 644, 288, 23}, {6, 33, 288, 22}, {6, 6, 288, 23}, {6, 59, 288, 581}},
    };
    // A hidden window hears of its new size only when shown.
    controller->window()->show();
    for (const Case& c : cases) {
        controller->window()->resize(c.size);
        EXPECT_EQ(geometryOf(controller->statusButton()), c.status);
        EXPECT_EQ(geometryOf(controller->menuButton()), c.menu);
        EXPECT_EQ(geometryOf(controller->searchField()), c.search);
        EXPECT_EQ(geometryOf(controller->addContactButton()), c.add);
        EXPECT_EQ(geometryOf(controller->listFrame()), c.list);
        // The frame's rectangle is moved to the origin and shrunk by a 2 pixel border: a frame of
        // 108 by 421 leaves the table 104 by 417 at (2, 2).
        EXPECT_EQ(geometryOf(&table()), c.list.translated(-c.list.topLeft()).adjusted(2, 2, -2, -2));
    }
}

TEST_F(ContactListWindow, AtAnySizeTheListKeepsAtLeastOnePixel)
{
    controller->window()->show();
    // Without this the resize would stop at the window's own minimum of 116 by 400. At 4 by 50 the
    // layout's sums go negative, 4 - 12 = -8 wide and 50 - 60 - 59 = -69 high, so the list has to
    // be held at 1 instead.
    controller->window()->setMinimumSize(1, 1);
    controller->window()->resize(4, 50);
    EXPECT_EQ(controller->listFrame()->width(), 1);
    EXPECT_EQ(controller->listFrame()->height(), 1);
}

TEST_F(ContactListWindow, RendersTheMockAccount)
{
    controller->render(mockState());
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Murvale User (100000)"));
    // Available contacts come first in label order, Anselm, Mirela and Teodora, and the offline
    // Kasimir follows. The count makes the same split: away and do not disturb count as online,
    // which gives three of four.
    EXPECT_EQ(shownRows(), (QStringList{"# General", "# Friends", "100010", "100009", "100011", "100012"}));
    EXPECT_EQ(model().presentation(0).countText(), QStringLiteral("[0/0]"));
    EXPECT_EQ(model().presentation(1).countText(), QStringLiteral("[3/4]"));
    EXPECT_EQ(controller->statusButton()->text(), QStringLiteral("Online"));
    EXPECT_EQ(controller->statusButton()->presence(), PresenceStatus::online);
    EXPECT_EQ(controller->statusButton()->toolTip(), QStringLiteral("Current status: Online"));
}

TEST_F(ContactListWindow, StatusButtonShowsTheChosenPresenceAndTheTooltipTheConnection)
{
    ApplicationState state = mockState();
    // The chosen presence differs from the online state the mock account starts with, so a button
    // that took its text from the connection would fail here.
    state.selectedPresence = PresenceStatus::away;
    struct Case {
        ConnectionState connection;
        QString tooltip;
    };
    // A reason given to offline replaces the default word "Offline". The other states use fixed
    // texts: waiting shows its attempt number but not its date, and updateRequired leaves its
    // message out of the tooltip.
    const Case cases[] = {
        {ConnectionState::offline(QString()), "Current status: "},
        {ConnectionState::offline(QStringLiteral("Network down")), "Current status: Network down"},
        {ConnectionState::offline(), "Current status: Offline"},
        {ConnectionState::connecting(3), "Current status: Connecting (attempt 3)\u2026"},
        {ConnectionState::online(PresenceStatus::notAvailable), "Current status: N/A"},
        {ConnectionState::waiting(2, Date::fromSecondsSince1970(0)), "Current status: Waiting to reconnect (2)"},
        {ConnectionState::updateRequired(QStringLiteral("Get 2.0")), "Current status: Update required"},
        {ConnectionState::signedOut(), "Current status: Signed out"},
    };
    for (const Case& c : cases) {
        state.connection = c.connection;
        controller->render(state);
        EXPECT_EQ(controller->statusButton()->text(), QStringLiteral("Away"));
        EXPECT_EQ(controller->statusButton()->toolTip(), c.tooltip);
    }
}

TEST_F(ContactListWindow, PeopleChosenNamesStayPlainText)
{
    ApplicationState state = mockState();
    // Qt reads "[*]" in a window title as the place of the modified mark and shows it literally
    // only when doubled. windowTitle() returns the raw string, so the doubled form is what the
    // test sees.
    state.displayName = QStringLiteral("<b>Me</b> [*]");
    state.contacts[0].localAlias = QStringLiteral("<i>R&D</i>");
    controller->render(state);
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("<b>Me</b> [*][*] (100000)"));
    // The new alias can move the contact within its group, so its row is looked up after the
    // render.
    const int row = int(shownRows().indexOf(QStringLiteral("100009")));
    EXPECT_EQ(model().data(model().index(row), Qt::DisplayRole).toString(), QStringLiteral("<i>R&D</i>"));
}

TEST_F(ContactListWindow, CollapsingAGroupIsSavedAndSurvivesARestart)
{
    controller->render(mockState());
    // The second argument is the wanted state: true expands, false collapses and nullopt toggles.
    // The call also selects the header it acted on.
    controller->setGroup(QStringLiteral("Friends"), false);
    EXPECT_EQ(shownRows(), (QStringList{"# General", "# Friends"}));
    EXPECT_EQ(selectedRow(), QStringLiteral("# Friends"));
    // Collapsing hides rows but not members, so the count stays as it was.
    EXPECT_EQ(model().presentation(1).countText(), QStringLiteral("[3/4]"));
    EXPECT_FALSE(model().presentation(1).expanded);

    restart();
    // Collapsed groups are stored per account, so the new window can apply them only once a render
    // has told it the UIN.
    controller->render(mockState());
    EXPECT_EQ(shownRows(), (QStringList{"# General", "# Friends"}));

    // Friends came back collapsed from the file, so the toggle opens it: two headers and four
    // contacts make six rows. The restart after it shows that expanding is saved as well.
    controller->setGroup(QStringLiteral("Friends"), std::nullopt);
    EXPECT_EQ(shownRows().size(), 6);
    restart();
    controller->render(mockState());
    EXPECT_EQ(shownRows().size(), 6);
}

TEST_F(ContactListWindow, CollapsedGroupsFollowTheRenderedAccount)
{
    controller->render(mockState());
    controller->setGroup(QStringLiteral("General"), false);
    const QString key = CollapsedGroupsStore::key(mockUIN);
    EXPECT_EQ(defaults->object(key).toStringList(), QStringList{"General"});

    // The groups and contacts stay the same and only the UIN differs, so a General header that
    // shows its members again can only come from the change of owner.
    ApplicationState other = mockState();
    other.activeUIN = 100777;
    controller->render(other);
    EXPECT_EQ(controller->collapseOwnerUIN(), std::optional<quint64>(100777));
    EXPECT_TRUE(controller->collapsedGroups().isEmpty());
    EXPECT_EQ(shownRows().first(), QStringLiteral("# General"));
    EXPECT_EQ(shownRows().at(1), QStringLiteral("# Friends"));

    // Signing out empties them without writing anything.
    controller->render(ApplicationState::signedOut(true));
    EXPECT_EQ(controller->collapseOwnerUIN(), std::nullopt);
    EXPECT_TRUE(controller->collapsedGroups().isEmpty());
    // An invalid variant means the key is absent: neither rendering the second account nor leaving
    // it stored an entry, not even an empty list.
    EXPECT_FALSE(defaults->object(CollapsedGroupsStore::key(100777)).isValid());
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Murvale"));

    // The first account's entry was left alone by the other two renders, so General is collapsed
    // again.
    controller->render(mockState());
    EXPECT_EQ(controller->collapsedGroups(), QSet<QString>{"General"});
}

TEST_F(ContactListWindow, SearchFieldFiltersByNameAndUinIgnoringCollapse)
{
    controller->render(mockState());
    controller->setGroup(QStringLiteral("Friends"), false);
    select(QStringLiteral("# Friends"));

    // The query is trimmed to "ans" and matched without regard to case, which finds Anselm
    // although his group is collapsed. General has no match and loses its header, so Friends is
    // now row 0.
    controller->searchField()->setText(QStringLiteral("  ans "));
    EXPECT_EQ(shownRows(), (QStringList{"# Friends", "100010"}));
    EXPECT_EQ(selectedRow(), QStringLiteral("# Friends"));
    EXPECT_TRUE(model().presentation(0).expanded);
    EXPECT_FALSE(model().presentation(0).headerEnabled);

    // Collapse requests change nothing while filtering and are not saved.
    controller->setGroup(QStringLiteral("Friends"), true);
    // Had the request been taken, Friends would have left this set, and the cleared filter further
    // down would show its contacts.
    EXPECT_EQ(controller->collapsedGroups(), QSet<QString>{"Friends"});

    controller->searchField()->setText(QStringLiteral("10001"));
    EXPECT_EQ(shownRows(), (QStringList{"# Friends", "100010", "100011", "100012"}));
    select(QStringLiteral("100011"));
    // All four UINs contain "1000", so 100009 comes back above the selected contact and moves it
    // from row 2 to row 3. The selection has to follow the UIN, not the row number.
    controller->searchField()->setText(QStringLiteral("1000"));
    EXPECT_EQ(selectedRow(), QStringLiteral("100011"));

    controller->searchField()->setText(QStringLiteral("nobody"));
    EXPECT_TRUE(shownRows().isEmpty());
    // The empty result dropped the selected row, and clearing the query does not bring the
    // selection back. The collapsed state, which the filter only overrode, applies again.
    controller->searchField()->clear();
    EXPECT_EQ(shownRows(), (QStringList{"# General", "# Friends"}));
    EXPECT_EQ(selectedRow(), QStringLiteral("none"));
}

TEST_F(ContactListWindow, RenderingKeepsTheSelectionByUinAndByGroupName)
{
    ApplicationState state = mockState();
    state.groups.append(ContactGroup{QStringLiteral("work"), QStringLiteral("Work"), 20});
    controller->render(state);
    select(QStringLiteral("100011"));

    // Moved to another group: still selected.
    state.contacts[2].groupID = QStringLiteral("work");
    controller->render(state);
    EXPECT_EQ(shownRows().last(), QStringLiteral("100011"));
    EXPECT_EQ(selectedRow(), QStringLiteral("100011"));

    // A header stays selected by name, the first of two with that name.
    state.groups.append(ContactGroup{QStringLiteral("g"), QStringLiteral("General"), 30});
    controller->render(state);
    select(QStringLiteral("# Work"));
    controller->render(state);
    EXPECT_EQ(selectedRow(), QStringLiteral("# Work"));
    // The second General header is selected on purpose of its position: names alone cannot tell
    // the two apart, so the next render settles on row 0.
    table().selectRow(int(shownRows().lastIndexOf(QStringLiteral("# General"))));
    controller->render(state);
    EXPECT_EQ(table().selectedRow(), 0);

    // Collapsing the group of a selected contact leaves no selection.
    select(QStringLiteral("100011"));
    controller->setGroup(QStringLiteral("Work"), false);
    // Here setGroup() itself puts the selection on the header. A render that hides the selected
    // contact, as below, does not do so.
    EXPECT_EQ(selectedRow(), QStringLiteral("# Work"));
    select(QStringLiteral("100009"));
    // Work is still collapsed, so moving 100009 into it takes the contact's row away. The
    // selection is dropped instead of passing to the Work header.
    state.contacts[0].groupID = QStringLiteral("work");
    controller->render(state);
    EXPECT_EQ(selectedRow(), QStringLiteral("none"));

    // Another account never inherits the selection.
    select(QStringLiteral("# Work"));
    // A Work header exists for the new account too, so matching by name alone would wrongly keep
    // it selected.
    state.activeUIN = 100777;
    controller->render(state);
    EXPECT_EQ(selectedRow(), QStringLiteral("none"));
}

TEST_F(ContactListWindow, ArrowKeysSpaceAndReturnActOnASelectedHeaderOnly)
{
    controller->render(mockState());
    select(QStringLiteral("# Friends"));
    struct Step {
        int key;
        bool expandedAfter;
    };
    // Left and Right set a state, so a second Left changes nothing, while Space, Return and Enter
    // toggle. The steps build on each other and end with Friends collapsed.
    const Step steps[] = {{Qt::Key_Left, false}, {Qt::Key_Left, false}, {Qt::Key_Right, true},
                          {Qt::Key_Space, false}, {Qt::Key_Return, true}, {Qt::Key_Enter, false}};
    for (const Step& step : steps) {
        press(table(), step.key);
        EXPECT_EQ(!controller->collapsedGroups().contains(QStringLiteral("Friends")), step.expandedAfter) << step.key;
        EXPECT_EQ(selectedRow(), QStringLiteral("# Friends"));
    }
    // With a modifier the key is the list's own.
    press(table(), Qt::Key_Right, Qt::ShiftModifier);
    // Friends was collapsed by the last step, so a Right key taken by the header would have
    // expanded it.
    EXPECT_TRUE(controller->collapsedGroups().contains(QStringLiteral("Friends")));

    // The group has to be open again, or there would be no contact row to select.
    controller->setGroup(QStringLiteral("Friends"), true);
    int opened = 0;
    controller->onOpenConversation = [&](quint64) { ++opened; };
    select(QStringLiteral("100010"));
    press(table(), Qt::Key_Left);
    press(table(), Qt::Key_Return);
    EXPECT_TRUE(controller->collapsedGroups().isEmpty());
    // Return on a contact neither toggles its group nor opens a conversation.
    EXPECT_EQ(opened, 0);
}

TEST_F(ContactListWindow, TheTableClosureReportsNotHandledOnceTheWindowIsGone)
{
    controller->render(mockState());
    // The closure is copied because table() cannot be used once the controller is gone. The copy
    // outlives the window and must answer false without touching it.
    auto closure = table().setSelectedGroupExpanded;
    select(QStringLiteral("# Friends"));
    EXPECT_TRUE(closure(false));
    controller.reset();
    EXPECT_FALSE(closure(true));
}

TEST_F(ContactListWindow, ApplyingPreferencesSetsSkinSortOrderAndWindowLevel)
{
    controller->render(mockState());
    controller->apply(preferencesWith({{MacPreferenceOption::sortByStatus, false}}));
    EXPECT_EQ(ClassicTheme::currentSkin(), MacVisualSkin::murvale);
    // With the status order off, labels alone decide: Anselm, Kasimir, Mirela, Teodora. apply()
    // rebuilds the rows from the state already rendered, so no new render is needed.
    EXPECT_EQ(shownRows(), (QStringList{"# General", "# Friends", "100010", "100012", "100009", "100011"}));
    EXPECT_FALSE(controller->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // preferencesWith() starts from the defaults each time, so sorting by status is on again
    // without being named.
    controller->apply(preferencesWith({{MacPreferenceOption::alwaysOnTop, true}}, MacVisualSkin::oldStyleLegacy));
    EXPECT_EQ(ClassicTheme::currentSkin(), MacVisualSkin::oldStyleLegacy);
    EXPECT_TRUE(controller->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(shownRows(), (QStringList{"# General", "# Friends", "100010", "100009", "100011", "100012"}));

    // The same preferences again: only a skin changed behind the window's back is pushed.
    ClassicTheme::setCurrentSkin(MacVisualSkin::murvale);
    // The skin is global to ClassicTheme, so comparing the new preferences with the old ones is
    // not enough; the current skin has to be compared as well.
    controller->apply(preferencesWith({{MacPreferenceOption::alwaysOnTop, true}}, MacVisualSkin::oldStyleLegacy));
    EXPECT_EQ(ClassicTheme::currentSkin(), MacVisualSkin::oldStyleLegacy);
}

TEST_F(ContactListWindow, RowTextsFollowTheTooltipAndHighlightOptions)
{
    ApplicationState state = mockState();
    state.contacts[0].unreadCount = 2;
    controller->render(state);
    const int mirela = int(shownRows().indexOf(QStringLiteral("100009")));
    EXPECT_TRUE(model().presentation(mirela).boldName);
    EXPECT_EQ(model().data(model().index(mirela), Qt::ToolTipRole).toString(),
              QStringLiteral("Mirela \u2014 UIN 100009 \u2014 Online"));
    // Neither option affects the order, so the row number found above still points to Mirela after
    // apply().
    controller->apply(preferencesWith(
        {{MacPreferenceOption::userTooltips, false}, {MacPreferenceOption::highlightUnread, false}}));
    EXPECT_FALSE(model().presentation(mirela).boldName);
    EXPECT_FALSE(model().data(model().index(mirela), Qt::ToolTipRole).isValid());
}

} // namespace
} // namespace zav::test

namespace zav::test {
namespace {

// Collects what the viewport repaints.
class PaintedRegion : public QObject {
public:
    // The filter sees an event before the viewport does. Create the object after the first paints
    // have been processed, or they are collected too.
    explicit PaintedRegion(QWidget& viewport) { viewport.installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Returning true would swallow the event and the widget would never paint.
        return false;
    }
};

TEST_F(ContactListWindow, APresenceChangeRepaintsOnlyTheRowsThatShowIt)
{
    controller->window()->show();
    ApplicationState state = mockState();
    controller->render(state);
    // The selected row is not the one that changes, so a render that reset and restored the
    // selection would show up as an extra painted row.
    select(QStringLiteral("100011"));
    QApplication::processEvents();
    PaintedRegion region(*table().viewport());
    // The row is looked up at each call, so the rectangle is that of the row's place at that
    // moment.
    const auto rowRect = [&](const QString& row) {
        return table().visualRect(model().index(int(shownRows().indexOf(row))));
    };

    // Online to free for chat keeps the contact among the available ones, so neither its place nor
    // the header's count changes and one row is enough.
    state.contacts[0].presence = PresenceStatus::freeForChat;
    controller->render(state);
    QApplication::processEvents();
    EXPECT_EQ(region.painted, QRegion(rowRect("100009")));
    EXPECT_EQ(selectedRow(), QStringLiteral("100011"));

    // Unsorted by status, going offline moves nothing: the row and its header's count.
    controller->apply(preferencesWith({{MacPreferenceOption::sortByStatus, false}}));
    // The list lays itself out again from a zero timer, then paints.
    for (int pass = 0; pass < 5; ++pass)
        QApplication::processEvents();
    // The new order has just repainted the list; that must not count towards the next change.
    region.painted = QRegion();
    state.contacts[1].presence = PresenceStatus::offline;
    controller->render(state);
    QApplication::processEvents();
    // The count falls from 3 to 2 of 4, so the header is repainted along with the contact.
    EXPECT_EQ(region.painted, QRegion(rowRect("100010")) + QRegion(rowRect("# Friends")));
    EXPECT_EQ(model().presentation(1).countText(), QStringLiteral("[2/4]"));
    EXPECT_EQ(model().presentation(int(shownRows().indexOf("100010"))).presence, PresenceStatus::offline);
}

// A long list is compared chunk by chunk: changes in the first, a middle and the last,
// partly filled chunk all reach their rows, and the header's count follows every step.
TEST_F(ContactListWindow, ChangesAnywhereInALongListReachTheirRowsAndTheHeaderCount)
{
    // Sorting by status would move a contact that goes offline, and the rows would no longer line
    // up with their positions in the state.
    controller->apply(preferencesWith({{MacPreferenceOption::sortByStatus, false}}));
    ApplicationState state = mockState();
    state.contacts.clear();
    // Three full chunks and a fourth that holds five contacts.
    const qsizetype size = 3 * ContactList::chunkCapacity + 5;
    for (qsizetype n = 0; n < size; ++n)
        state.contacts.append(person(200000 + quint64(n), QStringLiteral("Peer %1").arg(n, 3, 10, QLatin1Char('0'))));
    controller->render(state);
    const auto presenceOf = [&](qsizetype n) {
        return model().presentation(int(shownRows().indexOf(QString::number(200000 + n)))).presence;
    };
    const auto count = [&] { return model().presentation(int(shownRows().indexOf("# General"))).countText(); };
    ASSERT_EQ(count(), QStringLiteral("[%1/%1]").arg(size));

    // These fall in the first chunk, in the second and on the last contact of the partly filled
    // one.
    const QList<qsizetype> changing{0, ContactList::chunkCapacity + 3, size - 1};
    for (const qsizetype n : changing)
        state.contacts[n].presence = PresenceStatus::offline;
    controller->render(state);
    for (const qsizetype n : changing)
        EXPECT_EQ(presenceOf(n), PresenceStatus::offline) << n;
    // A neighbour in a changed chunk keeps its own presence.
    EXPECT_EQ(presenceOf(1), PresenceStatus::online);
    EXPECT_EQ(count(), QStringLiteral("[%1/%2]").arg(size - 3).arg(size));

    state.contacts[size - 1].presence = PresenceStatus::away; // back, then a change that keeps the count
    controller->render(state);
    // Away and do not disturb both count as online, so the row changes while the count stays at
    // size - 2: three went offline and one came back.
    state.contacts[size - 1].presence = PresenceStatus::doNotDisturb;
    controller->render(state);
    EXPECT_EQ(presenceOf(size - 1), PresenceStatus::doNotDisturb);
    EXPECT_EQ(count(), QStringLiteral("[%1/%2]").arg(size - 2).arg(size));
}

TEST_F(ContactListWindow, TheStatusButtonRepaintsOnlyWhenTheChosenPresenceChanges)
{
    controller->window()->show();
    ApplicationState state = mockState();
    controller->render(state);
    QApplication::processEvents();
    // The button has no viewport, so the filter sits on the widget itself.
    PaintedRegion region(*controller->statusButton());

    // A contact's change does render the window again, but nothing the button shows depends on it.
    state.contacts[0].presence = PresenceStatus::freeForChat;
    controller->render(state);
    QApplication::processEvents();
    EXPECT_TRUE(region.painted.isEmpty());

    state.selectedPresence = PresenceStatus::doNotDisturb;
    controller->render(state);
    QApplication::processEvents();
    EXPECT_EQ(region.painted, QRegion(controller->statusButton()->rect()));
    EXPECT_EQ(controller->statusButton()->presence(), PresenceStatus::doNotDisturb);
}

} // namespace
} // namespace zav::test
