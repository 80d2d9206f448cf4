#include "vesk_server_plugins/github/http/full_name_path.hpp"

#include "vesk_core/http_client/url_path.hpp"

namespace vesk_server_plugins::github::http {

std::string full_name_path(const std::string& full_name) {
    const auto slash = full_name.find('/');
    return "repos/" + vesk_core::http_client::path_segment("repositories", full_name.substr(0, slash)) + "/" +
           vesk_core::http_client::path_segment(
               "repositories", slash == std::string::npos ? std::string() : full_name.substr(slash + 1));
}

}  // namespace vesk_server_plugins::github::http
