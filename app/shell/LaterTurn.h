#pragma once

#include "app/store/StoreResult.h"
#include "platform/async/MainThread.h"

#include <utility>

namespace zav {

// A store completion runs inside the store's own step: the handling of a server event, the
// end of a session, a sign-out. A modal dialog opened right there would hold that step, and
// with it every message and reconnect behind it, until the user answers. So what the
// coordinator makes of a completion that may open a dialog runs on a later turn of the event
// loop, once the store has finished its step.
template<class T, class Handler>
StoreCompletion<T> onLaterTurn(Handler handler)
{
    return [handler = std::move(handler)](StoreResult<T> result) {
        runOnMainThreadLater([handler, result = std::move(result)] { handler(result); });
    };
}

} // namespace zav
