#include "app/shell/FreedesktopNotificationCenter.h"
#include "app/shell/NotificationPoster.h"
#include "tests/conversation/FakeNotificationService.h"
#include "tests/conversation/PrivateSessionBus.h"
#include "tests/support/EventLoop.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace zav {
namespace {

UserNotification notification(const QString& subtitle, bool sound)
{
    return {QStringLiteral("message-100000-ABC"), QStringLiteral("New Murvale message"), subtitle,
            QStringLiteral("Open Murvale to read the message."), sound};
}

class FreedesktopNotifications : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start"; }

    void recordFallbacks()
    {
        center.setFallback([this](const UserNotification& shown, NotificationCenter::Shortfall shortfall) {
            fellBack.append(shown);
            shortfalls.append(shortfall);
        });
    }

    // A round trip on the program's connection: what the bus told the program before it (a
    // service that came or went) has reached the poster ahead of the next notification.
    void hearFromTheBus() { program.interface()->isServiceRegistered(NotificationPoster::serviceName); }

    test::PrivateSessionBus bus;
    QDBusConnection program = bus.connect(QStringLiteral("program"));
    FreedesktopNotificationCenter center{program};
    QList<UserNotification> fellBack;
    QList<NotificationCenter::Shortfall> shortfalls;
};

using Shortfall = NotificationCenter::Shortfall;

TEST_F(FreedesktopNotifications, PostsTitleAndBodyWithTheSoundHint)
{
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")),
                                          {QStringLiteral("body"), QStringLiteral("sound")});
    ASSERT_TRUE(service.isRegistered());
    recordFallbacks();

    center.add(notification(QStringLiteral("Anna"), true));
    center.add(notification(QStringLiteral("UIN 100000"), false));
    ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 2; }));

    const auto& loud = service.received().at(0);
    EXPECT_EQ(loud.appName, QStringLiteral("Murvale"));
    EXPECT_EQ(loud.replacesID, 0u); // every message its own notification
    EXPECT_EQ(loud.summary, QStringLiteral("New Murvale message"));
    EXPECT_EQ(loud.body, QStringLiteral("Anna\nOpen Murvale to read the message."));
    EXPECT_EQ(loud.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    EXPECT_FALSE(loud.hints.contains(QStringLiteral("suppress-sound")));

    const auto& silent = service.received().at(1);
    EXPECT_EQ(silent.body, QStringLiteral("UIN 100000\nOpen Murvale to read the message."));
    EXPECT_TRUE(silent.hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_FALSE(silent.hints.contains(QStringLiteral("sound-name")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fellBack.isEmpty());
}

// Many services show notifications but play no sounds: the program plays the sound itself,
// so the service is asked for none.
TEST_F(FreedesktopNotifications, AServiceWithoutSoundsLeavesTheSoundToTheProgram)
{
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
    recordFallbacks();

    center.add(notification(QStringLiteral("Anna"), true));
    center.add(notification(QStringLiteral("Ben"), false));
    ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 2 && fellBack.size() == 1; }));

    for (const auto& shown : service.received()) {
        EXPECT_TRUE(shown.hints.value(QStringLiteral("suppress-sound")).toBool());
        EXPECT_FALSE(shown.hints.contains(QStringLiteral("sound-name")));
    }
    EXPECT_EQ(fellBack.at(0).subtitle, QStringLiteral("Anna"));
    EXPECT_EQ(shortfalls, QList<Shortfall>{Shortfall::shownWithoutSound});
}

