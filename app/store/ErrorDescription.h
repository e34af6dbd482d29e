#pragma once

#include <QString>

#include <exception>

namespace zav {

// A failure in words, as the alerts show it.
struct ErrorDescription {
    // The text for people where the error has one: the account service's message, the
    // store's described refusals, a sentence the program raised itself. Otherwise the bare
    // description: the case name with any values, never prefixed by the error's type, or a
    // diagnostic.
    QString text;
    bool forPeople = false;
};

ErrorDescription describeError(const std::exception_ptr& error);

} // namespace zav
