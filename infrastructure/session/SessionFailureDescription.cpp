/*
 * Turns a captured failure into one line of text by rethrowing it and letting the first matching
 * handler choose the words.
 */
#include "infrastructure/session/SessionFailureDescription.h"

#include "infrastructure/session/SessionValidationError.h"
#include "infrastructure/transport/WebSocketConnectionError.h"
#include "infrastructure/transport/WebSocketTransportError.h"

namespace zav {

QString describeSessionFailure(const std::exception_ptr& failure)
{
    try {
        // Rethrowing recovers the concrete type behind the pointer. The pointer must hold an
        // exception: rethrowing a null one is undefined behaviour.
        std::rethrow_exception(failure);
    } catch (const SessionValidationError& error) {
        // This handler has to stand before the std::exception one, whose what() would bring back
        // the type prefix.
        return QString::fromLatin1(caseName(error.errorCase()));
    } catch (const WebSocketTransportError& error) {
        const QString name = QString::fromLatin1(caseName(error.kind()));
        if (error.kind() == WebSocketTransportError::Case::frameTooLarge)
            return QStringLiteral("%1(actual: %2, maximum: %3)").arg(name).arg(error.actual()).arg(error.maximum());
        return name;
    } catch (const WebSocketConnectionError& error) {
        if (!error.description().isEmpty())
            return error.description();
        // With no description to show, the case name stands in.
        return QString::fromLatin1(caseName(error.kind()));
    } catch (const std::exception& error) {
        // ProtocolCodecError and WireDecodingError describe themselves as case and values.
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace zav
