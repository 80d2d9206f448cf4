#pragma once
// A file as a route's answer (no envelope): its type, an attachment disposition for
// its name (common/content_disposition) and, unless it is empty, its length. An empty
// file goes out as an empty chunked body: Content-Length and chunks together would be
// malformed.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "vesk_core/http/response.hpp"

namespace vesk_server_plugins::common {

// The headers and status: "Content-Disposition" and, unless the size is 0,
// "Content-Length"; 200.
std::pair<std::map<std::string, std::string>, int> prepare_download_response_metadata(const std::string& file_name,
                                                                                      std::uint64_t file_size);

// The streamed answer; `produce` writes exactly `size` bytes.
vesk_core::http::Response file_answer(std::string mime_type, const std::string& file_name, std::uint64_t size,
                                      vesk_core::http::StreamProducer produce);

}  // namespace vesk_server_plugins::common