TEST_F(FreedesktopNotifications, EscapesPeerNamesOnlyForAServiceThatReadsMarkup)
{
    const QString name = QStringLiteral("<b>Tom & Jerry</b>");
    {
        test::FakeNotificationService plain(bus.connect(QStringLiteral("plain")), {QStringLiteral("body")});
        center.add(notification(name, false));
        ASSERT_TRUE(test::processEventsUntil([&] { return plain.received().size() == 1; }));
        EXPECT_TRUE(plain.received().at(0).body.startsWith(name));
    }
    FreedesktopNotificationCenter fresh(bus.connect(QStringLiteral("program-2")));
    test::FakeNotificationService markup(bus.connect(QStringLiteral("markup")),
                                         {QStringLiteral("body"), QStringLiteral("body-markup")});
    fresh.add(notification(name, false));
    ASSERT_TRUE(test::processEventsUntil([&] { return markup.received().size() == 1; }));
    EXPECT_TRUE(markup.received().at(0).body.startsWith(QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;\n")));
}

// The service shows everything as a banner, in front or not: the program's decision for
// the time it is in front is applied before posting.
TEST_F(FreedesktopNotifications, InFrontTheDecisionCanHoldANotificationBackOrSilenceIt)
{
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")),
                                          {QStringLiteral("body"), QStringLiteral("sound")});
    bool inFront = true;
    QStringList asked;
    center.setIsInFront([&] { return inFront; });
    center.setWillPresent([&](const UserNotification& shown) {
        asked.append(shown.subtitle);
        return NotificationPresentation{.banner = shown.subtitle != QStringLiteral("hidden"), .sound = false};
    });

    center.add(notification(QStringLiteral("hidden"), true));
    center.add(notification(QStringLiteral("silenced"), true));
    inFront = false;
    center.add(notification(QStringLiteral("behind"), true));
    ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 2; }));

    EXPECT_EQ(asked, QStringList({QStringLiteral("hidden"), QStringLiteral("silenced")}));
    ASSERT_EQ(service.received().size(), 2);
    EXPECT_TRUE(service.received().at(0).body.startsWith(QStringLiteral("silenced\n")));
    EXPECT_TRUE(service.received().at(0).hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_TRUE(service.received().at(1).body.startsWith(QStringLiteral("behind\n")));
    EXPECT_TRUE(service.received().at(1).hints.contains(QStringLiteral("sound-name")));
}

// Clicking a notification brings the program forward; the service tells every program of
// every click, so only the default action of one of this program's notifications counts,
// while the service still shows it.
TEST_F(FreedesktopNotifications, ClickingOneOfTheProgramsNotificationsActivatesIt)
{
    QGuiApplication::setDesktopFileName(QStringLiteral("murvale"));
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
    int activated = 0;
    center.setOnActivated([&] { ++activated; });

    center.add(notification(QStringLiteral("Anna"), false));
    center.add(notification(QStringLiteral("Ben"), false));
    ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 2; }));
    QGuiApplication::setDesktopFileName(QString());
    for (const auto& posted : service.received()) {
        EXPECT_EQ(posted.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("murvale"));
        ASSERT_EQ(posted.actions.size(), 2); // key and label
        EXPECT_EQ(posted.actions[0], QStringLiteral("default"));
    }

    // Ignored: another program's notification, another action, a notification gone. The
    // click that counts comes last, so the others have arrived when it has.
    service.invokeAction(7, QStringLiteral("default"));
    service.invokeAction(1, QStringLiteral("reply"));
    service.closeNotification(2);
    service.invokeAction(2, QStringLiteral("default"));
    service.invokeAction(1, QStringLiteral("default"));
    ASSERT_TRUE(test::processEventsUntil([&] { return activated > 0; }));
    EXPECT_EQ(activated, 1);
}

// A burst of messages: every one gets its notification, in order, and the service is asked
// what it can do once, not once a message. The burst is larger than the number of unanswered
// calls a bus started without the session's limits lets one connection have.
TEST_F(FreedesktopNotifications, ABurstIsPostedInOrderAfterOneQuestion)
{
    constexpr int burst = 1000;
    for (const bool withService : {true, false}) {
        SCOPED_TRACE(withService ? "with a service" : "without a service");
        FreedesktopNotificationCenter fresh(bus.connect(QStringLiteral("burst")));
        QStringList fellBackFor;
        fresh.setFallback([&](const UserNotification& shown, Shortfall shortfall) {
            EXPECT_EQ(shortfall, Shortfall::notShown);
            fellBackFor.append(shown.subtitle);
        });
        std::optional<test::FakeNotificationService> service;
        if (withService)
            service.emplace(bus.connect(QStringLiteral("service")), QStringList{QStringLiteral("body")});
        QStringList added;
        for (int i = 0; i < burst; ++i) {
            added.append(QStringLiteral("peer %1").arg(i));
            fresh.add(notification(added.last(), false));
        }

        if (withService) {
            ASSERT_TRUE(test::processEventsUntil([&] { return service->received().size() == burst; }));
            QStringList shown;
            for (const auto& received : service->received())
                shown.append(received.body.section(QLatin1Char('\n'), 0, 0));
            EXPECT_EQ(shown, added);
            EXPECT_EQ(service->capabilityQuestions(), 1);
            EXPECT_TRUE(fellBackFor.isEmpty());
        } else {
            ASSERT_TRUE(test::processEventsUntil([&] { return fellBackFor.size() == burst; }));
            EXPECT_EQ(fellBackFor, added);
        }
    }
}

