#include "vesk_server_plugins/github/gql/contributions.hpp"

#include <map>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/github/gql/common.hpp"
#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/gql/query_data.hpp"
#include "vesk_server_plugins/github/http/token_digest.hpp"

namespace vesk_server_plugins::github::gql {

using vesk_core::Json;
using fragments::member;
using fragments::member_at;

namespace {

struct KindText {
    const char* connection;
    const char* node_fields;
};

KindText kind_text(FragmentTypes kind) {
    switch (kind) {
        case FragmentTypes::COMMIT:
            return {"commitContributionsByRepository", "repository { owner { login } name } commitCount occurredAt"};
        case FragmentTypes::ISSUE:
            // enableDuplicate: without it GitHub never answers DUPLICATE.
            return {"issueContributionsByRepository",
                    "issue { number state stateReason(enableDuplicate: true) title createdAt }"};
        case FragmentTypes::PULL_REQUEST:
            return {"pullRequestContributionsByRepository", "pullRequest { number title state createdAt }"};
        case FragmentTypes::PULL_REQUEST_REVIEW:
            return {"pullRequestReviewContributionsByRepository",
                    "pullRequest { number } pullRequestReview { state comments { totalCount } }"};
    }
    return {"", ""};
}

std::string selection(FragmentTypes kind, bool later_page) {
    const KindText text = kind_text(kind);
    return std::string("    ") + text.connection + " {\n      repository { owner { login } name }\n      contributions(" +
           (later_page ? "first: $first, after: $fragmentCursor" : "first: $first") + ") {\n" +
           (later_page ? "" : "        totalCount\n") + "        pageInfo { hasNextPage endCursor }\n        nodes { " +
           text.node_fields + " }\n      }\n    }";
}

std::string document(const char* operation, bool later_page, const std::string& selections) {
    return std::string("query ") + operation + "(\n  $login: String!,\n  $from: DateTime,\n  $to: DateTime,\n  $first: Int,\n" +
           (later_page ? "  $fragmentCursor: String,\n" : "") +
           "  $organizationID: ID,\n) {\n  user(login: $login) {\n    contributionsCollection(from: $from, to: $to, "
           "organizationID: $organizationID) {\n" +
           selections + "\n    }\n  }\n}";
}

// A list of GitHub's answer: null holds nothing; another type is GitHub's fault.
const Json& listed(const Json& value, const char* operation, const std::string& path) {
    static const Json none = Json::array();
    if (value.is_null()) return none;
    if (!value.is_array()) throw http::GithubAnswerError(operation, path, "Input should be a valid list");
    return value;
}

std::string repository_text(const Json& element) {
    const Json& owner = member_at(element, {"repository", "owner", "login"});
    const Json& name = member_at(element, {"repository", "name"});
    if (!owner.is_string() || !name.is_string()) {
        throw http::GithubAnswerError("userContributions", "repository", "Input should be a repository with an owner");
    }
    return owner.get<std::string>() + "/" + name.get<std::string>();
}

Json items_of(FragmentTypes kind, const Json& nodes) {
    Json out = Json::array();
    if (!nodes.is_array() || kind == FragmentTypes::COMMIT) return out;
    for (const auto& node : nodes) {
        if (kind == FragmentTypes::ISSUE) {
            const Json& issue = member(node, "issue");
            out.push_back(Json{{"number", member(issue, "number")},
                               {"title", member(issue, "title")},
                               {"state", member(issue, "state")},
                               {"state_reason", member(issue, "stateReason")},
                               {"created_at", member(issue, "createdAt")}});
        } else if (kind == FragmentTypes::PULL_REQUEST) {
            const Json& pull = member(node, "pullRequest");
            out.push_back(Json{{"number", member(pull, "number")},
                               {"title", member(pull, "title")},
                               {"state", member(pull, "state")},
                               {"created_at", member(pull, "createdAt")}});
        } else {
            out.push_back(Json{{"number", member_at(node, {"pullRequest", "number"})},
                               {"state", member_at(node, {"pullRequestReview", "state"})},
                               {"comments", member_at(node, {"pullRequestReview", "comments", "totalCount"})}});
        }
    }
    return out;
}

std::string kinds_list_text(const std::vector<FragmentTypes>& kinds) {
    std::string out = "[";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) out += ", ";
        out += "'" + std::string(to_string(kinds[i])) + "'";
    }
    return out + "]";
}

const Json& collection_of(const Json& data, const char* operation) {
    const Json& collection = member_at(data, {"user", "contributionsCollection"});
    if (!collection.is_object()) {
        throw http::GithubAnswerError(operation, "user.contributionsCollection", "Input should be an object");
    }
    return collection;
}

struct Paging {
    std::string cursor;
    bool has_next_page = true;
    vesk_core::http_client::PageWalk walk{"GitHub"};
};

}  // namespace

std::string_view to_string(FragmentTypes kind) noexcept {
    switch (kind) {
        case FragmentTypes::COMMIT: return "commit";
        case FragmentTypes::ISSUE: return "issue";
        case FragmentTypes::PULL_REQUEST: return "pull_request";
        case FragmentTypes::PULL_REQUEST_REVIEW: return "pull_request_review";
    }
    return "commit";
}

std::string contributions_query(const std::vector<FragmentTypes>& kinds) {
    std::string selections;
    for (const auto kind : kinds) {
        if (!selections.empty()) selections += "\n";
        selections += selection(kind, false);
    }
    return document("userContributions", false, selections);
}

std::string contributions_pagination_query(FragmentTypes kind) {
    return document("userContributionsPagination", true, selection(kind, true));
}

