#pragma once

#include <QtGlobal>

#include <optional>

namespace zav {

// The raw values are the numbers used on the wire.
enum class AttachmentKind : qint32 {
    file = 1,
    image = 2,
    voice = 3,
};

constexpr qint32 rawValue(AttachmentKind kind)
{
    return static_cast<qint32>(kind);
}

constexpr std::optional<AttachmentKind> attachmentKindFromRawValue(qint64 raw)
{
    if (raw < rawValue(AttachmentKind::file) || raw > rawValue(AttachmentKind::voice))
        return std::nullopt;
    return static_cast<AttachmentKind>(raw);
}

} // namespace zav
