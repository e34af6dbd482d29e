#include "app/windows/signin/AccountServiceMessage.h"

#include "infrastructure/auth/AuthErrors.h"

namespace zav {

std::optional<QString> accountServiceMessage(const std::exception_ptr& failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthAPIError& error) {
        return error.message();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace zav
