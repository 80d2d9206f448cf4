#pragma once
// GQL Milestone models and fragments.
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::gql::fragments {

inline constexpr const char* MILESTONE_FRAGMENT = R"(fragment MilestoneFragment on Milestone {
  id
  number
  title
  description
  closed
  state
  createdAt
  updatedAt
  closedAt
  dueOn
})";

struct GQLMilestone {
    using DateTime = handler::model::DateTime;
    std::string id;
    std::int64_t number = 0;
    std::string title;
    std::optional<std::string> description;
    bool closed = false;
    std::string state;
    std::optional<DateTime> created_at;
    std::optional<DateTime> updated_at;
    std::optional<DateTime> closed_at;
    std::optional<DateTime> due_on;

    static constexpr const char* model_name = "GQLMilestone";
    static constexpr const char* fragment_text = MILESTONE_FRAGMENT;
    static constexpr const char* model_description = "Milestone model.";
    static constexpr auto fields = handler::model::fields(
        from("id", handler::model::field(&GQLMilestone::id, "id").description("The ID of the milestone")),
        from("number",
             handler::model::field(&GQLMilestone::number, "number").description("The number of the milestone")),
        from("title", handler::model::field(&GQLMilestone::title, "title").description("The title of the milestone")),
        from("description", handler::model::field(&GQLMilestone::description, "description")
                                .description("The description of the milestone")),
        from("closed",
             handler::model::field(&GQLMilestone::closed, "closed").description("Whether the milestone is closed")),
        from("state", handler::model::field(&GQLMilestone::state, "state").description("The state of the milestone")),
        from("createdAt", handler::model::field(&GQLMilestone::created_at, "created_at")
                              .description("The date and time the milestone was created")),
        from("updatedAt", handler::model::field(&GQLMilestone::updated_at, "updated_at")
                              .description("The date and time the milestone was updated")),
        from("closedAt", handler::model::field(&GQLMilestone::closed_at, "closed_at")
                             .description("The date and time the milestone was closed")),
        from("dueOn", handler::model::field(&GQLMilestone::due_on, "due_on")
                          .description("The date and time the milestone is due")));

    // Create a GQLMilestone mapping from a dictionary.
    static Json mapping(Json data);
    friend bool operator==(const GQLMilestone&, const GQLMilestone&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
