#pragma once
// Unicode lower-casing of UTF-8 text (each code point's simple lower-case mapping, as
// the C library's UTF-8 character tables give it), for comparisons without regard to
// case of names people type: "Ärger" and "ÄRGER" compare equal, which ASCII folding
// misses. Bytes that are not UTF-8 are kept as they are.
#include <string>
#include <string_view>

namespace vesk_server_plugins::utils {

std::string unicode_lower(std::string_view text);

}  // namespace vesk_server_plugins::utils
