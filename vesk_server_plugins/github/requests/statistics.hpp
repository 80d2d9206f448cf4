#pragma once
// The body of the contribution-statistics route: whose statistics (one login, a list of
// logins or an organisation), the period, the kinds, and two flags that shape the answer.
// `since` and `until` may be left out (null) but not sent as null; the route refuses a
// missing one before GitHub is asked.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vesk_server_plugins/github/gql/contributions.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::github::requests {

using Usernames = std::variant<std::string, std::vector<std::string>>;

inline std::vector<gql::FragmentTypes> all_fragment_types() {
    return {gql::FragmentTypes::COMMIT, gql::FragmentTypes::ISSUE, gql::FragmentTypes::PULL_REQUEST,
            gql::FragmentTypes::PULL_REQUEST_REVIEW};
}

struct StatisticsRequest : handler::BaseRequestModel {
    std::optional<std::string> organization;
    std::optional<Usernames> username;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::vector<gql::FragmentTypes>> statistics;
    std::optional<bool> exclude_breakdown;
    std::optional<bool> exclude_detailed_breakdown;

    static constexpr const char* model_name = "StatisticsRequest";
    static constexpr const char* model_description = "GitHub Statistics Request Model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&StatisticsRequest::organization, "organization")
            .description("The GitHub organization to search for contributions of. If not provided, contributions "
                         "for all organizations are retrieved."),
        handler::model::field(&StatisticsRequest::username, "username")
            .description("GitHub username or list of usernames to filter contributions by. If not provided, "
                         "contributions for all users of the organization are retrieved."),
        handler::model::field(&StatisticsRequest::since, "since")
            .not_nullable()
            .description("Start date for contribution search"),
        handler::model::field(&StatisticsRequest::until, "until")
            .not_nullable()
            .description("End date for contribution search"),
        handler::model::field(&StatisticsRequest::statistics, "statistics")
            .default_factory([] { return std::optional<std::vector<gql::FragmentTypes>>(all_fragment_types()); })
            .description("List of statistics to retrieve. By default, all statistics are retrieved."),
        handler::model::field(&StatisticsRequest::exclude_breakdown, "exclude_breakdown")
            .default_value(false)
            .description("Whether to exclude the breakdown of contributions by type"),
        handler::model::field(&StatisticsRequest::exclude_detailed_breakdown, "exclude_detailed_breakdown")
            .default_value(true)
            .description("Whether to exclude the detailed breakdown of contributions by type. This omits PR numbers, "
                         "Issue numbers, etc, leaving only the aggregate counts. True by default."));
};

}  // namespace vesk_server_plugins::github::requests
