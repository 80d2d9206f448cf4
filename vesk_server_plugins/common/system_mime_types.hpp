#pragma once
// The system's table of MIME types and file extensions (/etc/mime.types, Debian
// media-types), read once per process: what a file name's extension says about its
// type, and which extension a type is written with.
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server_plugins::common {

// The type listed for an extension (without its dot, as written), or none.
std::optional<std::string> system_type_for_extension(std::string_view extension);

// The type's preferred (first-listed) extension with its leading dot, or none when the
// table lists the type without extensions or not at all.
std::optional<std::string> system_preferred_extension(std::string_view mime_type);

}  // namespace vesk_server_plugins::common
