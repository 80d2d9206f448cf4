#pragma once
// Outside values placed into a Drive search query (`q`).
#include <string>
#include <string_view>

namespace vesk_server_plugins::google_drive::utils {

// `value` as a string literal of Drive's query language: between single quotes, each
// backslash and single quote inside preceded by a backslash, so a folder id can only
// ever name that folder.
std::string drive_query_literal(std::string_view value);

}  // namespace vesk_server_plugins::google_drive::utils
