#pragma once
// The REST path of a repository named by its full name.
#include <string>

namespace vesk_server_plugins::github::http {

// "repos/<owner>/<name>" of a full name, split at its first "/", each part one path
// segment; a part that is empty, "." or ".." would call another resource:
// vesk_core::RequestValidationError (422) naming "repositories".
std::string full_name_path(const std::string& full_name);

}  // namespace vesk_server_plugins::github::http
