// The contact list must cost the same per presence change whatever its size, and a full
// render must stay close to a plain list view showing the same rows. Each benchmark runs
// with 50 and with 5,000 contacts in a shown window on the offscreen platform.

#include "app/windows/contactlist/ContactListTableView.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "platform/settings/UserDefaults.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace zav {
namespace {

constexpr quint64 account = 100001;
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

// One contact goes from online to away and back: its row repaints, nothing else moves.
void presenceChange(benchmark::State& run)
{
    Window window;
    ApplicationState state = stateWith(int(run.range(0)));
    window.controller.render(state);
    QApplication::processEvents();
    // A contact of the first group, always on screen.
    const qsizetype changing = state.contacts.at(0).presence == PresenceStatus::online ? 0 : 1;
    for (auto _ : run) {
        // Making the next state (a copy of the contact list, as the store's reducer makes
        // it) is not the window's work.
        run.PauseTiming();
        Contact& contact = state.contacts[changing];
        contact.presence = contact.presence == PresenceStatus::online ? PresenceStatus::away : PresenceStatus::online;
        run.ResumeTiming();
        window.controller.render(state);
        QApplication::processEvents();
    }
}
BENCHMARK(presenceChange)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// From an empty list to the whole list, shown.
void fullRender(benchmark::State& run)
{
    Window window;
    const ApplicationState full = stateWith(int(run.range(0)));
    ApplicationState empty = full;
    empty.contacts.clear();
    empty.groups.clear();
    for (auto _ : run) {
        run.PauseTiming();
        window.controller.render(empty);
        QApplication::processEvents();
        run.ResumeTiming();
        window.controller.render(full);
        QApplication::processEvents();
    }
}
BENCHMARK(fullRender)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The yardstick: a plain list view given the same row texts, in the same order.
void plainListView(benchmark::State& run)
{
    Window source;
    source.controller.render(stateWith(int(run.range(0))));
    QStringList texts;
    for (const ContactRow& row : source.controller.rows())
        texts.append(row.isGroup() ? row.asGroup().name : row.asContact().displayName);

    QListView view;
    view.resize(108, 417);
    QStringListModel model;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.show();
    QApplication::processEvents();
    for (auto _ : run) {
        run.PauseTiming();
        model.setStringList({});
        QApplication::processEvents();
        run.ResumeTiming();
        model.setStringList(texts);
        QApplication::processEvents();
    }
}
BENCHMARK(plainListView)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
