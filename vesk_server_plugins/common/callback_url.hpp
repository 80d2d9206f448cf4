#pragma once
// The one rule for every address a caller gives us to be called or sent back to
// (background-result callbacks, the end of an OAuth2 link): an absolute http or https
// URL with a host and no blanks or control characters. Anything else could send a
// browser to script or a file, or split the Location header it is sent in.
#include <optional>
#include <string>
#include <vector>

namespace vesk_server_plugins::common {

// Throw vesk_core::ValueError (400) naming the (first) offending URL. Call them where
// callers give their URLs; a request model may name one as the field's validator
// instead (the refusal is then a 422 entry).
void validate_callback_url(const std::string& url);
void validate_callback_urls(const std::vector<std::string>& urls);
// The same for an optional list field: no list passes.
void validate_optional_callback_urls(const std::optional<std::vector<std::string>>& urls);

}  // namespace vesk_server_plugins::common
