#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

namespace fbx {

// Base64 (RFC 4648) as ASCII FBX files write embedded media.
std::string encodeBase64(std::string_view bytes);
// Skips whitespace; nullopt on any other character outside the alphabet or a wrong length.
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace fbx

} // namespace vx
