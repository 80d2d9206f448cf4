/*
 * Leaves reading and writing to the handler model, which works from each record's `fields` table,
 * so a change to a record's JSON form belongs in that table.
 */
#include "vesk_server_plugins/github/tasks/project_items_records.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

GetItemsFromProjectParameter GetItemsFromProjectParameter::from_json(const Json& mapping) {
    return handler::model::parse<GetItemsFromProjectParameter>(mapping, Json::array({"parameter"}));
}

Json GetItemsFromProjectParameter::to_json() const { return handler::model::model_to_json(*this); }

Json ProjectSummary::to_json() const { return handler::model::model_to_json(*this); }

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
