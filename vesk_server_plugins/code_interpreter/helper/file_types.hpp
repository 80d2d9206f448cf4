#pragma once
// The MIME type of a created file, from its name's extension (any case);
// "application/octet-stream" when the extension is unknown or missing.
#include <string>

namespace vesk_server_plugins::code_interpreter::helper {

std::string get_mime_type_from_filename(const std::string& filename);

}  // namespace vesk_server_plugins::code_interpreter::helper
