// The contact list must cost the same per presence change whatever its size, and a full
// render must stay close to a plain list view showing the same rows: the first render of a
// new window, which collates every label, and later ones, which reuse what the window
// learned. Each benchmark runs with 50 and with 5,000 contacts in a shown window on the
// offscreen platform, and checks after the clock stops that the rows are the ones asked for.

#include "app/windows/contactlist/ContactCollation.h"
#include "app/windows/contactlist/ContactListTableView.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/contactlist/ContactOrdering.h"
#include "bench/support/BenchData.h"
#include "bench/support/BenchMain.h"
#include "domain/ApplicationReducer.h"
#include "platform/settings/UserDefaults.h"

#include <QApplication>
#include <QCollatorSortKey>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace zav {
namespace {

using bench::account;
constexpr int groupCount = 10;

ApplicationState stateWith(int contactCount)
{
    ApplicationState state = ApplicationState::signedOut(false);
    state.activeUIN = account;
    state.displayName = QStringLiteral("Bench");
    state.connection = ConnectionState::online(PresenceStatus::online);
    state.selectedPresence = PresenceStatus::online;
    for (int g = 0; g < groupCount; ++g)
        state.groups.append(ContactGroup{QStringLiteral("g%1").arg(g), QStringLiteral("Group %1").arg(g), g});
    for (int i = 0; i < contactCount; ++i) {
        Contact contact;
        contact.uin = 200000 + quint64(i);
        contact.displayName = QStringLiteral("Contact %1").arg(i * 7919 % 100000, 5, 10, QLatin1Char('0'));
        contact.groupID = QStringLiteral("g%1").arg(i % groupCount);
        contact.presence = i % 3 == 0 ? PresenceStatus::offline : PresenceStatus::online;
        state.contacts.append(contact);
    }
    return state;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every contact of a state made by stateWith is in a group: the rows are the empty "General"
// header, one header per group and one row per contact.
qsizetype expectedRowCount(const ApplicationState& state)
{
    return 1 + state.groups.size() + state.contacts.size();
}

// The timed steps are functions of their own, so that an instruction count can take in
// exactly them: valgrind --tool=callgrind --toggle-collect='zav::(anonymous namespace)::timed*'.
[[gnu::noinline]] void timedRender(ContactListWindowController& controller, const ApplicationState& state)
{
    controller.render(state);
    QApplication::processEvents();
}

[[gnu::noinline]] void timedShow(QStringListModel& model, const QStringList& texts)
{
    model.setStringList(texts);
    QApplication::processEvents();
}

[[gnu::noinline]] void timedReduceAndRender(ContactListWindowController& controller, ApplicationState& state,
                                            const ApplicationAction& action)
{
    ApplicationReducer::apply(state, action);
    controller.render(state);
    QApplication::processEvents();
}

struct Window {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    ContactListWindowController controller{defaults};

    Window()
    {
        controller.window()->show();
        QApplication::processEvents();
    }
};

// The position in the state of the first available contact the window shows: the top
// contact row, on screen at any size.
qsizetype firstShownAvailableContact(const ContactListWindowController& controller, const ApplicationState& state)
{
    for (const ContactRow& row : controller.rows()) {
        if (row.isContact() && isAvailable(row.asContact().presence)) {
            const auto found = std::find_if(state.contacts.begin(), state.contacts.end(),
                                             [&](const Contact& contact) { return contact.uin == row.asContact().uin; });
            return found - state.contacts.begin();
        }
    }
    return -1;
}

// Whether the window's row of this contact shows the contact as the state holds it.
bool rowShows(const ContactListWindowController& controller, const Contact& contact)
{
    for (const ContactRow& row : controller.rows()) {
        if (row.isContact() && row.asContact().uin == contact.uin)
            return row.asContact().presence == contact.presence;
    }
    return false;
}

// Each iteration flips one contact between online and away and times the window's render.
void timePresenceFlips(benchmark::State& run, Window& window, ApplicationState& state, qsizetype changing)
{
    for (auto _ : run) {
        // Making the next state (a copy of the contact list, as the store's reducer makes
        // it) is not the window's work.
        Contact& contact = state.contacts[changing];
        contact.presence = contact.presence == PresenceStatus::online ? PresenceStatus::away : PresenceStatus::online;
        const auto start = Clock::now();
        timedRender(window.controller, state);
        run.SetIterationTime(secondsSince(start));
        if (!rowShows(window.controller, state.contacts.at(changing))) {
            run.SkipWithError("the row does not show the new presence");
            return;
        }
    }
}

// One contact goes from online to away and back: its row repaints when shown, nothing
// else moves. The contact is the first online one of the state, in the second group: on
// screen with 50 contacts, below the visible rows with 5,000 (so that case paints nothing;
// presenceChangeOnScreen repaints at both sizes).
void presenceChange(benchmark::State& run)
{
    Window window;
    ApplicationState state = stateWith(int(run.range(0)));
    window.controller.render(state);
    QApplication::processEvents();
    const qsizetype changing = state.contacts.at(0).presence == PresenceStatus::online ? 0 : 1;
    timePresenceFlips(run, window, state, changing);
}
BENCHMARK(presenceChange)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// As presenceChange, for the top contact row: its repaint is part of the cost at both sizes.
void presenceChangeOnScreen(benchmark::State& run)
{
    Window window;
    ApplicationState state = stateWith(int(run.range(0)));
    window.controller.render(state);
    QApplication::processEvents();
    timePresenceFlips(run, window, state, firstShownAvailableContact(window.controller, state));
}
BENCHMARK(presenceChangeOnScreen)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The change of presenceChangeOnScreen as the application makes it, timed whole: the
// reducer applies a presence update to the state whose contacts the window still shares,
// so the part of the list it changes is copied, then the window renders the result.
void presenceChangeThroughReducer(benchmark::State& run)
{
    Window window;
    ApplicationState state = stateWith(int(run.range(0)));
    window.controller.render(state);
    QApplication::processEvents();
    const qsizetype changing = firstShownAvailableContact(window.controller, state);
    const quint64 uin = state.contacts.at(changing).uin;
    const ApplicationAction toAway = ApplicationAction::updatePresence(uin, PresenceStatus::away, false);
    const ApplicationAction toOnline = ApplicationAction::updatePresence(uin, PresenceStatus::online, false);
    for (auto _ : run) {
        const PresenceStatus before = state.contacts.at(changing).presence;
        const auto start = Clock::now();
        timedReduceAndRender(window.controller, state, before == PresenceStatus::online ? toAway : toOnline);
        run.SetIterationTime(secondsSince(start));
        if (state.contacts.at(changing).presence == before || !rowShows(window.controller, state.contacts.at(changing))) {
            run.SkipWithError("the presence did not change on screen");
            return;
        }
    }
}
BENCHMARK(presenceChangeThroughReducer)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// From an empty list to the whole list, shown, in a window that rendered the whole list
// before: the labels' collation keys are those it already knows.
void fullRender(benchmark::State& run)
{
    Window window;
    const ApplicationState full = stateWith(int(run.range(0)));
    ApplicationState empty = full;
    empty.contacts.clear();
    empty.groups.clear();
    for (auto _ : run) {
        window.controller.render(empty);
        QApplication::processEvents();
        const auto start = Clock::now();
        timedRender(window.controller, full);
        run.SetIterationTime(secondsSince(start));
        if (window.controller.rows().size() != expectedRowCount(full)) {
            run.SkipWithError("the window does not show every row");
            return;
        }
    }
}
BENCHMARK(fullRender)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The first render of a new window, shown empty: every label is new to it.
void firstRender(benchmark::State& run)
{
    const ApplicationState full = stateWith(int(run.range(0)));
    for (auto _ : run) {
        auto window = std::make_unique<Window>();
        const auto start = Clock::now();
        timedRender(window->controller, full);
        run.SetIterationTime(secondsSince(start));
        if (window->controller.rows().size() != expectedRowCount(full)) {
            run.SkipWithError("the window does not show every row");
            return;
        }
    }
}
BENCHMARK(firstRender)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A plain list view the size of the contact table, shown, whose rows each run replaces.
struct PlainList {
    PlainList()
    {
        view.resize(108, 417);
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.show();
        QApplication::processEvents();
    }
    // Untimed: the next run starts from an empty, painted list.
    void empty()
    {
        model.setStringList({});
        QApplication::processEvents();
    }

    QListView view;
    QStringListModel model;
};

// A plain list view given the same row texts, already built and in order: this times only
// handing rows to a list view and painting them.
void plainListView(benchmark::State& run)
{
    Window source;
    source.controller.render(stateWith(int(run.range(0))));
    QStringList texts;
    for (const ContactRow& row : source.controller.rows())
        texts.append(row.isGroup() ? row.asGroup().name : row.asContact().displayName);

    PlainList list;
    for (auto _ : run) {
        list.empty();
        const auto start = Clock::now();
        timedShow(list.model, texts);
        run.SetIterationTime(secondsSince(start));
        if (list.model.rowCount() != texts.size()) {
            run.SkipWithError("the list does not show every row");
            return;
        }
    }
}
BENCHMARK(plainListView)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same rows as a minimal program would make them from the state: the ungrouped
// contacts under "General", then the groups by sort order, each header with its count and
// its members available first, then by label in the collation, then by UIN. Each label is
// collated once, into a sort key; sorting compares the keys.
QStringList plainRowTexts(const ApplicationState& state)
{
    struct Member {
        bool available;
        QCollatorSortKey key;
        quint64 uin;
        QString label;
    };
    QSet<QString> groupIDs;
    for (const ContactGroup& group : state.groups)
        groupIDs.insert(group.id);
    QHash<QString, std::vector<Member>> members;
    std::vector<Member> general;
    for (const Contact& contact : state.contacts) {
        const QString& label = contact.localAlias.isEmpty() ? contact.displayName : contact.localAlias;
        Member member{isAvailable(contact.presence), labelCollator().sortKey(label), contact.uin, label};
        if (contact.groupID && groupIDs.contains(*contact.groupID))
            members[*contact.groupID].push_back(std::move(member));
        else
            general.push_back(std::move(member));
    }
    QList<ContactGroup> groups = state.groups;
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ContactGroup& a, const ContactGroup& b) { return a.sortOrder < b.sortOrder; });

