#pragma once
// The headers of a request to GitHub, REST or GraphQL alike.
#include <string>

#include "vesk_core/http_client/http_client.hpp"

namespace vesk_server_plugins::github::http {

// Header names compare without letter case: a later entry replaces an earlier one, in
// its place and under the later spelling.
void put_header(vesk_core::http_client::HeaderList& headers, const std::string& name, const std::string& value);

}  // namespace vesk_server_plugins::github::http
