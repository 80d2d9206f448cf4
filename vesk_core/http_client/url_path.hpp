#pragma once
// The parts of an outbound path that come from a caller. A caller value must never change
// which resource is called: libcurl and the services remove dot segments, so "..", "." and
// their percent-encoded forms ("%2e", "%2E%2e") are refused, as is an empty segment, which
// would join its neighbours. Refusals are 422 naming the field, as a model's are.
#include <string>
#include <string_view>

namespace vesk_core::http_client {

// A value that is one path segment (an owner, a repository, an id, a number): encoded
// whole, so a "/" in it stays inside the segment.
std::string path_segment(std::string_view field, std::string_view value);

// A value that is a path by nature (a file path, a ref with slashes): split at "/" and
// each part encoded. An empty value is the empty path; an empty part (a leading, trailing
// or doubled "/") is refused.
std::string path_of_parts(std::string_view field, std::string_view value);

}  // namespace vesk_core::http_client
