#pragma once
// Resolving a caller's text (a login, a name, an e-mail address) to a GitHub login, and
// telling in which repositories a login was active.
//
// similarity_ratio: the Ratcliff/Obershelp ratio 2*M/T of the lower-cased texts, as
// code points, the caller's text first (the ratio is not symmetric); 1.0 for two empty
// texts. When the second text has 200 or more characters, a character occurring in it
// more than len/100 + 1 times seeds no block, but blocks are widened over it.
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/base/dates.hpp"
#include "vesk_server_plugins/github/helper/contributions/rest_client.hpp"

namespace vesk_server_plugins::github::helper::contributions {

double similarity_ratio(const std::string& first, const std::string& second);

struct Candidate {
    std::string login;
    double similarity = 0;
};

// Members whose login reaches SIMILARITY_LOW_THRESHOLD, best first, ties in listing
// order, at most MAX_MATCHES. `members` are the listing's raw records.
std::vector<Candidate> find_similar_usernames(const std::vector<vesk_core::Json>& members, const std::string& username);

// The first candidate whose display name reaches SIMILARITY_HIGH_THRESHOLD; a candidate
// whose profile cannot be read, or has no display name, is passed over.
std::optional<std::string> evaluate_name_matches(const GithubRestClient& client, const std::vector<Candidate>& best_matches,
                                                 const std::string& username);

// The login GitHub knows `username` by, directly or among DEFAULT_OWNER's members.
std::optional<std::string> lookup_user(const GithubRestClient& client, const std::string& username);

// Full names of `repos` (repository objects) with commits by the login in the period or a
// pull request created on the period's days; each once.
std::vector<std::string> get_active_repositories(const GithubRestClient& client, const std::vector<vesk_core::Json>& repos,
                                                 const std::string& github_username,
                                                 const handler::model::DateTime& since,
                                                 const handler::model::DateTime& until);

using base::calendar_date;

}  // namespace vesk_server_plugins::github::helper::contributions
