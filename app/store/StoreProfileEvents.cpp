#include "app/store/ApplicationStore.h"

namespace zav {

QString ApplicationStore::displayName(const UserProfileDocument& document)
{
    const QString nickname = document.nickname.trimmed();
    if (!nickname.isEmpty())
        return nickname;
    QStringList names;
    for (const QString& name : {document.firstName.trimmed(), document.lastName.trimmed()}) {
        if (!name.isEmpty())
            names.append(name);
    }
    if (!names.isEmpty())
        return names.join(QLatin1Char(' '));
    return QString::number(document.uin);
}

// Only the signed-in account's own document changes its name, here and in the saved
// accounts; throws what the reducer or the registry throws.
QCoro::Task<bool> ApplicationStore::handleOwnProfile(StorePointer self, UserProfileDocument document,
                                                     std::shared_ptr<SessionController> controller)
{
    Q_UNUSED(controller);
    const std::optional<quint64> owner = self->m_state.activeUIN;
    if (!document.ownProfile || !owner || document.uin != *owner)
        co_return true;
    self->m_ownProfileDocument = document;
    const QString name = displayName(document);
    self->apply(ApplicationAction::replaceOwnProfile(name));
    if (self->m_accountRegistry) {
        QFuture<AccountRegistryState> remembering = self->m_accountRegistry->remember(*owner, name, true);
        co_await remembering;
    }
    co_return bool(self);
}

// Pages of the appearances the server keeps, one event each, until a page ends at peer 0.
QCoro::Task<bool> ApplicationStore::handleAppearancePage(StorePointer self, ServerEvent::ConversationAppearances page,
                                                         std::shared_ptr<SessionController> controller)
{
    const std::optional<quint64> owner = self->m_state.activeUIN;
    for (const ConversationAppearanceState& state : std::as_const(page.states)) {
        if (owner && *owner == state.peerUIN)
            continue;
        self->m_conversationAppearances.insert_or_assign(state.peerUIN, state);
    }
    if (page.nextAfterPeerUIN != 0) {
        QCoro::Task<void> requesting = controller->getConversationAppearances(page.nextAfterPeerUIN);
        co_await requesting;
    }
    co_return bool(self);
}

// The server's answer to an appearance change: its state is stored whoever asked; a
// conflict fails the change and fetches the conversation's appearance afresh.
QCoro::Task<bool> ApplicationStore::handleAppearanceResult(StorePointer self, ConversationAppearanceResult result,
                                                           std::shared_ptr<SessionController> controller)
{
    const ConversationAppearanceState& state = result.state;
    self->m_conversationAppearances.insert_or_assign(state.peerUIN, state);
    const QString key = result.acknowledgedMutationID.isEmpty() ? state.mutationID : result.acknowledgedMutationID;
    const auto found = self->m_pendingAppearanceUpdates.find(key);
    if (found != self->m_pendingAppearanceUpdates.end()) {
        const PendingAppearanceUpdate update = found->second;
        self->m_pendingAppearanceUpdates.erase(found);
        if (self->m_state.activeUIN == update.ownerUIN && self->isCurrent(update.generation)) {
            if (result.conflict)
                complete(update.completion, StoreResult<void>::failure(ClientModeError::historyUnavailable()));
            else
                complete(update.completion, StoreResult<void>::success());
        }
    }
    if (result.conflict) {
        QCoro::Task<void> refetching = controller->getConversationAppearance(state.peerUIN);
        co_await refetching;
    }
    co_return bool(self);
}

} // namespace zav
