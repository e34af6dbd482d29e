#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace zav {

// The account service's own message when the failure is the service's refusal; nothing for
// every other failure, which the windows describe with their fixed texts.
std::optional<QString> accountServiceMessage(const std::exception_ptr& failure);

} // namespace zav
