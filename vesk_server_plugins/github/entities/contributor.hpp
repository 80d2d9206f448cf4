#pragma once
// Contributor entities for GitHub API: a repository contributor's weekly statistics.
#include <cstdint>
#include <optional>
#include <vector>

#include "vesk_server_plugins/github/entities/user.hpp"

namespace vesk_server_plugins::github::entities {

struct ContributorWeek {
    std::int64_t w = 0;
    std::int64_t a = 0;
    std::int64_t d = 0;
    std::int64_t c = 0;

    static constexpr const char* model_name = "ContributorWeek";
    static constexpr const char* model_description = "A week of contributor activity.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&ContributorWeek::w, "w"), handler::model::field(&ContributorWeek::a, "a"),
        handler::model::field(&ContributorWeek::d, "d"), handler::model::field(&ContributorWeek::c, "c"));
    // Exactly the keys w, a, d and c.
    static ContributorWeek from_dict(const Json& data);
    friend bool operator==(const ContributorWeek&, const ContributorWeek&) = default;
};

struct Contributor {
    std::optional<SimpleUser> author;
    std::int64_t total = 0;
    std::vector<ContributorWeek> weeks;

    static constexpr const char* model_name = "Contributor";
    static constexpr const char* model_description = "A GitHub repository contributor with activity statistics.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&Contributor::author, "author").required(),
        handler::model::field(&Contributor::total, "total"), handler::model::field(&Contributor::weeks, "weeks"));
    static Contributor from_dict(const Json& data);
    friend bool operator==(const Contributor&, const Contributor&) = default;
};

}  // namespace vesk_server_plugins::github::entities
