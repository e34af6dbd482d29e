/*
 * Builds the codec's errors. A named factory hands its case and up to two numbers to the one
 * private constructor, which also composes the text that what() returns. Composing it there lets
 * what() stay noexcept and hand out a pointer that is good as long as the error object is
 * unchanged. Equality looks at the case and the numbers alone, as the text follows from them.
 */
#include "protocol/codec/ProtocolCodecError.h"

namespace zav {

// The switch has no default label, so a compiler's switch warning can point out a case added to
// the enum but not named here.
const char* caseName(ProtocolCodecError::Case errorCase) noexcept
{
    switch (errorCase) {
    case ProtocolCodecError::Case::frameTooLarge:
        return "frameTooLarge";
    case ProtocolCodecError::Case::invalidPresence:
        return "invalidPresence";
    case ProtocolCodecError::Case::invalidAcknowledgement:
        return "invalidAcknowledgement";
    case ProtocolCodecError::Case::invalidAttachmentKind:
        return "invalidAttachmentKind";
    case ProtocolCodecError::Case::missingPayload:
        return "missingPayload";
    case ProtocolCodecError::Case::invalidConversationAppearance:
        return "invalidConversationAppearance";
    case ProtocolCodecError::Case::unexpectedClientPayload:
        return "unexpectedClientPayload";
    case ProtocolCodecError::Case::unsupportedProtocol:
        return "unsupportedProtocol";
    case ProtocolCodecError::Case::unrepresentableDate:
        return "unrepresentableDate";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer.
    return "unknown";
}

// The text starts as the bare case name and the switch appends the values: sizes 70000 and 65536
// give "frameTooLarge(actual: 70000, maximum: 65536)", presence 9 gives "invalidPresence(9)".
ProtocolCodecError::ProtocolCodecError(Case errorCase, qint64 first, qint64 second)
    : m_case(errorCase)
    , m_first(first)
    , m_second(second)
    , m_description(caseName(errorCase))
{
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) for a
    // literal added to a temporary string.
    switch (errorCase) {
    case Case::frameTooLarge:
        m_description.append("(actual: ").append(std::to_string(first));
        m_description.append(", maximum: ").append(std::to_string(second)).append(")");
        break;
    case Case::invalidPresence:
    case Case::invalidAcknowledgement:
    case Case::invalidAttachmentKind:
        m_description.append("(").append(std::to_string(first)).append(")");
        break;
    // A new case that carries numbers needs a label above, or its text will lack them.
    default:
        break;
    }
}

// Both arguments have one type, so swapping them would compile and exchange what actual() and
// maximum() report.
ProtocolCodecError ProtocolCodecError::frameTooLarge(qint64 actual, qint64 maximum)
{
    return ProtocolCodecError(Case::frameTooLarge, actual, maximum);
}

// The unused second number is fixed at 0, so two such errors are equal exactly when their wire
// numbers are.
ProtocolCodecError ProtocolCodecError::invalidPresence(qint64 wireNumber)
{
    return ProtocolCodecError(Case::invalidPresence, wireNumber, 0);
}

ProtocolCodecError ProtocolCodecError::invalidAcknowledgement(qint64 wireNumber)
{
    return ProtocolCodecError(Case::invalidAcknowledgement, wireNumber, 0);
}

ProtocolCodecError ProtocolCodecError::invalidAttachmentKind(qint64 wireNumber)
{
    return ProtocolCodecError(Case::invalidAttachmentKind, wireNumber, 0);
}

// inspectClientHello throws this also for a payload other than a client hello.
ProtocolCodecError ProtocolCodecError::missingPayload()
{
    return ProtocolCodecError(Case::missingPayload, 0, 0);
}

ProtocolCodecError ProtocolCodecError::invalidConversationAppearance()
{
    return ProtocolCodecError(Case::invalidConversationAppearance, 0, 0);
}

ProtocolCodecError ProtocolCodecError::unexpectedClientPayload()
{
    return ProtocolCodecError(Case::unexpectedClientPayload, 0, 0);
}

// decodeEnvelope checks the version first, so a frame with a wrong version and no payload reports
// this case.
ProtocolCodecError ProtocolCodecError::unsupportedProtocol()
{
    return ProtocolCodecError(Case::unsupportedProtocol, 0, 0);
}

ProtocolCodecError ProtocolCodecError::unrepresentableDate()
{
    return ProtocolCodecError(Case::unrepresentableDate, 0, 0);
}

} // namespace zav
