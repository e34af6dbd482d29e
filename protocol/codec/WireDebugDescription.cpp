/*
 * Asks the message for its type name and reads no field.
 */
#include "protocol/codec/WireDebugDescription.h"

namespace zav {

std::string debugDescription(const google::protobuf::MessageLite& message)
{
    return message.GetTypeName();
}

} // namespace zav