TEST_F(FreedesktopNotifications, FallsBackWhenNoServiceAnswersAndUsesOneThatAppearsLater)
{
    recordFallbacks();
    center.add(notification(QStringLiteral("Anna"), false));
    ASSERT_TRUE(test::processEventsUntil([&] { return fellBack.size() == 1; }));
    EXPECT_EQ(fellBack.at(0).subtitle, QStringLiteral("Anna"));
    EXPECT_EQ(shortfalls, QList<Shortfall>{Shortfall::notShown});

    test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
    hearFromTheBus();
    center.add(notification(QStringLiteral("Ben"), false));
    ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 1; }));
    EXPECT_EQ(fellBack.size(), 1);
}

// The program waits for this before it writes that a message was shown: a notification
// still on its way would be lost to a crash.
TEST_F(FreedesktopNotifications, NotificationsCountAsDeliveredOnceAnsweredForShownOrFallenBack)
{
    for (const bool withService : {true, false}) {
        SCOPED_TRACE(withService ? "with a service" : "without one");
        std::optional<test::FakeNotificationService> service;
        if (withService)
            service.emplace(bus.connect(QStringLiteral("service")), QStringList{QStringLiteral("body")});
        fellBack.clear();
        recordFallbacks();
        EXPECT_TRUE(center.whenDelivered().isFinished()) << "nothing added yet";

        center.add(notification(QStringLiteral("Anna"), false));
        center.add(notification(QStringLiteral("Ben"), false));
        const QFuture<void> delivered = center.whenDelivered();
        EXPECT_FALSE(delivered.isFinished());
        ASSERT_TRUE(test::processEventsUntil([&] { return delivered.isFinished(); }));
        if (service) {
            EXPECT_EQ(service->received().size(), 2);
        } else {
            EXPECT_EQ(fellBack.size(), 2);
        }
        EXPECT_TRUE(center.whenDelivered().isFinished());
    }
}

// The center goes with the program while notifications wait: those it handed to the service
// reach the desktop whatever becomes of the program, those it still held back never will.
// The program writes as shown only the messages whose waits finish without cancellation.
TEST_F(FreedesktopNotifications, AsTheCenterGoesWhatItHandedOverCountsAsDeliveredAndTheRestNever)
{
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
    service.setHoldsAnswers(true);
    const int handedAtOnce = NotificationPoster::maximumCallsInFlight;
    const struct {
        const char* name;
        // How many of the notifications the service has been handed when the center goes.
        int handed;
    } cases[] = {{"the service holds its answers", handedAtOnce}, {"nothing handed over yet", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FreedesktopNotificationCenter> leaving(std::in_place, bus.connect(QStringLiteral("leaving")));
        const qsizetype receivedBefore = service.received().size();
        QList<QFuture<void>> deliveries;
        for (int i = 0; i < handedAtOnce + 6; ++i) {
            leaving->add(notification(QStringLiteral("peer %1").arg(i), false));
            deliveries.append(leaving->whenDelivered());
        }
        if (c.handed > 0) {
            ASSERT_TRUE(
                test::processEventsUntil([&] { return service.received().size() == receivedBefore + c.handed; }));
        }
        leaving.reset();
        for (qsizetype i = 0; i < deliveries.size(); ++i) {
            EXPECT_TRUE(deliveries[i].isFinished()) << i;
            EXPECT_EQ(deliveries[i].isCanceled(), i >= c.handed) << i;
        }
    }
}

// After a failure the fallback answers for every notification at once, but it runs on the
// main thread, later. A center that goes before it ran counts none of those as delivered:
// the program would write as shown messages the user was never told of.
TEST_F(FreedesktopNotifications, AsTheCenterGoesWhatWaitsForItsFallbackNeverCountsAsDelivered)
{
    std::optional<FreedesktopNotificationCenter> leaving(std::in_place, bus.connect(QStringLiteral("leaving")));
    int fallbacks = 0;
    leaving->setFallback([&](const UserNotification&, Shortfall) { ++fallbacks; });
    // No service on the bus: the first notification fails, and the next ones are answered for
    // without asking.
    leaving->add(notification(QStringLiteral("Anna"), false));
    const QFuture<void> first = leaving->whenDelivered();
    ASSERT_TRUE(test::processEventsUntil([&] { return first.isFinished(); }));
    ASSERT_EQ(fallbacks, 1);

    QList<QFuture<void>> later;
    for (const char* name : {"Ben", "Cleo"}) {
        leaving->add(notification(QString::fromLatin1(name), false));
        later.append(leaving->whenDelivered());
    }
    // Hands them to the poster, whose answer then waits for this thread.
    QCoreApplication::sendPostedEvents(&*leaving, QEvent::MetaCall);
    leaving.reset();
    EXPECT_EQ(fallbacks, 1);
    for (const QFuture<void>& delivery : later) {
        EXPECT_TRUE(delivery.isFinished());
        EXPECT_TRUE(delivery.isCanceled());
    }
    EXPECT_FALSE(first.isCanceled());
}

TEST_F(FreedesktopNotifications, FallsBackWhenTheServiceGoesAway)
{
    recordFallbacks();
    {
        test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
        center.add(notification(QStringLiteral("Anna"), false));
        ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 1; }));
    }
    center.add(notification(QStringLiteral("Ben"), true));
    ASSERT_TRUE(test::processEventsUntil([&] { return fellBack.size() == 1; }));
    EXPECT_EQ(fellBack.at(0).subtitle, QStringLiteral("Ben"));
    EXPECT_EQ(shortfalls, QList<Shortfall>{Shortfall::notShown});
}

