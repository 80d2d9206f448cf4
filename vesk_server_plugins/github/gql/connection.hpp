#pragma once
// Reading the connections of GraphQL answers: the connection object at a path (an
// answer without it is GitHub's failure, 502), a list page's cursor meta, and the
// forward sweep over every page of a connection.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/http/cursor_meta.hpp"

namespace vesk_server_plugins::github::gql {

// The object at `path` of `data`; GithubAnswerError naming `operation` and the path
// when it is missing or no object.
const vesk_core::Json& require_object(const vesk_core::Json& data, std::initializer_list<std::string_view> path,
                                      std::string_view operation);
vesk_core::Json& require_object(vesk_core::Json& data, std::initializer_list<std::string_view> path,
                                std::string_view operation);

// total, total_page (ceiling over per_page), the flags and cursors of pageInfo.
http::GithubApiCursorMeta cursor_meta_of(const vesk_core::Json& connection, std::int64_t per_page);

// Every node of the connection at `path`, page after page of `page_size` read forwards
// until hasNextPage is false or null. A page that repeats the cursor it was asked with
// (or gives none) would be read for ever: it ends the sweep with a warning. A cursor met
// again further back, or more than PageWalk's kDefaultMaxPages pages, is GitHub's fault:
// vesk_core::OutsideAnswerError (502).
std::vector<vesk_core::Json> sweep_connection(const auth::AuthenticationScheme& auth_scheme,
                                              const http::GithubAddresses& addresses, const std::string& document,
                                              const vesk_core::Json& variables,
                                              std::initializer_list<std::string_view> path, std::string_view operation,
                                              std::int64_t page_size = 100);

}  // namespace vesk_server_plugins::github::gql
