/*
 * Turns the kept items into the answer's JSON, either as one page or as counts per field.
 * cut_project_page clamps the page to the list and pairs its items with project_page_meta, while
 * summarize_items tallies the texts that summary_value_text makes of the field values.
 * project_items_payload then wraps whichever of the two it is given under "data" and "meta".
 * failed_project_items_payload builds the same shapes without items, so a reader finds the same
 * members after a failure.
 */
#include "vesk_server_plugins/github/tasks/project_items_payload.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/github/base/checked_count.hpp"
#include "vesk_server_plugins/github/base/dates.hpp"
#include "vesk_server_plugins/github/base/page_bounds.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

namespace {

spdlog::logger& payload_log() { return vesk_core::log::root(); }

// A value less than 0.01 away from a whole number is written as that number, so 2.995 gives "3"
// while 2.98 stays "2.98". NaN and the infinities fail that comparison, as their difference is
// NaN, and reach to_chars below.
std::string number_text(double value) {
    const double nearest = std::round(value);
    if (std::fabs(value - nearest) < 0.01) {
        // The bound keeps the cast inside long long, whose largest value is about 9.22e18; casting
        // a larger double would be undefined.
        if (std::fabs(nearest) < 9.2e18) return std::to_string(static_cast<long long>(nearest) == 0 ? 0LL : static_cast<long long>(nearest));
        // The largest double has 309 digits before the point, so sign and terminator fit as well.
        char out[400];
        std::snprintf(out, sizeof out, "%.0f", nearest);
        return out;
    }
    char out[64];
    const auto [end, error] = std::to_chars(out, out + sizeof out, value);
    std::string text(out, error == std::errc() ? end : out);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

std::string summary_value_text(const gql::ProjectItemFieldValue& record) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            // Tested before the branches below, each of which dereferences the value. A field
            // without a value is thus counted too, under "None".
            if (!kind.value) return "None";
            if constexpr (std::is_same_v<K, gql::GQLProjectItemFieldNumberValue>) {
                return number_text(*kind.value);
            } else if constexpr (std::is_same_v<K, gql::GQLProjectItemFieldDateValue>) {
                return base::calendar_date(*kind.value);
            } else {
                return *kind.value;
            }
        },
        record);
}

}  // namespace

// Counts field values, not items, in lists searched from the front instead of a map, because a map
// would lose the first-met order. Each name and text is looked up linearly, so the cost grows with
// the number of different texts.
ProjectSummary summarize_items(const std::vector<ProjectItem>& items, const std::vector<std::string>& excluded_fields) {
    // Field names and value texts in first-met order, with their counts.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::int64_t>>>> counts;
    for (const auto& item : items) {
        for (const auto& entry : item.field_values) {
            const std::string& name = field_name_of(entry.record);
            if (std::find(excluded_fields.begin(), excluded_fields.end(), name) != excluded_fields.end()) continue;
            auto field = std::find_if(counts.begin(), counts.end(), [&](const auto& known) { return known.first == name; });
            // insert may reallocate `counts`, so the iterator it returns replaces the old one
            // before it is used below.
            if (field == counts.end()) field = counts.insert(counts.end(), {name, {}});
            const std::string text = summary_value_text(entry.record);
            auto value = std::find_if(field->second.begin(), field->second.end(),
                                      [&](const auto& known) { return known.first == text; });
            if (value == field->second.end()) {
                field->second.emplace_back(text, 1);
            } else {
                ++value->second;
            }
        }
    }
    ProjectSummary summary;
    // Every item counts here, even one whose fields are all excluded or that has none.
    summary.total_items = static_cast<std::int64_t>(items.size());
    for (auto& [name, values] : counts) {
        std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        ProjectSummaryField field{name, {}};
        for (const auto& [text, count] : values) field.summaries.value[text] = count;
        summary.summary_fields.push_back(std::move(field));
    }
    return summary;
}

// `per_page` must be at least 1, as it divides. The division rounds up: 61 items at 30 a page give
// (61 + 29) / 30 = 3 pages. With no items there are 0 pages, and page 1 has neither a next nor a
// previous one.
Json project_page_meta(std::int64_t page, std::int64_t per_page, std::int64_t total) {
    const std::int64_t total_page = (total + per_page - 1) / per_page;
    return Json{{"page", page},        {"limit", per_page},        {"total", total},
                {"total_page", total_page}, {"has_next", page < total_page}, {"has_prev", page > 1}};
}

std::pair<std::vector<ProjectItem>, Json> cut_project_page(const std::vector<ProjectItem>& items, std::int64_t page,
                                                           std::int64_t per_page) {
    // Callers sanitise; a value below 1 that slips through is never divided by.
    page = base::get_sanitized_page(page);
    per_page = base::get_sanitized_per_page(per_page);
    const auto total = static_cast<std::int64_t>(items.size());
    // A page so far out that its first index cannot be held starts past the end.
    const std::int64_t start = std::min(base::checked_product(page - 1, per_page).value_or(total), total);
    // Both ends are clamped to the list. Of 61 items at 30 a page, page 3 runs from 60 to 61 and
    // holds one item; page 5 would start at 120, is pulled back to 61 and comes out empty.
    const std::int64_t end = std::min<std::int64_t>(start + per_page, total);
    payload_log().debug("Pagination: {} total items, page {}, per_page {}", total, page, per_page);
    // The meta carries the sanitised page and size, which may differ from those asked for.
    return {std::vector<ProjectItem>(items.begin() + start, items.begin() + end), project_page_meta(page, per_page, total)};
}

Json project_items_payload(const ProcessedItems& result) {
    if (const auto* summary = std::get_if<ProjectSummary>(&result)) {
        return Json{{"data", summary->to_json()}, {"meta", Json::object()}};
    }
    const auto& [items, meta] = std::get<0>(result);
    Json data = Json::array();
    for (const auto& item : items) data.push_back(handler::model::model_to_json(item));
    return Json{{"data", std::move(data)}, {"meta", meta}};
}

Json failed_project_items_payload(const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                  std::int64_t per_page, const std::string& error) {
    if (parameter.summarize) {
        return Json{{"data", ProjectSummary{}.to_json()}, {"meta", Json{{"errors", Json::array({error})}}}};
    }
    // The sanitised size keeps the division in project_page_meta away from zero. The total is 0,
    // so page 2 of a failed load reports no next page but still a previous one.
    Json meta = project_page_meta(base::get_sanitized_page(page), base::get_sanitized_per_page(per_page), 0);
    meta["errors"] = Json::array({error});
    return Json{{"data", Json::array()}, {"meta", std::move(meta)}};
}

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