// Messages arriving one at a time, each waiting until the desktop has its notification, as
// the acknowledgements do; how many fell back.
int postOneAtATime(FreedesktopNotificationCenter& center, int count)
{
    int fellBack = 0;
    center.setFallback([&](const UserNotification&, Shortfall shortfall) {
        EXPECT_EQ(shortfall, Shortfall::notShown);
        ++fellBack;
    });
    for (int i = 0; i < count; ++i) {
        center.add(notification(QStringLiteral("peer %1").arg(i), false));
        const QFuture<void> delivered = center.whenDelivered();
        EXPECT_TRUE(test::processEventsUntil([&] { return delivered.isFinished(); }));
    }
    EXPECT_TRUE(test::processEventsUntil([&] { return fellBack == count; }));
    center.setFallback({});
    return fellBack;
}

// A notification daemon installed to start on demand that cannot (it finds no display): each
// call would start it anew and wait for it to fail. After a failure the program does not call
// until the service's owner changes or a while has passed; meanwhile the fallback takes over.
TEST(FreedesktopNotificationsWithAServiceThatCannotStart, ItIsStartedOnceNotForEveryMessage)
{
    QTemporaryDir folder;
    const QString attemptsFile = folder.filePath(QStringLiteral("attempts"));
    const QString daemon = folder.filePath(QStringLiteral("notification-daemon"));
    {
        QFile script(daemon);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho started >> '%1'\nexit 1\n").arg(attemptsFile).toUtf8());
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    const auto attempts = [&] {
        QFile file(attemptsFile);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    test::PrivateSessionBus bus({{NotificationPoster::serviceName, daemon}});
    ASSERT_TRUE(bus.isRunning());
    async::VirtualClock clock;
    QDBusConnection program = bus.connect(QStringLiteral("program"));
    FreedesktopNotificationCenter center(program, clock);

    EXPECT_EQ(postOneAtATime(center, 10), 10);
    EXPECT_EQ(attempts(), 1);

    clock.advance(NotificationPoster::retryAfterFailure - std::chrono::seconds(1));
    EXPECT_EQ(postOneAtATime(center, 1), 1);
    EXPECT_EQ(attempts(), 1);

    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(postOneAtATime(center, 10), 10);
    EXPECT_EQ(attempts(), 2);

    // Another program takes the name: it is used at once.
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
    ASSERT_TRUE(service.isRegistered());
    program.interface()->isServiceRegistered(NotificationPoster::serviceName); // the owner change is heard
    center.add(notification(QStringLiteral("Anna"), false));
    ASSERT_TRUE(test::processEventsUntil([&] { return service.received().size() == 1; }));
    EXPECT_EQ(attempts(), 2);
}

// A service that takes the calls but fails them is not asked what it can do, nor sent each
// notification, again and again.
TEST_F(FreedesktopNotifications, AServiceThatFailsIsNotCalledForEveryMessage)
{
    async::VirtualClock clock;
    FreedesktopNotificationCenter fresh(bus.connect(QStringLiteral("failing")), clock);
    test::FakeNotificationService service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
    service.failNotifications();

    EXPECT_EQ(postOneAtATime(fresh, 10), 10);
    EXPECT_EQ(service.capabilityQuestions(), 1);
    EXPECT_EQ(service.received().size(), 1);

    clock.advance(NotificationPoster::retryAfterFailure);
    EXPECT_EQ(postOneAtATime(fresh, 10), 10);
    EXPECT_EQ(service.capabilityQuestions(), 2);
    EXPECT_EQ(service.received().size(), 2);
}

} // namespace
} // namespace zav
