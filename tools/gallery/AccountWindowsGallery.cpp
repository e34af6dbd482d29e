/*
 * Renders sample pictures of the account windows for the gallery. A page function builds one
 * window on the stack, connects the callbacks it needs, feeds the window made-up input and returns
 * the image from renderShownAndHide. Typing and button presses go through widgets found by name,
 * so the window's own handling decides what the picture shows. The archive may still be rendering
 * when update returns, so its pages wait for a signal before the picture is taken.
 */
#include "app/windows/account/AuthorizationRequestsWindowController.h"
#include "app/windows/account/BlockedUsersWindowController.h"
#include "app/windows/account/ChangePasswordWindowController.h"
#include "app/windows/account/GlobalDirectoryWindowController.h"
#include "app/windows/account/MessageArchiveWindowController.h"
#include "app/windows/account/ProfileWindowController.h"
#include "app/windows/account/SessionsWindowController.h"
#include "tools/gallery/Gallery.h"

#include <QEventLoop>

namespace zav::gallery {

namespace {

// 0 the empty form, 1 a failed check, 2 a success.
QImage changePassword(int stage)
{
    ChangePasswordWindowController window;
    // Answers at once and reports two revoked sessions, so the success result has arrived when
    // press returns and no event loop is needed.
    window.onChange = [](QString, QString, StoreCompletion<PasswordChangeResult> completion) {
        PasswordChangeResult result;
        result.revokedSessions = 2;
        completion(StoreResult<PasswordChangeResult>::success(result));
    };
    window.showWindow();
    if (stage >= 1) {
        type(window, "currentField", QStringLiteral("old secret"));
        type(window, "nextField", QStringLiteral("new secret"));
        // Stage 1 swaps two letters in the confirmation, new secrte against new secret, so the
        // check fails; stage 2 repeats the password and gets the success answer.
        type(window, "confirmField", stage == 1 ? QStringLiteral("new secrte") : QStringLiteral("new secret"));
        press(window, "changeButton");
    }
    return renderShownAndHide(window);
}

QImage authorizationRequests()
{
    AuthorizationRequestsWindowController window;
    window.onDecision = [](QString, bool, StoreCompletion<void>) {};
    ApplicationState state;
    state.activeUIN = 100000;
    state.authorizationRequests = {
        {QStringLiteral("r1"), 100234, QStringLiteral("Nora Lind"), QStringLiteral("Hi, we met at the conference. Please add me.")},
        {QStringLiteral("r2"), 118004, QStringLiteral("pike"), QStringLiteral("add me pls")},
    };
    window.update(state);
    return renderShownAndHide(window);
}

QImage blockedUsers()
{
    BlockedUsersWindowController window;
    window.onUnblock = [](quint64, StoreCompletion<void>) {};
    ApplicationState state;
    state.activeUIN = 100000;
    // Three blocked UINs but a contact for just one of them, 100321, so the picture has one entry
    // with a known name and two without.
    state.blockedUINs = {100777, 142001, 100321};
    Contact spammer;
    spammer.uin = 100321;
    spammer.displayName = QStringLiteral("Deals Daily");
    state.contacts = {spammer};
    window.update(state);
    return renderShownAndHide(window);
}

QImage sessions(bool withMenuBar = false)
{
    SessionsWindowController window;
    if (withMenuBar)
        addMainMenuBar(window);
    window.onRefresh = [](StoreCompletion<void>) {};
    window.onRevoke = [](QString, StoreCompletion<void>) {};
    window.updateButtons();
    const auto session = [](const char* id, const char* client, double lastSeen, bool current) {
        SessionInfo info;
        info.id = QString::fromUtf8(id);
        info.clientName = QString::fromUtf8(client);
        info.lastSeenAt = Date::fromSecondsSince1970(lastSeen);
        // 30 * 86400 is 2592000 seconds, so a session expires 30 days after it was last seen.
        info.expiresAt = Date::fromSecondsSince1970(lastSeen + 30 * 86400);
        info.current = current;
        return info;
    };
    ApplicationState state;
    state.activeUIN = 100000;
    // Fixed times keep the input the same from run to run. The list is not in order of last use,
    // newest to oldest being s2, s3, s1, and the current session stands in the middle.
    state.sessions = {session("s1", "Murvale for Linux", 1'797'000'000, false),
                      session("s2", "Murvale on this computer", 1'797'400'000, true),
                      session("s3", "Phone", 1'797'300'000, false)};
    window.update(state);
    return renderShownAndHide(window);
}

// The search page with results, or another tab's page.
QImage directory(int tab = 0)
{
    GlobalDirectoryWindowController window;
    window.selectTab(tab);
    window.onSearch = [](DirectoryQuery, StoreCompletion<void>) {};
    window.onAddUser = [](quint64, QString, StoreCompletion<void>) {};
    type(window, "nicknameField", QStringLiteral("nora"));
    // Pressed before update, so the results arrive in a window that has already searched. onSearch
    // does not complete; the rows come from the state below.
    press(window, "searchButton");
    ApplicationState state;
    state.activeUIN = 100000;
    // One entry has its fields filled and the other lacks names, address and presence, so both
    // kinds of row are drawn.
    state.directoryResults = {
        {100234, QStringLiteral("nora"), QStringLiteral("Nora"), QStringLiteral("Lind"), QStringLiteral("nora@example.org"),
         PresenceStatus::online, true},
        {131415, QStringLiteral("nora_k"), QString(), QString(), QString(), std::nullopt, false},
    };
    window.update(state);
    return renderShownAndHide(window);
}

// The Main tab of a loaded profile, or another tab.
QImage profile(int tab)
{
    ProfileWindowController window;
    window.onSave = [](UserProfileDocument, ProfileVisibility, StoreCompletion<void>) {};
    UserProfileDocument document;
    document.uin = 100000;
    document.revision = 3;
    document.ownProfile = true;
    document.nickname = QStringLiteral("Tester");
    document.firstName = QStringLiteral("Ann");
    document.lastName = QStringLiteral("Example");
    document.publicEmail = QStringLiteral("ann@example.org");
    document.homeStreetAddress = QStringLiteral("12 Harbour Road");
    document.homeCity = QStringLiteral("Springfield");
    document.homeCountry = QStringLiteral("Utopia");
    document.homePhone = QStringLiteral("+1 555 0100");
    document.socialTelegram = QStringLiteral("@ann");
    document.socialFido = QStringLiteral("2:5020/1");
    document.privacy = {{ProfileField::nickname, ProfileVisibility::contacts}};
    ApplicationState state;
    state.activeUIN = 100000;
    window.update(state, document);
    window.selectTab(tab);
    return renderShownAndHide(window);
}

// Runs the action and waits until the archive has shown what it rendered.
template<class Action>
void renderArchive(MessageArchiveWindowController& window, Action action)
{
    // The action may render before it returns. Quitting a loop that is not running has no effect,
    // so exec would then wait for a signal that has already come; the flag lets it be skipped.
    bool done = false;
    QEventLoop loop;
    // Connected before the action runs, or an immediate signal would be missed.
    const QMetaObject::Connection connection =
        QObject::connect(&window, &MessageArchiveWindowController::transcriptRendered, &loop, [&] {
            done = true;
            loop.quit();
        });
    action();
    if (!done)
        loop.exec();
    // The lambda holds references to done and loop, and the window lives on and may render again,
    // so the connection must end here.
    QObject::disconnect(connection);
}

// 0 a conversation, 1 a search within it, 2 an empty archive.
QImage archive(int stage, bool withMenuBar = false)
{
    MessageArchiveWindowController window;
    if (withMenuBar)
        addMainMenuBar(window);
    ApplicationState state;
    state.activeUIN = 100000;
    state.displayName = QStringLiteral("Tester");
    state.contacts = {Contact{200001, QStringLiteral("Ann"), QString(), std::nullopt, PresenceStatus::online,
                              false, false, 0}};
    const auto message = [](const char* text, int minute, bool outgoing, DeliveryState delivery) {
        ChatMessage result;
        result.text = QString::fromUtf8(text);
        result.outgoing = outgoing;
        result.delivery = delivery;
        // The QDateTime is in local time, so the first message is at 9:01 on the clock in
        // whichever time zone the gallery runs, while the seconds behind it differ.
        result.timestamp = Date::fromSecondsSince1970(
            double(QDateTime(QDate(2024, 3, 1), QTime(9, minute)).toSecsSinceEpoch()));
        return result;
    };
    QList<MessageArchiveEntry> list;
    // Stage 2 keeps the list empty. Otherwise there is a conversation with the contact Ann, which
    // mixes directions and delivery states and has one message with empty text, and one with
    // 200002, who is not in contacts and whose summary says 1200 although a single message is
    // given.
    if (stage < 2) {
        list.append({HistoryConversationSummary{200001, 5, Date()}, QString(),
                     {message("Hello! Are you there?", 1, false, DeliveryState::serverAccepted),
                      message("Yes, hello", 2, true, DeliveryState::recipientDelivered),
                      message("", 3, false, DeliveryState::serverAccepted),
                      message("Thanks for the contacts", 4, true, DeliveryState::serverAccepted),
                      message("See you tomorrow", 5, true, DeliveryState::queued)}});
        list.append({HistoryConversationSummary{200002, 1200, Date()}, QString(),
                     {message("Old news", 0, false, DeliveryState::serverAccepted)}});
    }
    renderArchive(window, [&] { window.update(state, list); });
    if (stage == 1) {
        type(window, "searchField", QStringLiteral("hello"));
        // A search renders the transcript again, so it needs its own wait; without it the picture
        // could show the text as it was before the search.
        renderArchive(window, [&] { press(window, "searchButton"); });
    }
    return renderShownAndHide(window);
}

} // namespace

void addAccountWindowPages(Gallery& gallery)
{
    // Pages are handed over as functions, so no window is built here; one is made when its
    // function is called.
    gallery.add(QStringLiteral("account-authorization-requests"), [] { return authorizationRequests(); });
    gallery.add(QStringLiteral("account-blocked-users"), [] { return blockedUsers(); });
    gallery.add(QStringLiteral("account-sessions"), [] { return sessions(); });
    gallery.add(QStringLiteral("account-sessions-menu-bar"), [] { return sessions(true); });
    gallery.add(QStringLiteral("account-directory"), [] { return directory(); });
    gallery.add(QStringLiteral("account-directory-more"), [] { return directory(1); });
    gallery.add(QStringLiteral("account-change-password"), [] { return changePassword(0); });
    gallery.add(QStringLiteral("account-change-password-mismatch"), [] { return changePassword(1); });
    gallery.add(QStringLiteral("account-change-password-done"), [] { return changePassword(2); });
    gallery.add(QStringLiteral("account-profile"), [] { return profile(0); });
    gallery.add(QStringLiteral("account-profile-home"), [] { return profile(2); });
    gallery.add(QStringLiteral("account-profile-social"), [] { return profile(4); });
    gallery.add(QStringLiteral("account-archive"), [] { return archive(0); });
    gallery.add(QStringLiteral("account-archive-search"), [] { return archive(1); });
    gallery.add(QStringLiteral("account-archive-empty"), [] { return archive(2); });
    gallery.add(QStringLiteral("account-archive-menu-bar"), [] { return archive(0, true); });
}

} // namespace zav::gallery
