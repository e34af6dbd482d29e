/*
 * Builds the exception for an unreadable JSON document, wording its message from the failure kind
 * and the path.
 */
#include "platform/json/JsonDecodingError.h"

namespace zav {

namespace {

const char* kindName(JsonDecodingError::Kind kind)
{
    switch (kind) {
    case JsonDecodingError::Kind::dataCorrupted:
        return "data corrupted";
    case JsonDecodingError::Kind::keyNotFound:
        return "key not found";
    case JsonDecodingError::Kind::valueNotFound:
        return "value not found";
    case JsonDecodingError::Kind::typeMismatch:
        return "type mismatch";
    }
    return "invalid";
}

} // namespace

// The message is composed here so that what() only returns stored bytes. It reads m_path, not the
// moved-from parameter, so m_path must stay declared before m_description.
JsonDecodingError::JsonDecodingError(Kind kind, QString path)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_description(QByteArray("JSON decoding failed: ") + kindName(kind) + " at " +
                    (m_path.isEmpty() ? QByteArray("the document") : m_path.toUtf8()))
{
}

} // namespace zav
