// A run of the application store that receives messages on the service double of a test
// and may kill itself with SIGKILL at a chosen step, so that the test can run it again on
// the same data folder and keyring and see what the next start makes of it.
//
// Arguments: the service's base URL, the keychain service name, "sign-in" (as Alice) or
// "restore" (the saved session), and where to die:
//   "never"
//   "before-commit:<n>"  inside the n-th history commit after signing in, before it lands
//   "after-commit:<n>"   right after the n-th history commit after signing in
//   "shown:<n>"          right after the n-th message has been shown
// It prints, for every message shown to the user, "shown <server id> <the sender's unread
// count>", and "fence <id>" when a list of sessions whose first has that id arrives: the
// test sends one after what it delivers, so everything before it has been handled.

#include "app/store/ApplicationStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum class Step { never, beforeCommit, afterCommit, shown };

Step deathStep = Step::never;
int deathCount = 0;
// Commits count only once signed in, when the history is open and migrated.
std::atomic<bool> armed = false;
std::atomic<int> commits = 0;

void die()
{
    std::fflush(stdout);
    std::raise(SIGKILL);
}

// Both on the history's worker thread.
int afterCommit(void*, sqlite3*, const char*, int)
{
    if (armed && deathStep == Step::afterCommit && ++commits == deathCount)
        die();
    return SQLITE_OK;
}

int beforeCommit(void* database)
{
    // Opening a connection sets the hook that checkpoints the log after the extensions
    // have run, so this one is set again before each commit.
    sqlite3_wal_hook(static_cast<sqlite3*>(database), afterCommit, nullptr);
    if (armed && deathStep == Step::beforeCommit && ++commits == deathCount)
        die();
    return 0;
}

// Installed on every connection the process opens, the history's among them.
int watchCommits(sqlite3* database, const char**, const sqlite3_api_routines*)
{
    sqlite3_commit_hook(database, beforeCommit, database);
    return SQLITE_OK;
}

bool parseStep(const std::string& text)
{
    const auto counted = [&](const std::string& prefix, Step step) {
        if (text.rfind(prefix, 0) != 0)
            return false;
        deathStep = step;
        deathCount = std::atoi(text.c_str() + prefix.size());
        return deathCount > 0;
    };
    if (text == "never")
        return true;
    return counted("before-commit:", Step::beforeCommit) || counted("after-commit:", Step::afterCommit) ||
           counted("shown:", Step::shown);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 5 || !parseStep(argv[4]))
        return 2;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchCommits));

    zav::ApplicationStoreServices services;
    services.keychainService = QString::fromLocal8Bit(argv[2]);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP"), QString::fromLocal8Bit(argv[1]));
    zav::ApplicationStore store({QStringLiteral("receiver"), QStringLiteral("--real-service")}, environment, services);

    int shown = 0;
    store.setOnIncomingMessage([&](quint64 peer) {
        const zav::ApplicationState& state = store.state();
        qint64 unread = -1;
        for (const zav::Contact& contact : state.contacts) {
            if (contact.uin == peer)
                unread = contact.unreadCount;
        }
        const QString id = state.conversations.messages(peer).last().serverID.value_or(QString());
        std::printf("shown %s %lld\n", id.toUtf8().constData(), static_cast<long long>(unread));
        std::fflush(stdout);
        if (deathStep == Step::shown && ++shown == deathCount)
            die();
    });
    QString fence;
    store.observers().emplace(QUuid::createUuid(), [&](const zav::ApplicationState& state) {
        // Signed in: the history is open and migrated, so every later commit is receiving's.
        if (state.activeUIN)
            armed = true;
        if (!state.sessions.isEmpty() && state.sessions.first().id != fence) {
            fence = state.sessions.first().id;
            std::printf("fence %s\n", fence.toUtf8().constData());
            std::fflush(stdout);
        }
    });

    if (std::string(argv[3]) == "sign-in")
        store.signIn(QStringLiteral("alice@example.test"), QStringLiteral("alice-password"), [](auto) {});
    else
        store.startRestoringSavedSession();
    QTimer::singleShot(60000, &application, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}
