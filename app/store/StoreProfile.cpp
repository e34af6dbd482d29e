/*
 * Loads and saves the signed-in account's own profile, and lists and revokes its sessions. The
 * public methods check their input, answer at once in mock mode, and otherwise need an online
 * session before they spawn a task that gives one command to sessionCommandTask. The tasks hold
 * the shared session and not the store, so a command goes to the session that was current when it
 * was asked for. A profile sent by the server reaches m_ownProfileDocument separately, through
 * handleOwnProfile.
 */
#include "app/store/ApplicationStore.h"

#include "domain/TextEquality.h"

#include <algorithm>

namespace zav {

namespace {

// Unicode scalar values: a letter followed by a combining mark counts as two, a character
// outside the Basic Multilingual Plane (two UTF-16 code units) as one.
qsizetype scalarCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // A surrogate pair moves the index twice but the count once: one letter followed by one
        // such pair is three code units and counts as two. The size test keeps the look ahead
        // inside the text, and a surrogate without its partner counts as one.
        if (text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
            ++index;
        ++count;
    }
    return count;
}

// The limited texts of a profile, in the document's order: the short ones first, then the
// addresses, then the free text.
bool fieldsWithinLimits(const UserProfileDocument& document)
{
    // Pointers let the texts be checked in place without copies. A new limited field has to be
    // added to one of these two arrays, or its length goes unchecked.
    const QString* const shortFields[] = {
        &document.nickname, &document.firstName, &document.lastName, &document.gender,
        &document.homeCity, &document.homeState, &document.homePostalCode, &document.homeCountry,
        &document.homePhone, &document.homeFax, &document.homeCellular,
        &document.workCompany, &document.workDivisionDepartment, &document.workPosition,
        &document.workOccupation, &document.workCity, &document.workCountry,
        &document.socialLinkedIn, &document.socialFacebook, &document.socialXTwitter, &document.socialInstagram,
        &document.socialTelegram, &document.socialPlanet, &document.socialWhatsApp, &document.socialVK,
        &document.socialTikTok, &document.socialFido,
    };
    const QString* const addressFields[] = {&document.homepage, &document.homeStreetAddress, &document.workHomepage};
    // Builds the check for a given limit, so both arrays can share it; a text exactly as long as
    // the limit passes.
    const auto within = [](qsizetype limit) {
        return [limit](const QString* field) { return scalarCount(*field) <= limit; };
    };
    return std::ranges::all_of(shortFields, within(ApplicationStore::profileFieldScalarLimit)) &&
           std::ranges::all_of(addressFields, within(ApplicationStore::profileAddressScalarLimit)) &&
           scalarCount(document.about) <= ApplicationStore::profileAboutScalarLimit;
}

// Empty, or one "@" that is neither first nor last, within the byte limit. The form of the
// address is otherwise the server's to judge.
bool isAcceptablePublicEmail(const QString& email)
{
    if (email.isEmpty())
        return true;
    // One "@" that is at neither end leaves text on both sides: "a@b" passes, while "@b", "a@" and
    // "a@b@c" do not. The size is measured in UTF-8, where a letter outside ASCII takes two bytes
    // or more.
    return email.count(QLatin1Char('@')) == 1 && !email.startsWith(QLatin1Char('@')) &&
           !email.endsWith(QLatin1Char('@')) && email.toUtf8().size() <= ApplicationStore::publicEmailByteLimit;
}

} // namespace

void ApplicationStore::reloadOwnProfile(StoreCompletion<void> completion)
{
    if (m_state.mockMode) {
        // Built only when there is none yet, so a document saved earlier in mock mode is not
        // overwritten. It carries the active UIN and the own-profile flag because saveOwnProfile
        // refuses a document without them.
        if (!m_ownProfileDocument && m_state.activeUIN) {
            UserProfileDocument document;
            document.uin = *m_state.activeUIN;
            document.nickname = m_state.displayName;
            document.revision = 1;
            document.ownProfile = true;
            m_ownProfileDocument = std::move(document);
        }
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!isOnlineWithSession())
        return completion(StoreResult<void>::failure(DirectoryOperationError::offline()));
    async::spawn(this, [session = m_session, completion] { return reloadOwnProfileTask(session, completion); });
}

