#include "vesk_server_plugins/github/helper/rest_page.hpp"

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/entities/rest_page_tape.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;

template <class Record>
std::pair<std::vector<Record>, Json> list_rest_page(const auth::AuthenticationScheme& auth_scheme,
                                                    const http::GithubAddresses& addresses, const std::string& path,
                                                    const Json& query) {
    const auto response = send_github_rest(auth_scheme, path, query, nullptr, addresses);
    std::vector<Record> records;
    if (response.status == 204 || !entities::read_rest_page(response.body, records)) {
        const Json data = rest_data_of(response);
        if (data.is_array()) {
            records.reserve(data.size());
            for (const auto& item : data) records.push_back(Record::from_dict(item));
        }
    }
    auto meta = create_github_pagination_meta(parse_link_header_meta(response.header("link")),
                                              query["per_page"].get<std::int64_t>(), query["page"].get<std::int64_t>(),
                                              static_cast<std::int64_t>(records.size()), path, query, auth_scheme,
                                              addresses);
    return {std::move(records), std::move(meta)};
}

template std::pair<std::vector<entities::Issue>, Json> list_rest_page<entities::Issue>(
    const auth::AuthenticationScheme&, const http::GithubAddresses&, const std::string&, const Json&);
template std::pair<std::vector<entities::Commit>, Json> list_rest_page<entities::Commit>(
    const auth::AuthenticationScheme&, const http::GithubAddresses&, const std::string&, const Json&);
template std::pair<std::vector<entities::Collaborator>, Json> list_rest_page<entities::Collaborator>(
    const auth::AuthenticationScheme&, const http::GithubAddresses&, const std::string&, const Json&);
template std::pair<std::vector<entities::Release>, Json> list_rest_page<entities::Release>(
    const auth::AuthenticationScheme&, const http::GithubAddresses&, const std::string&, const Json&);

}  // namespace vesk_server_plugins::github::helper
