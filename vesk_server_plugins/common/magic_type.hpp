#pragma once
// The MIME type libmagic finds in a file's bytes (its MIME-type mode: the type alone,
// no charset), from the content only. Each thread loads libmagic's database once
// (about 13 ms) and keeps that handle; a detection then costs well under 1 ms.
#include <string>
#include <string_view>

namespace vesk_server_plugins::common {

// Throws std::runtime_error when libmagic cannot load its database or answer.
std::string detect_mime_type(std::string_view bytes);

}  // namespace vesk_server_plugins::common