// All checks on the document come before anything is stored or sent, in mock mode too: first whose
// it is, then the lengths, then the public address. The document is taken by value, so trimming
// and rewriting its privacy leave the caller's copy alone.
void ApplicationStore::saveOwnProfile(UserProfileDocument document, ProfileVisibility visibility,
                                      StoreCompletion<void> completion)
{
    if (!document.ownProfile || !m_state.activeUIN || document.uin != *m_state.activeUIN)
        return completion(StoreResult<void>::failure(ProfileOperationError::invalidDocument()));
    if (!fieldsWithinLimits(document))
        return completion(StoreResult<void>::failure(ProfileOperationError::fieldTooLong()));
    // Trimmed before it is judged, so an address of spaces only becomes empty and is accepted as
    // no address.
    document.publicEmail = document.publicEmail.trimmed();
    if (!isAcceptablePublicEmail(document.publicEmail))
        return completion(StoreResult<void>::failure(ProfileOperationError::invalidPublicEmail()));
    // One visibility holds for the whole profile: the choices the document came with are dropped
    // first, then the fields from allProfileFields get the same value.
    document.privacy.clear();
    for (const ProfileField field : allProfileFields())
        document.privacy.emplace(field, visibility);

    if (m_state.mockMode) {
        // Worked out before the document is moved away. With a blank nickname, first name "Ann"
        // and no last name it gives "Ann"; with no names at all, the UIN as text.
        const QString name = displayName(document);
        m_ownProfileDocument = std::move(document);
        try {
            apply(ApplicationAction::replaceOwnProfile(name));
        } catch (...) {
            // The name stays as it was; the document is saved all the same.
        }
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    // A document never loaded from the server has no revision to replace.
    if (document.revision == 0 || !isOnlineWithSession())
        return completion(StoreResult<void>::failure(ProfileOperationError::profileNotLoaded()));
    async::spawn(this, [session = m_session, document = std::move(document), completion] {
        return saveOwnProfileTask(session, document, completion);
    });
}

void ApplicationStore::refreshSessions(StoreCompletion<void> completion)
{
    // There is no server to ask in mock mode, so the list in the state stands as it is.
    if (m_state.mockMode)
        return completion(StoreResult<void>::success());
    if (!isOnlineWithSession())
        return completion(StoreResult<void>::failure(DirectoryOperationError::offline()));
    async::spawn(this, [session = m_session, completion] { return refreshSessionsTask(session, completion); });
}

void ApplicationStore::revokeSession(QString sessionID, StoreCompletion<void> completion)
{
    // The lookup comes before the mock and online checks, so an ID that is not in the stored list
    // fails as unknown even when offline.
    const auto found = std::find_if(m_state.sessions.cbegin(), m_state.sessions.cend(),
                                    [&](const SessionInfo& session) { return text::same(session.id, sessionID); });
    if (found == m_state.sessions.cend())
        return completion(StoreResult<void>::failure(SessionOperationError::unknownSession()));
    // Copied now because applying the action may change the list and leave the iterator dangling.
    const bool current = found->current;
    if (m_state.mockMode) {
        try {
            apply(ApplicationAction::revokeSession(sessionID));
        } catch (...) {
            return completion(StoreResult<void>::failure(std::current_exception()));
        }
        // The stored document goes together with the current session; while an account is active,
        // reloadOwnProfile can build a new one.
        if (current)
            m_ownProfileDocument.reset();
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!isOnlineWithSession())
        return completion(StoreResult<void>::failure(DirectoryOperationError::offline()));
    async::spawn(this, [session = m_session, sessionID = std::move(sessionID), completion] {
        return revokeSessionTask(session, sessionID, completion);
    });
}

// Not a coroutine itself: it returns the task made by sessionCommandTask, which gets the command
// as a lambda over the session. The three functions below do the same with other commands.
QCoro::Task<void> ApplicationStore::reloadOwnProfileTask(std::shared_ptr<SessionController> session,
                                                         StoreCompletion<void> completion)
{
    return sessionCommandTask(
        std::move(session), [](SessionController& to) { return to.requestProfile(0); }, std::move(completion));
}

QCoro::Task<void> ApplicationStore::saveOwnProfileTask(std::shared_ptr<SessionController> session,
                                                       UserProfileDocument document, StoreCompletion<void> completion)
{
    // The document is captured by value because the command may run after this function has
    // returned and its parameters are gone.
    return sessionCommandTask(
        std::move(session), [document](SessionController& to) { return to.updateProfile(document); },
        std::move(completion));
}

QCoro::Task<void> ApplicationStore::refreshSessionsTask(std::shared_ptr<SessionController> session,
                                                        StoreCompletion<void> completion)
{
    return sessionCommandTask(
        std::move(session), [](SessionController& to) { return to.listSessions(); }, std::move(completion));
}

QCoro::Task<void> ApplicationStore::revokeSessionTask(std::shared_ptr<SessionController> session, QString sessionID,
                                                      StoreCompletion<void> completion)
{
    return sessionCommandTask(
        std::move(session), [sessionID](SessionController& to) { return to.revokeSession(sessionID); },
        std::move(completion));
}

} // namespace zav
