#include "app/store/ApplicationStore.h"

namespace zav {

// Sends one command on the session that was current when it was asked for, and reports
// whether it was handed over. The server's events carry the result; a failed send is the
// caller's to show, not a lost session.
QCoro::Task<void> ApplicationStore::sessionCommandTask(std::shared_ptr<SessionController> session,
                                                       SessionCommand command, StoreCompletion<void> completion)
{
    StoreResult<void> result = StoreResult<void>::success();
    try {
        QCoro::Task<void> sending = command(*session);
        co_await sending;
    } catch (...) {
        result = StoreResult<void>::failure(std::current_exception());
    }
    completion(std::move(result));
}

} // namespace zav
