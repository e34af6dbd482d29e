#pragma once

#include <QString>

#include <exception>

namespace zav {

// What a sign-in window says of a failure: the account service's own message when the
// service refused; what is missing when the desktop's keyring could not keep the session;
// else the window's fixed text.
QString signInFailureMessage(const std::exception_ptr& failure, const QString& otherwise);

} // namespace zav
