#pragma once

#include <functional>
#include <optional>
#include <type_traits>

namespace zav::test {

// The Error the call throws, or nothing when it returns; any other exception propagates.
template<class Error>
std::optional<Error> thrownBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// One property (usually the case) of the Error the call throws, e.g.
// caseThrownBy<DomainError>(call, &DomainError::errorCase).
template<class Error, class Accessor>
auto caseThrownBy(const std::function<void()>& call, Accessor accessor)
    -> std::optional<std::invoke_result_t<Accessor, const Error&>>
{
    if (const std::optional<Error> error = thrownBy<Error>(call))
        return std::invoke(accessor, *error);
    return std::nullopt;
}

} // namespace zav::test
