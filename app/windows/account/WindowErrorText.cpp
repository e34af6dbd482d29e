#include "app/windows/account/WindowErrorText.h"

#include "app/store/StoreErrors.h"
#include "domain/DomainError.h"
#include "infrastructure/auth/AuthErrors.h"

namespace zav {
namespace {

const QString genericText = QStringLiteral("The operation couldn\u2019t be completed.");

} // namespace

QString windowErrorText(const std::exception_ptr& error)
{
    if (!error)
        return genericText;
    try {
        std::rethrow_exception(error);
    } catch (const AuthAPIError& refusal) {
        return refusal.message();
    } catch (const DirectoryOperationError& failure) {
        return failure.description();
    } catch (const AuthorizationOperationError& failure) {
        return failure.description();
    } catch (const SessionOperationError& failure) {
        return failure.description();
    } catch (const ProfileOperationError& failure) {
        return failure.description();
    } catch (const ClientModeError&) {
        // These sets carry only a case name, which is not meant for the user.
    } catch (const PrivacyUpdateError&) {
    } catch (const DomainError&) {
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return genericText;
}

} // namespace zav
