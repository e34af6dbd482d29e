/*
 * Pins the names and texts of the store's error types, which fall into two kinds: those with a
 * description meant for reading, where what() gives the same text, and those whose what() is just
 * the case name. The tables are built from freshly made errors and compared row by row in a loop,
 * with describe() bringing the first kind into a common shape. A last test fixes what equality
 * means for them.
 */
#include "app/store/StoreErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace zav {
namespace {

// Holds copies of an error's texts. The errors in the table are temporaries, and what() returns a
// pointer that is of no use once its error is gone, so the strings must be taken while the error
// still exists.
struct DescribedCase {
    std::string caseName;
    std::string description;
    std::string what;
};

// Works for an error type that has caseName(), description() and what(). The description is a
// QString and is turned into UTF-8, so that it can be compared with what() byte for byte.
template<class Error>
DescribedCase describe(const Error& error)
{
    return {error.caseName(), error.description().toStdString(), error.what()};
}

// The texts are compared whole, so a changed full stop or hyphen fails the test. Rows from four
// different error types share one table because describe() has removed the type.
TEST(StoreErrors, DescribedCasesGiveTheirExactTextsAndCaseNames)
{
    const struct {
        DescribedCase actual;
        std::string caseName;
        std::string text;
    } cases[] = {
        {describe(DirectoryOperationError::missingCriteria()), "missingCriteria", "Enter at least one search value."},
        {describe(DirectoryOperationError::offline()), "offline",
         "Connect to the service before searching the Global Directory."},
        {describe(DirectoryOperationError::invalidAuthorizationMessage()), "invalidAuthorizationMessage",
         "The authorization message must contain 1 to 4096 UTF-8 bytes."},
        {describe(ProfileOperationError::invalidDocument()), "invalidDocument",
         "The loaded profile does not belong to the active account."},
        {describe(ProfileOperationError::fieldTooLong()), "fieldTooLong",
         "One or more profile fields exceed the supported length."},
        {describe(ProfileOperationError::invalidPublicEmail()), "invalidPublicEmail",
         "Public e-mail is invalid. Login e-mail remains private."},
        {describe(ProfileOperationError::profileNotLoaded()), "profileNotLoaded",
         "Reload the current server profile before saving."},
        {describe(SessionOperationError::unknownSession()), "unknownSession",
         "The selected session no longer exists."},
        {describe(AuthorizationOperationError::unknownRequest()), "unknownRequest",
         "The selected authorization request no longer exists."},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.actual.caseName, each.caseName);
        // Description and what() are held to the same text. The case name is added to the message
        // because the loop alone would not tell which row failed.
        EXPECT_EQ(each.actual.description, each.text) << each.caseName;
        EXPECT_EQ(each.actual.what, each.text) << each.caseName;
    }
}

// These types are not asked for a description(), so describe() cannot take them and each row reads
// caseName() and what() directly. Both must give the bare name:
// ClientModeError::historyUnavailable() reads "historyUnavailable" either way.
TEST(StoreErrors, UndescribedSetsReadAsTheirBareCaseNames)
{
    // The members are std::string, so the text of what() is copied before the temporary error it
    // came from is destroyed at the end of the initializer.
    const struct {
        std::string caseName;
        std::string what;
        std::string expected;
    } cases[] = {
        {ClientModeError::realServiceDisabled().caseName(), ClientModeError::realServiceDisabled().what(),
         "realServiceDisabled"},
        {ClientModeError::historyUnavailable().caseName(), ClientModeError::historyUnavailable().what(),
         "historyUnavailable"},
        {ClientModeError::accountRegistryUnavailable().caseName(),
         ClientModeError::accountRegistryUnavailable().what(), "accountRegistryUnavailable"},
        {ClientModeError::invalidContactEdit().caseName(), ClientModeError::invalidContactEdit().what(),
         "invalidContactEdit"},
        {ClientModeError::authenticatedSessionUnavailable().caseName(),
         ClientModeError::authenticatedSessionUnavailable().what(), "authenticatedSessionUnavailable"},
        {ClientModeError::serverConfirmedLocalCleanupFailed().caseName(),
         ClientModeError::serverConfirmedLocalCleanupFailed().what(), "serverConfirmedLocalCleanupFailed"},
        {PrivacyUpdateError::unavailable().caseName(), PrivacyUpdateError::unavailable().what(), "unavailable"},
        {PrivacyUpdateError::conflict().caseName(), PrivacyUpdateError::conflict().what(), "conflict"},
        {PrivacyUpdateError::notConfirmed().caseName(), PrivacyUpdateError::notConfirmed().what(), "notConfirmed"},
        {PrivacyUpdateError::connectionChanged().caseName(), PrivacyUpdateError::connectionChanged().what(),
         "connectionChanged"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.caseName, each.expected);
        EXPECT_EQ(each.what, each.expected);
    }
}

// Two errors made separately are equal when their case is the same, whether they came from the
// named function or from the constructor that takes the Case. Other tests rely on this when they
// compare an error with a freshly made one.
TEST(StoreErrors, CompareByCaseAlone)
{
    EXPECT_EQ(ClientModeError::historyUnavailable(), ClientModeError::historyUnavailable());
    // Asks operator== itself for a false answer. Without an unequal pair, an operator that always
    // said true would pass.
    EXPECT_FALSE(ClientModeError::historyUnavailable() == ClientModeError::invalidContactEdit());
    EXPECT_EQ(SessionOperationError::unknownSession(),
              SessionOperationError(SessionOperationError::Case::unknownSession));
    EXPECT_EQ(AuthorizationOperationError::unknownRequest(), AuthorizationOperationError::unknownRequest());
}

} // namespace
} // namespace zav
