#pragma once

#include "app/store/PendingRecords.h"
#include "app/store/StoreResult.h"
#include "infrastructure/auth/AuthClient.h"
#include "infrastructure/transport/EndpointConfiguration.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace zav {

// One call to the account service on a client made for it alone.
template<class T>
using AccountServiceCall = std::function<QCoro::Task<T>(AuthClient&)>;

// Awaits the call on a fresh client and hands its value or its error, unchanged, to the
// completion. The client is dropped when the call returns; nothing of the exchange is kept.
template<class T>
QCoro::Task<void> callAccountService(EndpointConfiguration endpoints, AccountServiceCall<T> call,
                                     StoreCompletion<T> completion)
{
    std::optional<T> value;
    try {
        AuthClient client(std::move(endpoints));
        QCoro::Task<T> calling = call(client);
        value = co_await calling;
    } catch (...) {
        complete(completion, StoreResult<T>::failure(std::current_exception()));
        co_return;
    }
    complete(completion, StoreResult<T>::success(std::move(*value)));
}

} // namespace zav
