// The mappings of the fragments that nest no other record: label, milestone, repository.
#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/fragments/milestone.hpp"
#include "vesk_server_plugins/github/gql/fragments/repository.hpp"

namespace vesk_server_plugins::github::gql::fragments {

Json GQLLabel::mapping(Json data) {
    Json is_default = data.contains("isDefault") ? take(data, "isDefault") : Json(false);
    return object_of("id", take(data, "id"), "name", take(data, "name"), "color", take(data, "color"),
                     "description", take(data, "description"), "is_default", std::move(is_default));
}

Json GQLMilestone::mapping(Json data) {
    Json out = object_with_room(10);
    for (const char* key : {"id", "number", "title", "description", "closed", "state"}) out[key] = take(data, key);
    put_date_time(out, data, "createdAt", "created_at", model_name);
    put_date_time(out, data, "updatedAt", "updated_at", model_name);
    put_date_time(out, data, "closedAt", "closed_at", model_name);
    put_date_time(out, data, "dueOn", "due_on", model_name);
    return out;
}

Json GQLRepository::mapping(Json data) {
    return object_of("name", take(data, "name"), "owner", take_at(data, {"owner", "login"}));
}

}  // namespace vesk_server_plugins::github::gql::fragments
