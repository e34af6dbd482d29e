#pragma once

#include <QString>

#include <exception>

namespace zav {

// A failure of the session, its transport or its codec in words: the case name with its
// values ("frameTooLarge(actual: 65537, maximum: 65536)"), never prefixed by the error's
// type, or the connection's own description. Any other error gives its what().
QString describeSessionFailure(const std::exception_ptr& failure);

} // namespace zav
