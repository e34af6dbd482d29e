#pragma once

#include <QString>

#include <string>

namespace zav::ProtocolCodec {

// A received string field as text. The runtime has already refused invalid UTF-8.
QString wireText(const std::string& utf8);

} // namespace zav::ProtocolCodec
