// The mappings of the fragments that nest no other record: label, milestone, repository.
#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/fragments/milestone.hpp"
#include "vesk_server_plugins/github/gql/fragments/repository.hpp"

namespace vesk_server_plugins::github::gql::fragments {

Json GQLLabel::mapping(const Json& data) {
    const Json& is_default = data.contains("isDefault") ? data["isDefault"] : Json(false);
    return Json{{"id", member(data, "id")},
                {"name", member(data, "name")},
                {"color", member(data, "color")},
                {"description", member(data, "description")},
                {"is_default", is_default}};
}

Json GQLMilestone::mapping(const Json& data) {
    Json out{{"id", member(data, "id")},       {"number", member(data, "number")},
             {"title", member(data, "title")}, {"description", member(data, "description")},
             {"closed", member(data, "closed")}, {"state", member(data, "state")}};
    put_date_time(out, data, "createdAt", "created_at", model_name);
    put_date_time(out, data, "updatedAt", "updated_at", model_name);
    put_date_time(out, data, "closedAt", "closed_at", model_name);
    put_date_time(out, data, "dueOn", "due_on", model_name);
    return out;
}

Json GQLRepository::mapping(const Json& data) {
    return Json{{"name", member(data, "name")}, {"owner", member_at(data, {"owner", "login"})}};
}

}  // namespace vesk_server_plugins::github::gql::fragments
