/*
 * Follows an incoming message through the notification manager, from preferences to the
 * notification that is posted. Most tests give the manager a recording centre, which stores posted
 * notifications in the test's own list and keeps the callbacks the manager registers, so that a
 * test can call them as a desktop service would. The last test replaces it with the real D-Bus
 * centre, talking to a fake service on a private bus.
 */
#include "app/shell/FreedesktopNotificationCenter.h"
#include "app/shell/NotificationManager.h"
#include "tests/conversation/FakeNotificationService.h"
#include "tests/conversation/PrivateSessionBus.h"
#include "tests/support/EventLoop.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace zav {
namespace {

// Writes through a raw pointer to the test's list. The tests declare that list before the manager
// that owns the centre, so the list is destroyed after both.
class RecordingCenter : public NotificationCenter {
public:
    explicit RecordingCenter(QList<UserNotification>* added)
        : m_added(added)
    {
    }
    void add(const UserNotification& notification) override { m_added->append(notification); }
    void requestAuthorization() override {}
    void setWillPresent(WillPresent decide) override { willPresent = std::move(decide); }
    void setFallback(Fallback given) override { fallback = std::move(given); }
    void setOnActivated(std::function<void()>) override {}

    // Kept public so that a test can ask the manager's question or report a shortfall directly,
    // without a service behind it.
    WillPresent willPresent;
    Fallback fallback;

private:
    QList<UserNotification>* m_added;
};

// Builds on the defaults and changes just the options that are given. With nullopt nothing is
// inserted and the default stays in force: preferences(true, false, std::nullopt) overrides
// eventSounds and leaves messageSound as defaults() has it.
MacPreferences preferences(bool notifications, std::optional<bool> eventSounds, std::optional<bool> messageSound)
{
    MacPreferences result = MacPreferences::defaults();
    result.showMessageNotifications = notifications;
    if (eventSounds)
        result.options.insert(rawValue(MacPreferenceOption::eventSounds), *eventSounds);
    if (messageSound)
        result.options.insert(rawValue(MacPreferenceOption::messageSound), *messageSound);
    return result;
}

struct PreferenceCase {
    const char* name;
    MacPreferences preferences;
    bool posted;
    // Compared only when the notification is posted; in the rows that post nothing the value has
    // no effect.
    bool sound;
};

class NotificationPreferences : public testing::TestWithParam<PreferenceCase> {};

TEST_P(NotificationPreferences, DecideWhetherAndHowToNotify)
{
    QList<UserNotification> added;
    NotificationManager manager(std::make_unique<RecordingCenter>(&added));
    manager.setPreferences(GetParam().preferences);

    manager.notifyIncomingMessage(QStringLiteral("Anna"), 200001);

    // A fatal check, because at(0) below must not run on an empty list.
    ASSERT_EQ(added.size(), GetParam().posted ? 1 : 0) << GetParam().name;
    if (GetParam().posted) {
        EXPECT_EQ(added.at(0).playsSound, GetParam().sound) << GetParam().name;
    }
}

// The sound needs both options: turning off either one still posts the notification but makes it
// silent. With notifications off nothing is posted, even when both sounds are on.
INSTANTIATE_TEST_SUITE_P(
    Table, NotificationPreferences,
    testing::Values(PreferenceCase{"defaults", MacPreferences::defaults(), true, true},
                    PreferenceCase{"off", preferences(false, true, true), false, false},
                    PreferenceCase{"off and silent", preferences(false, false, false), false, false},
                    PreferenceCase{"event sounds off", preferences(true, false, std::nullopt), true, false},
                    PreferenceCase{"message sound off", preferences(true, std::nullopt, false), true, false},
                    PreferenceCase{"both on", preferences(true, true, true), true, true}));

TEST(NotificationManager, ShowsTheNameOrTheUinAndNeverTheMessage)
{
    QList<UserNotification> added;
    NotificationManager manager(std::make_unique<RecordingCenter>(&added));

    manager.notifyIncomingMessage(QStringLiteral("Anna"), 200001);
    // An empty name makes the subtitle fall back to the UIN. The call is made twice with equal
    // arguments to show that the identifiers still differ.
    manager.notifyIncomingMessage(QString(), 100000);
    manager.notifyIncomingMessage(QString(), 100000);

    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added.at(0).title, QStringLiteral("New Murvale message"));
    EXPECT_EQ(added.at(0).subtitle, QStringLiteral("Anna"));
    EXPECT_EQ(added.at(0).body, QStringLiteral("Open Murvale to read the message."));
    EXPECT_EQ(added.at(1).subtitle, QStringLiteral("UIN 100000"));
    // Anchored at both ends, so the identifier must be exactly the prefix, the sender's number and
    // a UUID in upper-case hex; lower-case digits or braces would fail.
    const QRegularExpression identifier(
        QStringLiteral("^message-100000-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(identifier.match(added.at(1).identifier).hasMatch()) << added.at(1).identifier.toStdString();
    EXPECT_NE(added.at(1).identifier, added.at(2).identifier);
}

TEST(NotificationManager, InFrontShowsABannerWithTheSoundOnlyWhenTheNotificationHasOne)
{
    QList<UserNotification> added;
    auto center = std::make_unique<RecordingCenter>(&added);
    // Taken before the move, since the manager then owns the centre. The pointer stays valid for
    // as long as the manager lives.
    RecordingCenter* recording = center.get();
    const NotificationManager manager(std::move(center));
    // The callback must be in place once the manager's constructor returns, without any further
    // setup call.
    ASSERT_TRUE(recording->willPresent);

    UserNotification notification;
    notification.playsSound = true;
    EXPECT_EQ(recording->willPresent(notification), (NotificationPresentation{.banner = true, .sound = true}));
    notification.playsSound = false;
    EXPECT_EQ(recording->willPresent(notification), (NotificationPresentation{.banner = true, .sound = false}));
}

// The service could not show a notification, or showed it without its sound: the manager
// shows it elsewhere and plays the sound itself.
TEST(NotificationManager, MakesUpForWhatTheServiceCouldNotDo)
{
    using Shortfall = NotificationCenter::Shortfall;
    struct Case {
        const char* name;
        Shortfall shortfall;
        bool playsSound;
        bool shownElsewhere;
        bool soundPlayed;
    };
    // The two remedies are independent. A notification that was not shown goes elsewhere and plays
    // a sound if it has one; one shown without its sound is not shown a second time, only its
    // sound is made up for.
    const Case cases[] = {
        {"not shown, with sound", Shortfall::notShown, true, true, true},
        {"not shown, silent", Shortfall::notShown, false, true, false},
        {"shown without its sound", Shortfall::shownWithoutSound, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<UserNotification> added;
        auto center = std::make_unique<RecordingCenter>(&added);
        RecordingCenter* recording = center.get();
        NotificationManager manager(std::move(center));
        ASSERT_TRUE(recording->fallback);
        UserNotification notification;
        notification.subtitle = QStringLiteral("Anna");
        notification.playsSound = c.playsSound;

        // With nowhere else to show it and nothing to play, nothing happens.
        recording->fallback(notification, c.shortfall);

        // The handlers are set after a first call that had none. A count of one below therefore
        // also shows that the first notification was not kept and delivered late.
        QList<UserNotification> elsewhere;
        int sounds = 0;
        manager.setShowElsewhere([&](const UserNotification& shown) { elsewhere.append(shown); });
        manager.setPlaySound([&] { ++sounds; });
        recording->fallback(notification, c.shortfall);
        EXPECT_EQ(elsewhere.size(), c.shownElsewhere ? 1 : 0);
        EXPECT_EQ(sounds, c.soundPlayed ? 1 : 0);
        if (c.shownElsewhere) {
            EXPECT_EQ(elsewhere.at(0), notification);
        }
    }
}

TEST(NotificationManager, PreferencesMayBeReplacedFromAnotherThread)
{
    QList<UserNotification> added;
    NotificationManager manager(std::make_unique<RecordingCenter>(&added));
    // The writer replaces the preferences while this thread reads them for each message. The list
    // of notifications is touched by this thread alone, so the preferences are what the two
    // threads contend for.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            manager.setPreferences(preferences(i % 2 == 0, i % 3 == 0, true));
        // The loop ends at i = 1999, which is divisible by neither 2 nor 3 and so sets (false,
        // false, true). This last write differs from it, which lets the final check tell whether
        // it took effect.
        manager.setPreferences(preferences(true, false, true));
    });
    for (int i = 0; i < 2000; ++i)
        manager.notifyIncomingMessage(QStringLiteral("Anna"), 200001);
    // Joining first guarantees that the writer's last value is in place before it is compared.
    writer.join();
    EXPECT_EQ(manager.preferences(), preferences(true, false, true));
}

TEST(NotificationManager, ReachesTheDesktopServiceOverDBus)
{
    // Declared first so that it is destroyed last: its destructor drops the connections and stops
    // the daemon that the service and the centre use.
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body-markup")});
    auto center = std::make_unique<FreedesktopNotificationCenter>(bus.connect(QStringLiteral("program")));
    NotificationManager manager(std::move(center));
    manager.setPreferences(preferences(true, true, false));

    manager.notifyIncomingMessage(QStringLiteral("<Anna & Ben>"), 200001);
    // The notification crosses the bus to the service, so the event loop has to run until it
    // arrives.
    ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 1; }));

    const auto& shown = service.received().at(0);
    EXPECT_EQ(shown.summary, QStringLiteral("New Murvale message"));
    // The service announces body-markup, so "<", "&" and ">" in the name must arrive as entities.
    // The subtitle becomes the first line of the body.
    EXPECT_EQ(shown.body, QStringLiteral("&lt;Anna &amp; Ben&gt;\nOpen Murvale to read the message."));
    // messageSound was set to false above, which makes the notification silent; over D-Bus that is
    // expressed by this hint.
    EXPECT_TRUE(shown.hints.value(QStringLiteral("suppress-sound")).toBool());
}

} // namespace
} // namespace zav
