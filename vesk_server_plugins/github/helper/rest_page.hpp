#pragma once
// One page of a REST list as records (Issue, Commit, Collaborator, Release), with the REST
// page meta (create_github_pagination_meta). GitHub's text is read straight into the
// records (entities::read_rest_page) and, when that leaves it, as a tree with each item
// read by the record's from_dict; an answer that is not a list gives no records. `query`
// holds the sanitised "per_page" and "page".
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::github::helper {

template <class Record>
std::pair<std::vector<Record>, vesk_core::Json> list_rest_page(const auth::AuthenticationScheme& auth_scheme,
                                                               const http::GithubAddresses& addresses,
                                                               const std::string& path, const vesk_core::Json& query);

}  // namespace vesk_server_plugins::github::helper
