#pragma once

#include <QString>

#include <exception>

namespace zav {

// The text a secondary window shows for a failed operation: the account service's own
// message for its refusals, the user-facing text of the error sets that have one, and the
// generic description for errors without a text of their own.
QString windowErrorText(const std::exception_ptr& error);

} // namespace zav
