#include "vesk_server_plugins/github/helper/rest_page.hpp"

#include "vesk_core/helpers/answer_tree_limit.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/entities/rest_page_tape.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;

template <class Record>
std::pair<std::vector<Record>, Json> list_rest_page(const auth::AuthenticationScheme& auth_scheme,
                                                    const http::GithubAddresses& addresses, const std::string& path,
                                                    const Json& query) {
    const auto response = send_github_rest(auth_scheme, path, query, nullptr, addresses);
    // Every page is a list: an answer without one is no page, before the tape reads it.
    http::require_answer_content(response, vesk_core::http_client::AnswerNeeds::list);
    std::vector<Record> records;
    bool read = false;
    try {
        read = entities::read_rest_page(response.body, records);
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        http::raise_unreadable(response, error);
    }
    // The tape reads a text that is not a list as no records; only the tree tells the two
    // apart, and an empty page is small.
    if (!read || records.empty()) {
        const Json data = rest_data_of(response, vesk_core::http_client::AnswerNeeds::list);
        // The records of a list too long for the answer's budget are refused before
        // they are made, as the tape road refuses them.
        if (data.size() > vesk_core::helpers::max_answer_tree_bytes() / sizeof(Record)) {
            http::raise_unreadable(response,
                                   vesk_core::helpers::UnreadableJson::too_large(vesk_core::helpers::max_answer_tree_bytes()));
        }
        records.reserve(data.size());
        for (const auto& item : data) records.push_back(Record::from_dict(item));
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
