/*
 * Edits contact groups and contacts, checking the input first, then the mode, then that a session
 * exists. In mock mode the lists in m_state are changed in place and observers are called before
 * the completion. With a real service the change is only sent as a session command, and the local
 * lists are not touched here. setLocalAlias and moveToGroup are two entries into updateContact,
 * which takes both fields as optionals and leaves an absent one unchanged.
 */
#include "app/store/ApplicationStore.h"

#include "domain/Limits.h"
#include "platform/core/UnicodeText.h"
#include "platform/core/Uuid.h"

#include <algorithm>

namespace zav {

namespace {

StoreResult<void> refused(ClientModeError error)
{
    return StoreResult<void>::failure(error);
}

// The trimmed name when it holds 1 to 64 user-perceived characters.
std::optional<QString> acceptedGroupName(const QString& name)
{
    QString trimmed = name.trimmed();
    // Counted after trimming, so surrounding spaces do not use up the limit, and a name of three
    // spaces has length 0 and is refused.
    const qsizetype length = unicode::characterCount(trimmed);
    if (length < 1 || length > ApplicationStore::groupNameCharacterLimit)
        return std::nullopt;
    return trimmed;
}

} // namespace

void ApplicationStore::createContactGroup(QString name, StoreCompletion<void> completion)
{
    const std::optional<QString> trimmed = acceptedGroupName(name);
    if (!trimmed)
        return completion(refused(ClientModeError::invalidContactEdit()));
    if (m_state.mockMode) {
        // New groups go last, 10 above the highest order rather than by the number of groups: an
        // empty list gives 10, and orders 10 and 40 give 50. Deleting a group in between therefore
        // cannot lead to a repeated order.
        qint64 sortOrder = 10;
        if (!m_state.groups.isEmpty()) {
            // The scan does not rely on the list being sorted. For an empty list it would return
            // end(), which must not be read, so the isEmpty test has to come first.
            const auto highest = std::max_element(
                m_state.groups.begin(), m_state.groups.end(),
                [](const ContactGroup& a, const ContactGroup& b) { return a.sortOrder < b.sortOrder; });
            sortOrder = highest->sortOrder + 10;
        }
        // The name is not compared with existing groups; two groups may share one, and the fresh
        // UUID tells them apart.
        m_state.groups.append(ContactGroup{makeLowercaseUuid(), *trimmed, sortOrder});
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!m_session)
        return completion(refused(ClientModeError::authenticatedSessionUnavailable()));
    // The accepted, trimmed name travels with the task, not the raw argument.
    async::spawn(this, [session = m_session, name = *trimmed, completion] {
        return sessionCommandTask(session, [name](SessionController& to) { return to.createContactGroup(name); }, completion);
    });
}

void ApplicationStore::renameContactGroup(QString id, QString name, StoreCompletion<void> completion)
{
    const std::optional<QString> trimmed = acceptedGroupName(name);
    if (id.isEmpty() || !trimmed)
        return completion(refused(ClientModeError::invalidContactEdit()));
    if (m_state.mockMode) {
        const auto group = std::find_if(m_state.groups.begin(), m_state.groups.end(),
                                        [&](const ContactGroup& each) { return each.id == id; });
        // Mock mode refuses an unknown ID with the same error as a bad name. With a session the ID
        // is passed on without being looked up here.
        if (group == m_state.groups.end())
            return completion(refused(ClientModeError::invalidContactEdit()));
        group->name = *trimmed;
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!m_session)
        return completion(refused(ClientModeError::authenticatedSessionUnavailable()));
    async::spawn(this, [session = m_session, id, name = *trimmed, completion] {
        return sessionCommandTask(
            session, [id, name](SessionController& to) { return to.renameContactGroup(id, name); }, completion);
    });
}

void ApplicationStore::deleteContactGroup(QString id, StoreCompletion<void> completion)
{
    if (id.isEmpty())
        return completion(refused(ClientModeError::invalidContactEdit()));
    if (m_state.mockMode) {
        // An ID that matches no group removes nothing and still ends in success.
        m_state.groups.removeIf([&](const ContactGroup& group) { return group.id == id; });
        // Contacts of the deleted group stay in the list and lose only their group, so none is
        // left pointing to a group that no longer exists.
        for (qsizetype i = 0; i < m_state.contacts.size(); ++i) {
            // at() only reads, while the non-const operator[] may first copy a shared list, so it
            // is used just for a contact that changes.
            if (m_state.contacts.at(i).groupID == id)
                m_state.contacts[i].groupID.reset();
        }
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!m_session)
        return completion(refused(ClientModeError::authenticatedSessionUnavailable()));
    async::spawn(this, [session = m_session, id, completion] {
        return sessionCommandTask(session, [id](SessionController& to) { return to.deleteContactGroup(id); }, completion);
    });
}

void ApplicationStore::setLocalAlias(quint64 uin, QString alias, StoreCompletion<void> completion)
{
    // The alias is passed on as typed, untrimmed. An empty one still counts as given, so it
    // replaces the old alias instead of meaning no change.
    updateContact(uin, std::move(alias), std::nullopt, std::move(completion));
}

void ApplicationStore::moveToGroup(quint64 uin, std::optional<QString> groupID, StoreCompletion<void> completion)
{
    // No group is passed as an empty string, because an absent value would tell updateContact to
    // leave the group alone. In mock mode the empty string is then turned back into an absent
    // groupID.
    updateContact(uin, std::nullopt, groupID.value_or(QString()), std::move(completion));
}

void ApplicationStore::updateContact(quint64 uin, std::optional<QString> localAlias, std::optional<QString> groupID,
                                     StoreCompletion<void> completion)
{
    if (!ZAV2Limits::isValidUIN(uin))
        return completion(refused(ClientModeError::invalidContactEdit()));
    // Only the upper bound is checked: an empty alias is accepted, and a call that moves the
    // contact to a group carries no alias to check.
    if (localAlias && unicode::characterCount(*localAlias) > localAliasCharacterLimit)
        return completion(refused(ClientModeError::invalidContactEdit()));
    if (m_state.mockMode) {
        const auto found = std::find_if(m_state.contacts.begin(), m_state.contacts.end(),
                                        [&](const Contact& each) { return each.uin == uin; });
        // Unlike removeContact, an edit in mock mode needs the contact to be in the list.
        if (found == m_state.contacts.end())
            return completion(refused(ClientModeError::invalidContactEdit()));
        Contact* contact = &m_state.contacts[found - m_state.contacts.begin()];
        if (localAlias)
            contact->localAlias = *localAlias;
        // Three cases meet here: absent keeps the group, empty clears it, and any other ID
        // replaces it.
        if (groupID)
            contact->groupID = groupID->isEmpty() ? std::nullopt : groupID;
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!m_session)
        return completion(refused(ClientModeError::authenticatedSessionUnavailable()));
    // Both optionals are sent as they are, so the controller receives the same difference between
    // absent and empty.
    async::spawn(this, [session = m_session, uin, localAlias, groupID, completion] {
        return sessionCommandTask(
            session,
            [uin, localAlias, groupID](SessionController& to) { return to.updateContact(uin, localAlias, groupID); },
            completion);
    });
}

void ApplicationStore::removeContact(quint64 uin, StoreCompletion<void> completion)
{
    if (!ZAV2Limits::isValidUIN(uin))
        return completion(refused(ClientModeError::invalidContactEdit()));
    if (m_state.mockMode) {
        // Removing a contact who is not in the list is no error: nothing matches and the call
        // succeeds.
        m_state.contacts.removeIf([&](const Contact& contact) { return contact.uin == uin; });
        // The block goes with the contact, so in mock mode a removed user does not remain in the
        // blocked set.
        m_state.blockedUINs.erase(uin);
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!m_session)
        return completion(refused(ClientModeError::authenticatedSessionUnavailable()));
    async::spawn(this, [session = m_session, uin, completion] {
        return sessionCommandTask(session, [uin](SessionController& to) { return to.deleteContact(uin); }, completion);
    });
}

} // namespace zav
