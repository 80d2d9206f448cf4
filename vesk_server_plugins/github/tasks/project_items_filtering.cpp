/*
 * Narrows a board's items step by step, each filter working on what the one before it left, so the
 * items stay in their order. filter_project_items runs the whole chain: status and type erase from
 * its own copy, then the two date ranges and the custom-field filters each build a new list. The
 * caller's list is only read.
 */
#include "vesk_server_plugins/github/tasks/project_items_filtering.hpp"

#include <stdexcept>

#include "vesk_core/log/log.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

namespace {

spdlog::logger& filtering_log() { return vesk_core::log::root(); }

// The reference points into `item` and lives no longer than it. Any name but these two is refused,
// though only once there is an item to read.
const std::string& item_member(const ProjectItem& item, std::string_view name) {
    if (name == "created_at") return item.created_at;
    if (name == "updated_at") return item.updated_at;
    throw std::invalid_argument("no date member " + std::string(name));
}

}  // namespace

std::vector<ProjectItem> filter_items_by_custom_fields(const std::vector<ProjectItem>& items,
                                                       const std::optional<std::vector<CustomFieldFilter>>& filters) {
    if (!filters || filters->empty()) return items;
    std::vector<ProjectItem> kept = items;
    for (const auto& filter : *filters) {
        std::vector<ProjectItem> next;
        for (auto& item : kept) {
            // An item is moved on only after apply has returned true, and `kept` is replaced
            // below, so a moved-from item is not read again.
            if (filter.apply(item)) next.push_back(std::move(item));
        }
        kept = std::move(next);
    }
    return kept;
}

std::vector<ProjectItem> filter_items_by_date(const std::vector<ProjectItem>& items, std::string_view date_field,
                                              const std::optional<std::string>& start_date,
                                              const std::optional<std::string>& end_date) {
    filtering_log().debug("Filtering items by '{}' with range: {} to {}", date_field, start_date.value_or("None"),
                              end_date.value_or("None"));
    std::vector<ProjectItem> kept;
    for (const auto& item : items) {
        const std::string& value = item_member(item, date_field);
        // Compared byte by byte, not as instants as in DateRangeFilter: a start of "2024-01-31"
        // keeps "2024-01-31T10:00:00Z", because a longer text with the same beginning sorts later.
        if (start_date && value < *start_date) continue;
        if (end_date && value > *end_date) continue;
        kept.push_back(item);
    }
    return kept;
}

std::vector<ProjectItem> filter_project_items(const std::vector<ProjectItem>& items,
                                              const GetItemsFromProjectParameter& parameter) {
    std::vector<ProjectItem> kept = items;
    // An empty status still filters and keeps the items whose status is empty, while an empty type
    // below filters nothing.
    if (parameter.status) {
        filtering_log().debug("Filtering by status: {}", *parameter.status);
        const std::string wanted = fold_case(*parameter.status);
        std::erase_if(kept, [&](const ProjectItem& item) { return fold_case(item.status) != wanted; });
    }
    if (parameter.type_ && !parameter.type_->empty()) {
        filtering_log().debug("Filtering by type: {}", *parameter.type_);
        const std::string wanted = fold_case(*parameter.type_);
        std::erase_if(kept, [&](const ProjectItem& item) { return fold_case(item.type) != wanted; });
    }
    kept = filter_items_by_date(kept, "created_at", parameter.created_at_from, parameter.created_at_to);
    kept = filter_items_by_date(kept, "updated_at", parameter.updated_at_from, parameter.updated_at_to);
    return filter_items_by_custom_fields(kept, parameter.custom_fields_filter);
}

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
