/*
 * Checks what the application store does by itself, with no server behind it: its starting values,
 * refused actions, observer passes, pending work, and signing in and out with the mock account.
 * The tests build a store, put it into the needed state through StoreTestAccess and read the
 * result from state(), the completions and an ObserverLog. The session generation ties these
 * together: signIn() and signOut() move it on by one, and a privacy request made under another
 * number is answered with connectionChanged. An ObserverLog counts only from its creation, so
 * where it is created decides which notifications a test sees.
 */
#include "domain/DomainError.h"
#include "platform/async/Cancellation.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreTestAccess.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <QFile>

namespace zav {
namespace {

using test::ObserverLog;

// Both stores are held to the same values, so a store that may use the real service also begins as
// signedOut(true). What tells them apart is allowsRealService(), checked after the loop. No
// sign-in happens here, so nothing needs to listen at the address given to the real store.
TEST(StoreCore, StartsSignedOutInMockStateWhateverTheMode)
{
    const auto mock = test::mockStore();
    const auto real = test::realStore(QUrl(QStringLiteral("http://127.0.0.1:1")));
    // The list borrows plain pointers; mock and real keep ownership and outlive the loop.
    for (const ApplicationStore* store : {mock.get(), real.get()}) {
        EXPECT_EQ(store->state(), ApplicationState::signedOut(true));
        EXPECT_EQ(store->state().privacy, (ServerPrivacy{true, true, true, 1}));
        EXPECT_FALSE(store->ownProfileDocument());
        EXPECT_FALSE(store->session());
        EXPECT_FALSE(store->history());
        EXPECT_EQ(store->sessionGeneration(), 0u);
        EXPECT_FALSE(store->reconnectAllowed());
        EXPECT_EQ(store->reconnectPolicy().baseDelay(), 1.0);
        EXPECT_EQ(store->reconnectPolicy().maximumDelay(), 60.0);
        EXPECT_EQ(store->reconnectPolicy().jitterFraction(), 0.2);
    }
    EXPECT_FALSE(mock->allowsRealService());
    EXPECT_TRUE(real->allowsRealService());
}

TEST(StoreCore, EndpointConfigurationIsBuiltFromTheOverrideEachTime)
{
    const auto store = test::realStore(QUrl(QStringLiteral("http://127.0.0.1:4567")));
    EXPECT_EQ(store->endpointConfiguration().bootstrapBaseURL(), QUrl(QStringLiteral("http://127.0.0.1:4567")));

    // An empty override is present: nothing falls back to the default service.
    ApplicationStoreServices services;
    // This is the same loopback address the first store accepted. If an empty override counted as
    // absent, this one would be found, nothing would be thrown and the ASSERT_TRUE below would
    // fail.
    services.bundle = BundleInfo(QJsonObject{{BundleInfo::loopbackBootstrapKey, "http://127.0.0.1:4567"}});
    services.keychainService = test::uniqueKeychainService();
    const ApplicationStore empty({QStringLiteral("murvale")},
                                 test::environmentWith({{QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP"), QString()}}),
                                 services);
    const auto failure = test::thrownBy<EndpointPolicyError>([&] { (void)empty.endpointConfiguration(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, EndpointPolicyError::insecureNonLoopback());
}

// The refusal is a thrown DomainError. A refused action must leave no partial change behind, so
// the whole state is compared and not only the blocked list.
TEST(StoreCore, ARefusedActionLeavesTheStateAndTellsNobody)
{
    const auto store = test::mockStore();
    StoreTestAccess::apply(*store, ApplicationAction::signedIn(test::aliceUIN, QStringLiteral("Alice"), false));
    const ObserverLog log(*store);
    // This has to be a copy: a reference to the store's state would be compared with itself and
    // could never differ.
    const ApplicationState before = store->state();
    const auto failure = test::thrownBy<DomainError>(
        [&] { StoreTestAccess::apply(*store, ApplicationAction::replaceBlocked({42})); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(log.count(), 0);
}

// Both observers append to the same list, so seen holds the calls in their order: nothing signed
// in at the first, Alice at the second. The keys are random, so the test does not rely on which of
// the two runs first. Applying an action calls no observer by itself, or the counts after the
// first pass would be above one.
TEST(StoreCore, EachObserverIsCalledOncePerNotificationWithTheStateAtItsCall)
{
    const auto store = test::mockStore();
    int first = 0;
    int second = 0;
    int added = 0;
    std::vector<std::optional<quint64>> seen;
    // Whichever observer runs first changes the state and adds an observer; the pass goes
    // on over the observers it started with, and the other one sees the changed state.
    const auto observe = [&](int& calls) {
        return [&](const ApplicationState& state) {
            ++calls;
            seen.push_back(state.activeUIN);
            // True for a single call in the whole test, since seen is never cleared. Without this
            // condition every call would add one more observer, and added could not be predicted.
            if (seen.size() == 1) {
                StoreTestAccess::apply(*store, ApplicationAction::signedIn(test::aliceUIN, QString(), false));
                store->observers().emplace(QUuid::createUuid(), [&](const ApplicationState&) { ++added; });
            }
        };
    };
    store->observers().emplace(QUuid::createUuid(), observe(first));
    store->observers().emplace(QUuid::createUuid(), observe(second));
    store->notifyObservers();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(added, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::nullopt);
    EXPECT_EQ(seen[1], test::aliceUIN);

    // The observer added during the first pass takes part from this one on: added goes from 0 to 1
    // while first goes from 1 to 2.
    store->notifyObservers();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(added, 1);
}

TEST(StoreCore, FailingPendingTransfersCompletesEachOnceAfterEmptyingTheMaps)
{
    const auto store = test::mockStore();
    std::vector<std::string> completed;
    // No completion can leave this number here, as the store holds three transfers at most. If
    // none ran, the check for 0 would fail instead of passing by accident.
    std::size_t pendingSeenByCompletions = 99;
    const auto record = [&](const std::string& name) {
        // The name is copied because record's parameter is gone by the time the store calls this.
        // The auto parameter lets one function serve uploads, downloads and appearance changes,
        // whose result types differ.
        return [&, name](const auto& result) {
            completed.push_back(name + ":" + (result.template errorAs<ClientModeError>()
                                                  ? result.template errorAs<ClientModeError>()->caseName()
                                                  : "other"));
            pendingSeenByCompletions = StoreTestAccess::pendingTransferCount(*store);
        };
    };
    PendingAttachmentUpload upload;
    upload.clientMessageID = QStringLiteral("upload-1");
    upload.completion = record("upload");
    StoreTestAccess::addPendingUpload(*store, upload);
    PendingAttachmentDownload download;
    download.completion = record("download");
    StoreTestAccess::addPendingDownload(*store, QStringLiteral("attachment-1"), download);
    PendingAppearanceUpdate appearance;
    appearance.completion = record("appearance");
    StoreTestAccess::addPendingAppearanceUpdate(*store, QStringLiteral("mutation-1"), appearance);

    // Uploads are failed first, then downloads, then appearance changes, each with
    // historyUnavailable. The maps are already empty when a completion looks, so a completion
    // cannot meet its own transfer again. The second call finds nothing and the number of
    // completions stays at 3.
    store->failPendingTransfers();
    EXPECT_EQ(completed, (std::vector<std::string>{"upload:historyUnavailable", "download:historyUnavailable",
                                                   "appearance:historyUnavailable"}));
    EXPECT_EQ(pendingSeenByCompletions, 0u);
    store->failPendingTransfers();
    EXPECT_EQ(completed.size(), 3u);
}

// The third row is the one that matters most: the server's confirmation with revision 7 is handed
// in, but the request carries another generation, so its completion hears connectionChanged and
// never sees the revision.
TEST(StoreCore, FinishingThePrivacyRequestPassesTheResultOnlyWithinItsGeneration)
{
    const struct {
        const char* name;
        bool sameGeneration;
        bool success;
        std::string expected;
    } cases[] = {
        {"confirmed", true, true, "revision 7"},
        {"failed", true, false, "notConfirmed"},
        {"stale confirmation", false, true, "connectionChanged"},
    };
    for (const auto& each : cases) {
        const auto store = test::mockStore();
        std::vector<std::string> results;
        // Starts as true so that a completion that never ran fails the check at the end of the
        // loop.
        bool requestPresentDuringCompletion = true;
        PrivacyRequest request;
        request.id = QStringLiteral("privacy-1");
        // On a fresh store the generation is 0, so a stale request carries 5.
        request.generation = each.sameGeneration ? store->sessionGeneration() : store->sessionGeneration() + 5;
        request.completion = [&](StoreResult<ServerPrivacy> result) {
            requestPresentDuringCompletion = StoreTestAccess::hasPrivacyRequest(*store);
            if (result.succeeded())
                results.push_back("revision " + std::to_string(result.value().revision));
            else
                results.push_back(result.errorAs<PrivacyUpdateError>()->caseName());
        };
        StoreTestAccess::setPrivacyRequest(*store, request);
        store->finishPrivacyRequest(each.success
                                        ? StoreResult<ServerPrivacy>::success(ServerPrivacy{true, false, true, 7})
                                        : StoreResult<ServerPrivacy>::failure(PrivacyUpdateError::notConfirmed()));
        // The first call has taken the request out, so this one has nobody to tell. Otherwise
        // results would get a second entry, "conflict".
        store->finishPrivacyRequest(StoreResult<ServerPrivacy>::failure(PrivacyUpdateError::conflict()));
        EXPECT_EQ(results, std::vector<std::string>{each.expected}) << each.name;
        EXPECT_FALSE(requestPresentDuringCompletion) << each.name;
    }
}

// Email and password are empty: the mock sign-in takes neither into account here and ends with
// account 100000.
TEST(StoreMockSignIn, AdoptsTheMockAccountWithoutNetworkOrStorage)
{
    const auto store = test::mockStore();
    const ObserverLog log(*store);
    const test::CompletionProbe<void> probe;
    store->signIn(QString(), QString(), probe.completion());
    EXPECT_FALSE(probe.done()) << "the task must start later, never inline";
    // The generation moves on inside signIn() itself, before the task has run, which lets a later
    // call make an earlier one stale at once.
    EXPECT_EQ(store->sessionGeneration(), 1u);
    ASSERT_TRUE(probe.wait().succeeded());

    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(store->state(), MockMessengerService::signedInState(100000, QStringLiteral("Murvale User")));
    EXPECT_EQ(store->state().activeUIN, 100000u);
    EXPECT_EQ(store->state().displayName, QStringLiteral("Murvale User"));
    EXPECT_TRUE(store->state().mockMode);
    EXPECT_EQ(store->state().connection, ConnectionState::online(PresenceStatus::online));
    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->history());
    EXPECT_FALSE(store->reconnectAllowed());

    ASSERT_TRUE(store->ownProfileDocument());
    const UserProfileDocument& profile = *store->ownProfileDocument();
    EXPECT_EQ(profile.uin, 100000u);
    EXPECT_EQ(profile.nickname, QStringLiteral("Murvale User"));
    EXPECT_EQ(profile.firstName, QStringLiteral("Visual"));
    EXPECT_EQ(profile.lastName, QStringLiteral("QA"));
    EXPECT_TRUE(profile.publicEmail.isEmpty());
    EXPECT_TRUE(profile.about.isEmpty());
    EXPECT_EQ(profile.privacy.size(), 34u);
    for (const auto& [field, visibility] : profile.privacy)
        EXPECT_EQ(visibility, ProfileVisibility::public_);
    EXPECT_EQ(profile.revision, 1u);
    EXPECT_TRUE(profile.ownProfile);
}

// Both calls return before either task has run, so the generation is already 2 when the first one
// resumes. The first ends as cancelled without telling the observers, and the only notification is
// the second's.
TEST(StoreMockSignIn, TheLaterOfTwoSignInsDecides)
{
    const auto store = test::mockStore();
    const ObserverLog log(*store);
    const test::CompletionProbe<void> first;
    const test::CompletionProbe<void> second;
    store->signIn(QStringLiteral("a"), QStringLiteral("b"), first.completion());
    store->signIn(QStringLiteral("c"), QStringLiteral("d"), second.completion());
    EXPECT_TRUE(first.wait().errorAs<async::CancelledError>());
    EXPECT_TRUE(second.wait().succeeded());
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(store->sessionGeneration(), 2u);
}

TEST(StoreMockSignIn, SignOutInMockModeTouchesNeitherKeychainNorSavedAccounts)
{
    const auto store = test::mockStore();
    const test::CompletionProbe<void> probe;
    store->signIn(QString(), QString(), probe.completion());
    ASSERT_TRUE(probe.wait().succeeded());
    const ObserverLog log(*store);

    store->signOut();
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(store->state(), ApplicationState::signedOut(true));
    EXPECT_FALSE(store->ownProfileDocument());
    // One step for the sign-in and one for the sign-out.
    EXPECT_EQ(store->sessionGeneration(), 2u);
    // Gives work the sign-out may have put off the chance to run. Looking for the file at once
    // would pass even if a write was still to come.
    test::processEventsFor(50);
    EXPECT_FALSE(QFile::exists(AccountRegistryFile::defaultFilePath()));
}

// The generation and the observers move although the state before and after is equal, so callers
// may not take a notification as proof of a change.
TEST(StoreMockSignIn, SignOutWhileNobodyIsSignedInStillMovesOn)
{
    const auto store = test::mockStore();
    const ObserverLog log(*store);
    store->signOut();
    EXPECT_EQ(store->sessionGeneration(), 1u);
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(store->state(), ApplicationState::signedOut(true));
}

// The privacy request ends before the upload. It was made under the generation current at that
// moment and still hears connectionChanged, because the sign-out ends that generation.
TEST(StoreMockSignIn, SignOutFailsPendingWorkFirst)
{
    const auto store = test::mockStore();
    std::vector<std::string> order;
    PrivacyRequest request;
    request.generation = store->sessionGeneration();
    request.completion = [&](StoreResult<ServerPrivacy> result) {
        order.push_back(std::string("privacy:") + result.errorAs<PrivacyUpdateError>()->caseName());
    };
    StoreTestAccess::setPrivacyRequest(*store, request);
    PendingAttachmentUpload upload;
    upload.clientMessageID = QStringLiteral("upload-1");
    upload.completion = [&](StoreResult<void> result) {
        order.push_back(std::string("upload:") + result.errorAs<ClientModeError>()->caseName());
    };
    StoreTestAccess::addPendingUpload(*store, upload);
    const ObserverLog log(*store);

    store->signOut();
    EXPECT_EQ(order, (std::vector<std::string>{"privacy:connectionChanged", "upload:historyUnavailable"}));
    EXPECT_EQ(StoreTestAccess::pendingTransferCount(*store), 0u);
}

} // namespace
} // namespace zav
