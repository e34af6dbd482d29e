#pragma once

#include <QtGlobal>

#include <exception>
#include <string>

namespace zav {

// The codec's own failures. They carry no message text; what() is a short diagnostic
// made of the case name and its values.
class ProtocolCodecError : public std::exception {
public:
    enum class Case {
        frameTooLarge,
        invalidPresence,
        invalidAcknowledgement,
        invalidAttachmentKind,
        missingPayload,
        invalidConversationAppearance,
        unexpectedClientPayload,
        unsupportedProtocol,
        // A date with no whole-millisecond representation (not finite, or beyond the
        // signed 64-bit millisecond range); it fails the one command that carries it.
        unrepresentableDate,
    };

    static ProtocolCodecError frameTooLarge(qint64 actual, qint64 maximum);
    static ProtocolCodecError invalidPresence(qint64 wireNumber);
    static ProtocolCodecError invalidAcknowledgement(qint64 wireNumber);
    static ProtocolCodecError invalidAttachmentKind(qint64 wireNumber);
    static ProtocolCodecError missingPayload();
    static ProtocolCodecError invalidConversationAppearance();
    static ProtocolCodecError unexpectedClientPayload();
    static ProtocolCodecError unsupportedProtocol();
    static ProtocolCodecError unrepresentableDate();

    Case errorCase() const { return m_case; }
    // frameTooLarge: the frame's byte count and the limit it exceeded.
    qint64 actual() const { return m_first; }
    qint64 maximum() const { return m_second; }
    // invalidPresence, invalidAcknowledgement, invalidAttachmentKind: the received number.
    qint64 wireNumber() const { return m_first; }

    const char* what() const noexcept override { return m_description.c_str(); }

    friend bool operator==(const ProtocolCodecError& a, const ProtocolCodecError& b)
    {
        return a.m_case == b.m_case && a.m_first == b.m_first && a.m_second == b.m_second;
    }

private:
    ProtocolCodecError(Case errorCase, qint64 first, qint64 second);

    Case m_case;
    qint64 m_first;
    qint64 m_second;
    std::string m_description;
};

const char* caseName(ProtocolCodecError::Case errorCase) noexcept;

// The Protocol Buffers runtime refused the bytes of a frame: truncated data, a malformed
// tag or length, a wrong wire type where the runtime cannot skip it, invalid UTF-8 in a
// string field, or messages nested deeper than the depth limit. The lite runtime reports
// no finer reason, so neither does this error.
class WireDecodingError : public std::exception {
public:
    enum class Case { malformedMessage };

    static WireDecodingError malformedMessage() { return WireDecodingError(); }

    Case errorCase() const { return Case::malformedMessage; }
    const char* what() const noexcept override { return "malformedMessage"; }

    friend bool operator==(const WireDecodingError&, const WireDecodingError&) { return true; }

private:
    WireDecodingError() = default;
};

} // namespace zav
