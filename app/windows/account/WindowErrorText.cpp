#include "app/windows/account/WindowErrorText.h"

#include "app/store/ErrorDescription.h"

namespace zav {

QString windowErrorText(const std::exception_ptr& error)
{
    // Case names and diagnostics are not meant for the user.
    const ErrorDescription description = describeError(error);
    return description.forPeople ? description.text : QStringLiteral("The operation couldn\u2019t be completed.");
}

} // namespace zav
