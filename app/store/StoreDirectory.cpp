/*
 * Looks people up by number or by text, from sample data in mock mode and through the session
 * otherwise. The query is checked first, so an unusable one is refused whatever the mode or
 * connection. In mock mode the matches go into the state before the caller's completion runs.
 * Online, the query goes to the session, and a directory event later puts the results into the
 * same place in the state.
 */
#include "app/store/ApplicationStore.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "domain/SyntheticData.h"

#include <QLocale>

namespace zav {

namespace {

// A field of blanks counts as empty, and onlineOnly is not a criterion: a query with nothing else
// set ends as missingCriteria.
bool hasCriteria(const DirectoryQuery& query)
{
    for (const QString* criterion : {&query.nickname, &query.firstName, &query.lastName, &query.publicEmail}) {
        if (!criterion->trimmed().isEmpty())
            return true;
    }
    return false;
}

// Whether the field contains the criterion, ignoring case as the user's locale does.
bool containsFolded(const QString& field, const QString& criterion)
{
    // An empty criterion restricts nothing, so a search by last name alone passes the other name
    // checks.
    if (criterion.isEmpty())
        return true;
    const QLocale locale;
    return locale.toLower(field).contains(locale.toLower(criterion));
}

} // namespace

void ApplicationStore::searchDirectory(DirectoryQuery query, StoreCompletion<void> completion)
{
    if (query.exactUIN == 0 && !hasCriteria(query))
        return completion(StoreResult<void>::failure(DirectoryOperationError::missingCriteria()));
    // Zero stands for no number given, so only another value is checked for validity.
    if (query.exactUIN != 0 && !ZAV2Limits::isValidUIN(query.exactUIN))
        return completion(StoreResult<void>::failure(DomainError::invalidUIN()));
    if (m_state.mockMode) {
        QList<DirectoryResult> matches;
        for (const DirectoryResult& result : SyntheticData::directoryResults()) {
            if (localDirectoryMatch(result, query))
                matches.append(result);
        }
        // If the reducer refuses the results, the caller gets that error and the observers are not
        // told.
        try {
            apply(ApplicationAction::replaceDirectoryResults(std::move(matches)));
        } catch (...) {
            return completion(StoreResult<void>::failure(std::current_exception()));
        }
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!isOnlineWithSession())
        return completion(StoreResult<void>::failure(DirectoryOperationError::offline()));
    // The session is captured by value, so the command stays with the one current now even if
    // m_session is replaced before it runs.
    async::spawn(this, [session = m_session, query, completion] {
        return sessionCommandTask(
            session, [query](SessionController& to) { return to.searchDirectory(query); }, completion);
    });
}

// The given criteria must all hold: nickname "an" with onlineOnly finds "Anna" only while her
// presence is online.
bool ApplicationStore::localDirectoryMatch(const DirectoryResult& result, const DirectoryQuery& query)
{
    if (query.exactUIN != 0 && result.uin != query.exactUIN)
        return false;
    if (!containsFolded(result.nickname, query.nickname) || !containsFolded(result.firstName, query.firstName) ||
        !containsFolded(result.lastName, query.lastName))
        return false;
    const QLocale locale;
    // Unlike the names, the e-mail must match as a whole apart from case; a part of it finds
    // nothing.
    if (!query.publicEmail.isEmpty() && locale.toLower(result.publicEmail) != locale.toLower(query.publicEmail))
        return false;
    return !query.onlineOnly || result.presence == PresenceStatus::online;
}

} // namespace zav
