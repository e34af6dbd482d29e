#include "app/store/ApplicationStore.h"

#include <QCoroFuture>

namespace zav {

async::TaskHandle ApplicationStore::startRestoringSavedSession()
{
    const StorePointer self(this);
    m_restoreTask = async::spawn(
        this, [self](async::CancellationToken cancellation) { return restoreSavedSession(self, cancellation); });
    return m_restoreTask;
}

namespace {

// Clears the store's restore handle however the restore ends.
struct RestoreFinisher {
    QPointer<ApplicationStore> store;
    std::function<void()> clear;
    ~RestoreFinisher()
    {
        if (store)
            clear();
    }
};

} // namespace

// Signs the last active account in again with its saved token. Silent: whatever fails
// leaves the sign-in window as the way in.
QCoro::Task<void> ApplicationStore::restoreSavedSession(StorePointer self, async::CancellationToken cancellation)
{
    const RestoreFinisher finisher{self, [self] { self->m_restoreTask = {}; }};
    try {
        if (!self || !self->m_accountRegistry)
            co_return;
        QFuture<AccountRegistryState> loading = self->m_accountRegistry->load();
        const AccountRegistryState saved = co_await loading;
        if (!self || !saved.activeUIN)
            co_return;
        const auto account =
            std::find_if(saved.accounts.cbegin(), saved.accounts.cend(),
                         [&saved](const LocalAccount& candidate) { return candidate.uin == *saved.activeUIN; });
        if (account == saved.accounts.cend())
            co_return;
        QFuture<std::optional<QString>> reading = self->m_keychain.token(account->uin);
        const std::optional<QString> token = co_await reading;
        if (!token || cancellation.isCancelled() || !self)
            co_return;
        // Somebody signed in meanwhile (switching account does not cancel the restore).
        if (self->m_state.activeUIN)
            co_return;
        const EndpointConfiguration endpoints = self->endpointConfiguration();
        QCoro::Task<void> connecting =
            connect(self, account->uin, account->displayName, *token, endpoints, false, cancellation);
        co_await connecting;
    } catch (...) {
    }
}

} // namespace zav
