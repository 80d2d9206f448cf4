#pragma once
// The few GitHub REST reads of the older contributor search, one request after another
// on the caller's thread. Names fill encoded path segments (an empty one, "." or ".." is
// refused, 422); GitHub's refusals raise GithubApiError with GitHub's status and message.
// The paged reads stop at 100 pages with vesk_core::OutsideAnswerError (502).
#include <cstdint>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::helper::contributions {

struct SearchResult {
    vesk_core::Json items = vesk_core::Json::array();
    std::int64_t total_count = 0;
};

// The text `member` of a record GitHub answered ("repository", "user"): missing or of
// another type is GitHub's fault, http::GithubAnswerError (502) naming both.
const std::string& github_text(const vesk_core::Json& record, const char* record_name, const char* member);

class GithubRestClient {
public:
    GithubRestClient(const auth::AuthenticationScheme& auth_scheme, http::GithubAddresses addresses)
        : auth_scheme_(auth_scheme), addresses_(std::move(addresses)) {}

    const auth::AuthenticationScheme& auth_scheme() const noexcept { return auth_scheme_; }
    const http::GithubAddresses& addresses() const noexcept { return addresses_; }

    // GET users/{login}.
    vesk_core::Json get_user(const std::string& login) const;
    // Every member record of an organisation's listing, all pages, in GitHub's order.
    std::vector<vesk_core::Json> organization_members(const std::string& organization) const;
    // The number of commits by `author` in the period, from the listing's last page
    // (one item a page), never walking the commits.
    std::int64_t commit_total(const std::string& full_name, const std::string& author,
                              const handler::model::DateTime& since, const handler::model::DateTime& until) const;
    // Every item of an issue search (all pages) and GitHub's total.
    SearchResult search_all(const std::string& query) const;
    // GitHub's total of an issue search, one item asked.
    std::int64_t search_total(const std::string& query) const;

private:
    const auth::AuthenticationScheme& auth_scheme_;
    http::GithubAddresses addresses_;
};

// GitHub's time form: a zone-less value is read as UTC.
std::string github_time(const handler::model::DateTime& value);

}  // namespace vesk_server_plugins::github::helper::contributions
