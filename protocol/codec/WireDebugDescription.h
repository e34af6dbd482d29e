#pragma once

#include <google/protobuf/message_lite.h>

#include <string>

namespace zav {

// What a wire message shows of itself in diagnostics: its qualified type name, such as
// "zav.protocol.v1.ClientHello", and nothing of its fields, so that a session token or a
// message text never reaches one. The lite runtime's own DebugString gives only an address.
std::string debugDescription(const google::protobuf::MessageLite& message);

} // namespace zav
