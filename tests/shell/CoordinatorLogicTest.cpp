/*
 * Checks the shell's decision functions by calling them directly with hand-built states, without a
 * coordinator or an event loop. The sound tests remember one state in a baseline and then ask
 * which sounds the next state calls for, while the others compare a status item, a dialog text, a
 * preview size or a file name with the expected value. Most tests walk a table of cases, and the
 * sound tests name the running case in a trace. The helpers at the top build contacts, requests
 * and signed-in states, so that a case spells out only what matters to it.
 */
#include "app/shell/DialogTexts.h"
#include "app/shell/EventSounds.h"
#include "app/shell/StatusPresentation.h"
#include "app/shell/SystemSound.h"
#include "app/store/StoreErrors.h"
#include "infrastructure/auth/AuthErrors.h"
#include "infrastructure/session/SessionValidationError.h"
#include "infrastructure/transport/EndpointPolicyError.h"
#include "infrastructure/transport/WebSocketTransportError.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zav {
namespace {

Contact contact(quint64 uin, PresenceStatus presence, qint64 unread = 0)
{
    Contact c;
    c.uin = uin;
    c.displayName = QStringLiteral("Contact %1").arg(uin);
    c.presence = presence;
    c.unreadCount = unread;
    return c;
}

// Requests made here differ in their id alone, which is also what the baseline remembers of them.
AuthorizationRequest request(const QString& id)
{
    return {id, 100777, QStringLiteral("Requester"), QStringLiteral("add me")};
}

// The connection is online with the same presence as the selected one; a test of another
// connection state replaces it afterwards.
ApplicationState signedIn(QList<Contact> contacts, PresenceStatus selected = PresenceStatus::online)
{
    ApplicationState state;
    state.activeUIN = 100000;
    state.selectedPresence = selected;
    state.connection = ConnectionState::online(selected);
    state.contacts = std::move(contacts);
    return state;
}

TEST(EventSounds, PlaysOnePopForContactsComingOnlineFromOffline)
{
    // Only the options under test are named; the others keep the defaults of EventSoundOptions.
    const EventSoundOptions options{.eventSounds = true, .contactOnlineSound = true};
    struct Case {
        const char* name;
        QList<Contact> before;
        QList<Contact> after;
        QStringList sounds;
    };
    // The sound belongs to the step from offline to exactly online. Two contacts taking that step
    // in one update still give a single Pop, and a contact missing from the earlier list has no
    // earlier presence to step from.
    const Case cases[] = {
        {"two contacts come online: one Pop",
         {contact(100001, PresenceStatus::offline), contact(100002, PresenceStatus::offline)},
         {contact(100001, PresenceStatus::online), contact(100002, PresenceStatus::online)},
         {"Pop"}},
        {"offline to free for chat is not online",
         {contact(100001, PresenceStatus::offline)},
         {contact(100001, PresenceStatus::freeForChat)},
         {}},
        {"away to online is not from offline",
         {contact(100001, PresenceStatus::away)},
         {contact(100001, PresenceStatus::online)},
         {}},
        {"a contact new to the list and already online", {}, {contact(100003, PresenceStatus::online)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventSoundBaseline baseline;
        // Without this first state there would be no earlier presences to compare with, and the
        // first case could not show a change.
        baseline.remember(signedIn(c.before));
        EXPECT_EQ(eventSounds(signedIn(c.after), options, baseline), c.sounds);
        // The baseline now holds the new state: the same state again plays nothing.
        EXPECT_EQ(eventSounds(signedIn(c.after), options, baseline), QStringList());
    }
}

// Every case brings the same two events, contact 100001 coming online and request r1 arriving, so
// the differences in the sounds come from the options and the user's own presence alone.
TEST(EventSounds, IdleSuppressionSilencesContactsButNotRequests)
{
    const QList<Contact> before{contact(100001, PresenceStatus::offline)};
    const QList<Contact> after{contact(100001, PresenceStatus::online)};
    struct Case {
        const char* name;
        EventSoundOptions options;
        PresenceStatus own;
        QStringList sounds;
    };
    const EventSoundOptions all{.eventSounds = true, .contactOnlineSound = true, .authorizationSound = true,
                                .suppressIdleAlerts = true};
    // Each variant changes one option of the full set, so a differing result can be put down to
    // that option.
    EventSoundOptions muted = all;
    muted.eventSounds = false;
    EventSoundOptions noSuppression = all;
    noSuppression.suppressIdleAlerts = false;
    const Case cases[] = {
        {"away suppresses Pop only", all, PresenceStatus::away, {"Glass"}},
        {"do not disturb is idle too", all, PresenceStatus::doNotDisturb, {"Glass"}},
        {"free for chat is not idle", all, PresenceStatus::freeForChat, {"Pop", "Glass"}},
        {"suppression off", noSuppression, PresenceStatus::away, {"Pop", "Glass"}},
        {"event sounds off", muted, PresenceStatus::online, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventSoundBaseline baseline;
        baseline.remember(signedIn(before, c.own));
        ApplicationState state = signedIn(after, c.own);
        state.authorizationRequests = {request("r1")};
        EXPECT_EQ(eventSounds(state, c.options, baseline), c.sounds);
        // The request is remembered even in the muted case, where it made no sound, so a later
        // comparison does not take r1 for a new one.
        EXPECT_TRUE(baseline.previousAuthorizationIDs.contains("r1"));
    }
}

TEST(StatusPresentation, ShowsThePresenceOnlyWhileOnlineAndTheUnreadSumWhenAsked)
{
    ApplicationState state = signedIn({contact(100001, PresenceStatus::online, 5), contact(100002, PresenceStatus::away, 7)},
                                      PresenceStatus::away);
    // The unread counts of both contacts are added, 5 + 7 = 12, whatever the contacts' own
    // presences are.
    EXPECT_EQ(statusPresentation(state, true, MacVisualSkin::oldStyleLegacy),
              (MacStatusItemPresentation{PresenceStatus::away, 12, MacVisualSkin::oldStyleLegacy}));
    EXPECT_EQ(statusPresentation(state, false, MacVisualSkin::murvale).unreadCount, 0);

    // While the connection waits to be retried the item shows offline, although the selected
    // presence is still away; the unread sum of 12 stays.
    state.connection = ConnectionState::waiting(3, Date::now());
    EXPECT_EQ(statusPresentation(state, true, MacVisualSkin::murvale),
              (MacStatusItemPresentation{PresenceStatus::offline, 12, MacVisualSkin::murvale}));
}

TEST(DialogTexts, ReportChoicesListTheLatestMessageFirstCutAfterSeventyCharacters)
{
    ChatMessage exact;
    exact.text = QString(70, QLatin1Char('a'));
    ChatMessage longer;
    longer.text = QString(71, QLatin1Char('b'));
    ChatMessage lines;
    lines.text = QStringLiteral("one\ntwo");
    // Seventy flags: each is two code points but one character.
    ChatMessage flags;
    // A flag takes four UTF-16 units in a QString, so a cut after 70 units would keep 17 flags and
    // split the next. The expected 70 whole flags show that the cut counts characters as a reader
    // sees them.
    flags.text = QString(QStringLiteral("🇩🇪")).repeated(71);

    const QStringList choices = reportMessageChoices({exact, longer, lines, flags});
    // Four messages and the leading choice without a message make five. The messages follow in
    // reverse, so choices[1] is flags, the last one passed in, and choices[4] is exact, the first.
    ASSERT_EQ(choices.size(), 5);
    EXPECT_EQ(choices[0], "Report this user without a message");
    EXPECT_TRUE(choices[1].endsWith(": " + QString(QStringLiteral("🇩🇪")).repeated(70) + "…"));
    EXPECT_TRUE(choices[2].endsWith(": one two"));
    // The colon and space before the text pin its start as well as its end. With 71 characters the
    // text loses one and gains the ellipsis, while the 70 of the next but one choice stay whole.
    EXPECT_TRUE(choices[3].endsWith(": " + QString(70, QLatin1Char('b')) + "…"));
    EXPECT_TRUE(choices[4].endsWith(": " + QString(70, QLatin1Char('a'))));
    EXPECT_TRUE(choices[4].startsWith("Message at "));
    // With no messages the choice to report without one is still offered, so the list is not
    // empty.
    EXPECT_EQ(reportMessageChoices({}), QStringList{"Report this user without a message"});
}

TEST(DialogTexts, DiagnosticsNameTheModeAndTheConnection)
{
    ApplicationState state = signedIn({});
    state.mockMode = true;
    EXPECT_EQ(connectionDiagnosticsText(state), "Mode: Local mock\nConnection: Online\nAutomatic reconnection: "
                                                "enabled\nTLS verification: required for non-loopback services");
    state.mockMode = false;
    // An attempt under way counts as not online, just as a lost connection would not be shown as a
    // state of its own here.
    state.connection = ConnectionState::connecting(1);
    EXPECT_EQ(connectionDiagnosticsText(state), "Mode: Secure service\nConnection: Not online\nAutomatic "
                                                "reconnection: enabled\nTLS verification: required for "
                                                "non-loopback services");
}

// The word is compared as typed, with case and surrounding spaces counting. The password only has
// to be non-empty, so a single space passes; whether it is the right one is not decided here.
TEST(DialogTexts, DeletionNeedsAPasswordAndTheExactWord)
{
    const struct {
        QString password;
        QString word;
        bool confirmed;
    } cases[] = {
        {"secret", "DELETE", true},  {"secret", "delete", false}, {"secret", " DELETE", false},
        {"secret", "DELETE ", false}, {"", "DELETE", false},       {" ", "DELETE", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDeletionConfirmed(c.password, c.word), c.confirmed) << c.word.toStdString();
}

TEST(DialogTexts, ImagesShrinkToFitButNeverGrow)
{
    // The shape is kept while the larger excess decides the scale: 1040 by 420 is twice as wide as
    // the 520 allowed and halves to 520 by 210, and 400 by 840 is twice as high as 420 and halves
    // to 200 by 420. An empty size comes back unchanged.
    EXPECT_EQ(imagePreviewSize({1040, 420}), QSize(520, 210));
    EXPECT_EQ(imagePreviewSize({100, 100}), QSize(100, 100));
    EXPECT_EQ(imagePreviewSize({400, 840}), QSize(200, 420));
    EXPECT_EQ(imagePreviewSize({0, 0}), QSize(0, 0));
}

TEST(DialogTexts, DownloadedFilesAreOfferedUnderTheirLastNameComponent)
{
    // Both kinds of slash separate components, whatever the platform. Leading dots go, so .bashrc
    // is offered as bashrc and not as a hidden file; surrounding spaces, control characters and
    // the direction override U+202E go too. Where nothing is left, as for a trailing slash or two
    // dots, the name becomes attachment.
    const QList<QPair<QString, QString>> cases = {
        {"photo.jpg", "photo.jpg"},
        {"../../.bashrc", "bashrc"},
        {"...hidden", "hidden"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"folder/", "attachment"},
        {"..", "attachment"},
        {"", "attachment"},
        {"  report\u202e.pdf ", "report.pdf"},
        {"bell\a.txt", "bell.txt"},
    };
    for (const auto& [given, offered] : cases)
        EXPECT_EQ(attachmentSaveName(given), offered) << given.toStdString();
}

TEST(SystemSound, TheProgramCarriesItsEventSounds)
{
    EXPECT_TRUE(QFile::exists(":/murvale/Pop.wav"));
    EXPECT_TRUE(QFile::exists(":/murvale/Glass.wav"));
    QStringList played;
    // The hook holds a reference to the local list, so the previous one is put back before the
    // test ends.
    SystemSoundHook previous = setSystemSoundHook([&](const QString& name) { played.append(name); });
    playSystemSound("Glass");
    setSystemSoundHook(std::move(previous));
    EXPECT_EQ(played, QStringList{"Glass"});
}

// The text for people where the error has one, else its bare description: never an
// identifier prefixed by the error's type.
TEST(DialogTexts, ErrorAlertsShowTheServicesMessageOrTheDescription)
{
    // Holding the errors as exception pointers lets unrelated types share one table while each
    // keeps its own type for errorAlertText to tell apart.
    const struct {
        const char* name;
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        {"the service's refusal", std::make_exception_ptr(AuthAPIError(403, "forbidden", "Wrong password.", {}, {})),
         "Wrong password."},
        {"a described refusal of the store", std::make_exception_ptr(DirectoryOperationError::offline()),
         "Connect to the service before searching the Global Directory."},
        {"a store error without a text", std::make_exception_ptr(ClientModeError::historyUnavailable()),
         "historyUnavailable"},
        {"a refused attachment chunk or digest", std::make_exception_ptr(SessionValidationError::messageTooLarge()),
         "messageTooLarge"},
        {"the account client's own failure", std::make_exception_ptr(AuthClientError::malformedResponse()),
         "malformedResponse"},
        {"a refused service address", std::make_exception_ptr(EndpointPolicyError::insecureNonLoopback()),
         "insecureNonLoopback"},
        {"a failed exchange", std::make_exception_ptr(NetworkExchangeError::timedOut()), "timed out"},
        {"a frame over the limit", std::make_exception_ptr(WebSocketTransportError::frameTooLarge(65537, 65536)),
         "frameTooLarge(actual: 65537, maximum: 65536)"},
        {"a sentence of the program's own", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorAlertText(c.error), c.shown) << c.name;
}

} // namespace
} // namespace zav