    QStringList texts;
    texts.reserve(state.contacts.size() + groups.size() + 1);
    const auto append = [&](const QString& name, std::vector<Member>& group) {
        const auto online = std::count_if(group.begin(), group.end(), [](const Member& m) { return m.available; });
        texts.append(QStringLiteral("%1 [%2/%3]").arg(name).arg(online).arg(group.size()));
        std::sort(group.begin(), group.end(), [](const Member& a, const Member& b) {
            if (a.available != b.available)
                return a.available;
            const int order = a.key.compare(b.key);
            return order != 0 ? order < 0 : a.uin < b.uin;
        });
        for (const Member& member : group)
            texts.append(member.label);
    };
    append(QStringLiteral("General"), general);
    for (const ContactGroup& group : groups)
        append(group.name, members[group.id]);
    return texts;
}

[[gnu::noinline]] void timedShowFromState(QStringListModel& model, const ApplicationState& state)
{
    model.setStringList(plainRowTexts(state));
    QApplication::processEvents();
}

// The yardstick of a plain list view showing the same rows: from the same state, the row
// texts are made, ordered, handed to a list view and painted.
void plainListViewFromState(benchmark::State& run)
{
    const ApplicationState state = stateWith(int(run.range(0)));
    PlainList list;
    for (auto _ : run) {
        list.empty();
        const auto start = Clock::now();
        timedShowFromState(list.model, state);
        run.SetIterationTime(secondsSince(start));
        if (list.model.rowCount() != expectedRowCount(state)) {
            run.SkipWithError("the list does not show every row");
            return;
        }
    }
}
BENCHMARK(plainListViewFromState)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The yardstick of firstRender: the same from the state into a new plain list view, shown
// empty.
void plainListFirstRender(benchmark::State& run)
{
    const ApplicationState state = stateWith(int(run.range(0)));
    for (auto _ : run) {
        auto list = std::make_unique<PlainList>();
        const auto start = Clock::now();
        timedShowFromState(list->model, state);
        run.SetIterationTime(secondsSince(start));
        if (list->model.rowCount() != expectedRowCount(state)) {
            run.SkipWithError("the list does not show every row");
            return;
        }
    }
}
BENCHMARK(plainListFirstRender)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QApplication>(argc, argv);
}
