/*
 * Checks which sentence windowErrorText() makes of an exception: the error's own words where it
 * has some meant for people, otherwise one generic sentence.
 */
#include "app/store/StoreErrors.h"
#include "app/windows/account/WindowErrorText.h"
#include "domain/DomainError.h"
#include "infrastructure/auth/AuthErrors.h"
#include "infrastructure/history/HistoryStoreFailure.h"
#include "infrastructure/session/SessionValidationError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zav {
namespace {

// A secondary window says what went wrong in words for people, and in the generic sentence
// where an error has none: never a case name, a type name or a diagnostic.
TEST(WindowErrorText, ShowsTheTextForPeopleOrTheGenericSentence)
{
    // The comparison is exact, so the typographic apostrophe, U+2019, matters; a plain one would
    // fail every generic case.
    const QString generic = QStringLiteral("The operation couldn\u2019t be completed.");
    const struct {
        const char* name;
        // An exception_ptr can hold any thrown type, which lets unrelated error classes share one
        // table. A null pointer is allowed too and stands for a failure that came without an
        // error.
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        {"the service's refusal", std::make_exception_ptr(AuthAPIError(409, "conflict", "Try later.", {}, {})),
         QStringLiteral("Try later.")},
        {"a described refusal of the store", std::make_exception_ptr(SessionOperationError::unknownSession()),
         QStringLiteral("The selected session no longer exists.")},
        {"a sentence of the program's own", std::make_exception_ptr(std::runtime_error("connection lost")),
         QStringLiteral("connection lost")},
        {"a store error without a text", std::make_exception_ptr(ClientModeError::authenticatedSessionUnavailable()),
         generic},
        {"a domain refusal", std::make_exception_ptr(DomainError::invalidUIN()), generic},
        {"a session refusal", std::make_exception_ptr(SessionValidationError::messageTooLarge()), generic},
        {"a failed exchange", std::make_exception_ptr(NetworkExchangeError::timedOut()), generic},
        {"a history failure", std::make_exception_ptr(HistoryStoreFailure(QStringLiteral("read"), 14)), generic},
        {"no error at all", std::exception_ptr(), generic},
    };
    // The case name is printed on a mismatch, since the shown text alone would not tell the
    // generic cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(windowErrorText(c.error), c.shown) << c.name;
}

} // namespace
} // namespace zav