std::string contributions_cache_key(const std::string& token_digest, const std::string& login,
                                    const std::string& since_utc, const std::string& until_utc,
                                    const std::optional<std::string>& organization_id, FragmentTypes kind) {
    return vesk_core::cache::CacheService::build_key(std::string("github"), std::string("contributions"), token_digest, login,
                                              since_utc, until_utc, organization_id, std::string(to_string(kind)));
}

Json get_user_contributions(const auth::AuthenticationScheme& auth_scheme, const vesk_core::cache::CacheService& cache_service,
                            const http::GithubAddresses& addresses, const std::string& login, const std::string& since,
                            const std::string& until, const std::vector<FragmentTypes>& requested_fragments,
                            const std::optional<std::string>& organization_id) {
    auto log = vesk_core::log::get("github.gql.contributions");
    const std::string from = to_datetime_string(since);
    const std::string to = to_datetime_string(until);
    const std::string digest = http::token_digest(auth_scheme);

    Json result = Json::object();
    for (const auto kind : requested_fragments) result[std::string(to_string(kind))] = Json::array();

    std::vector<FragmentTypes> to_fetch;
    for (const auto kind : requested_fragments) {
        const std::string name(to_string(kind));
        if (std::find(to_fetch.begin(), to_fetch.end(), kind) != to_fetch.end()) continue;
        const auto cached = cache_service.get(contributions_cache_key(digest, login, from, to, organization_id, kind));
        if (cached && !cached->empty()) {
            log->info("Retrieved {} contributions from cache for user {}", name, login);
            result[name] = Json::parse(*cached);
        } else {
            to_fetch.push_back(kind);
        }
    }
    if (to_fetch.empty()) {
        log->info("All requested fragments found in cache for user {}", login);
        return result;
    }
    log->info("Fetching {} contributions for user {}", kinds_list_text(to_fetch), login);

    const Json org = organization_id ? Json(*organization_id) : Json(nullptr);
    const Json first_data = query_github_gql(
        auth_scheme, contributions_query(to_fetch),
        Json{{"login", login}, {"from", from}, {"to", to}, {"first", DEFAULT_CONTRIBUTIONS_PER_PAGE}, {"organizationID", org}},
        addresses);
    const Json& collection = collection_of(first_data, "userContributions");

    for (const auto kind : to_fetch) {
        const std::string name(to_string(kind));
        const char* connection = kind_text(kind).connection;
        Json entries = Json::array();
        std::vector<std::pair<std::string, Paging>> paging;
        const std::string connection_path = std::string("user.contributionsCollection.") + connection;
        for (const auto& element : listed(member(collection, connection), "userContributions", connection_path)) {
            const std::string repository = repository_text(element);
            const Json& contributions = member(element, "contributions");
            const Json& nodes = listed(member(contributions, "nodes"), "userContributions",
                                       connection_path + ".contributions.nodes");
            entries.push_back(Json{{"repository", repository},
                                   {"total_count", member(contributions, "totalCount")},
                                   {"additional_data", items_of(kind, nodes)}});
            if (member_at(contributions, {"pageInfo", "hasNextPage"}) == true) {
                const Json& end = member_at(contributions, {"pageInfo", "endCursor"});
                paging.emplace_back(repository, Paging{end.is_string() ? end.get<std::string>() : ""});
            }
        }

        const std::string later_document = contributions_pagination_query(kind);
        for (auto& [repository, state] : paging) {
            while (state.has_next_page) {
                state.walk.advance(state.cursor);
                const Json data = query_github_gql(auth_scheme, later_document,
                                                   Json{{"login", login},
                                                        {"from", from},
                                                        {"to", to},
                                                        {"first", DEFAULT_CONTRIBUTIONS_PER_PAGE},
                                                        {"fragmentCursor", state.cursor},
                                                        {"organizationID", org}},
                                                   addresses);
                const Json& elements = listed(member(collection_of(data, "userContributionsPagination"), connection),
                                              "userContributionsPagination", connection_path);
                bool found = false;
                for (const auto& element : elements) {
                    if (repository_text(element) != repository) continue;
                    found = true;
                    const Json& contributions = member(element, "contributions");
                    const std::string asked = state.cursor;
                    state.has_next_page = member_at(contributions, {"pageInfo", "hasNextPage"}) == true;
                    if (state.has_next_page) {
                        const Json& end = member_at(contributions, {"pageInfo", "endCursor"});
                        state.cursor = end.is_string() ? end.get<std::string>() : "";
                        if (state.cursor.empty() || state.cursor == asked) {
                            log->warn("GitHub repeated the end cursor of {} contributions in {}; paging stops",
                                      name, repository);
                            state.has_next_page = false;
                        }
                    }
                    for (auto& entry : entries) {
                        if (entry["repository"] == repository) {
                            const Json& nodes = listed(member(contributions, "nodes"), "userContributionsPagination",
                                                       connection_path + ".contributions.nodes");
                            state.walk.keep(vesk_core::helpers::json_tree_bytes(nodes));
                            for (auto& item : items_of(kind, nodes)) {
                                entry["additional_data"].push_back(std::move(item));
                            }
                            break;
                        }
                    }
                }
                // A page without the repository has nothing more of it: it is the last.
                if (!found) state.has_next_page = false;
            }
        }

        cache_service.set(contributions_cache_key(digest, login, from, to, organization_id, kind), entries.dump(),
                          CONTRIBUTIONS_CACHE_TTL);
        log->info("Cached {} contributions for user {}", name, login);
        result[name] = std::move(entries);
    }
    for (const auto kind : requested_fragments) {
        const std::string name(to_string(kind));
        log->info("Collected {} {} contributions", result[name].size(), name);
    }
    log->info("Completed fetching contributions for user {}", login);
    return result;
}

}  // namespace vesk_server_plugins::github::gql
