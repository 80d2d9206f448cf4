#pragma once
// Which items of a board a request keeps: those of its status and type (ignoring case),
// inside its created and updated ranges, that pass its custom-field filters, checked in
// that order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_server_plugins/github/tasks/project_item_filters.hpp"
#include "vesk_server_plugins/github/tasks/project_items_records.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

// Filters in list order; an item must pass every one. Errors of apply pass through.
std::vector<ProjectItem> filter_items_by_custom_fields(const std::vector<ProjectItem>& items,
                                                       const std::optional<std::vector<CustomFieldFilter>>& filters);
// Inclusive text range on "created_at" or "updated_at"; a null bound is no bound.
std::vector<ProjectItem> filter_items_by_date(const std::vector<ProjectItem>& items, std::string_view date_field,
                                              const std::optional<std::string>& start_date,
                                              const std::optional<std::string>& end_date);

// The items `parameter` keeps, in board order.
std::vector<ProjectItem> filter_project_items(const std::vector<ProjectItem>& items,
                                              const GetItemsFromProjectParameter& parameter);

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
