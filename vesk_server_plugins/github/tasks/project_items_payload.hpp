#pragma once
// What a board's request answers with: one page of the kept items with its meta, or the
// summary of the kept items, and the payload each makes; also the payload of a load
// that failed.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/tasks/project_items_records.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

// Counts per field name and value text, excluding `excluded_fields` exactly.
ProjectSummary summarize_items(const std::vector<ProjectItem>& items,
                               const std::vector<std::string>& excluded_fields = {"Title", "Description"});

// {"page", "limit", "total", "total_page", "has_next", "has_prev"}.
Json project_page_meta(std::int64_t page, std::int64_t per_page, std::int64_t total);

// The items of page `page` (`per_page` a page) with their meta; page and per_page below
// 1 read as 1 and the default 30.
std::pair<std::vector<ProjectItem>, Json> cut_project_page(const std::vector<ProjectItem>& items, std::int64_t page,
                                                           std::int64_t per_page);

using ProcessedItems = std::variant<std::pair<std::vector<ProjectItem>, Json>, ProjectSummary>;

// The payload {"data": items or summary (JSON form), "meta": meta}.
Json project_items_payload(const ProcessedItems& result);
// The payload of a load that failed: no items, the empty page's meta, "errors": [text]
// (with summarize: the empty summary, meta {"errors": [text]}).
Json failed_project_items_payload(const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                  std::int64_t per_page, const std::string& error);

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
