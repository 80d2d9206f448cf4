/*
 * Loads a GitHub project board, filters it and posts either one page of items or a summary to the
 * callback URLs. The queued task takes its token from a sealed one-time hand-off, gets the board
 * from the cache or by walking GitHub's pages, and passes the items through status, type, date and
 * custom-field filters. The cache holds the unfiltered board, so one load can serve requests with
 * different filters. A custom filter is chosen by its "type" tag when the parameter is parsed and
 * is applied through a variant. An error during the run is posted in the same body shape and then
 * thrown on.
 */
#include "vesk_server_plugins/github/tasks/get_list_project_items_task.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/task.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/github/base/checked_count.hpp"
#include "vesk_server_plugins/github/base/dates.hpp"
#include "vesk_server_plugins/github/base/page_bounds.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/gql/connection.hpp"
#include "vesk_server_plugins/github/gql/query_data.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

using handler::model::DateTime;

namespace {

spdlog::logger& project_items_log() { return vesk_core::log::root(); }

// Folds only the letters A to Z, independent of the locale. Other bytes pass unchanged, so UTF-8
// text stays intact, but "É" and "é" remain different.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

// The record's text form in value errors: its members as name=value pairs.
std::string field_value_text(const gql::ProjectItemFieldValue& record) {
    const Json dumped = handler::model::ValueTraits<gql::ProjectItemFieldValue>::to_json(record);
    std::string text;
    for (const auto& [key, value] : dumped.items()) {
        if (!text.empty()) text += " ";
        // Texts are put in single quotes, as in name='Status'; other kinds appear as their JSON
        // text.
        text += key + "=" + (value.is_string() ? "'" + value.get<std::string>() + "'" : value.dump());
    }
    return text;
}

// Being noreturn, it lets callers end a branch with it and return no value. The text in what is
// appended directly, so it has to bring its own leading space.
[[noreturn]] void wrong_kind(const gql::ProjectItemFieldValue& record, const char* what) {
    throw vesk_core::ValueError("Field value " + field_value_text(record) + what);
}

// Two kinds of nothing are kept apart: a null pointer means the record is not a text kind, while a
// pointer to an empty optional means a text kind without a value. Single-select values count as
// text; dates and numbers do not.
const std::optional<std::string>* text_value(const gql::ProjectItemFieldValue& record) {
    if (const auto* select = std::get_if<gql::GQLProjectItemFieldSingleSelectValue>(&record)) return &select->value;
    if (const auto* text = std::get_if<gql::GQLProjectItemFieldTextValue>(&record)) return &text->value;
    return nullptr;
}

// Unlike text_value, this gives the same empty answer for a number field without a value and for a
// record of another kind.
std::optional<double> number_value(const gql::ProjectItemFieldValue& record) {
    if (const auto* number = std::get_if<gql::GQLProjectItemFieldNumberValue>(&record)) return number->value;
    return std::nullopt;
}

// Throws for a record of another kind and for a text field without a value; an empty text is
// accepted. The reference points into the record and is valid only as long as the record is.
const std::string& required_text(const gql::ProjectItemFieldValue& record) {
    const auto* text = text_value(record);
    if (text == nullptr || !*text) wrong_kind(record, " is not a string");
    return **text;
}

double required_number(const gql::ProjectItemFieldValue& record, const char* what) {
    const auto number = number_value(record);
    if (!number) wrong_kind(record, what);
    return *number;
}

// Treats an absent text and "" alike, so an empty bound or type in the request means no
// restriction.
bool non_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

// Instants in microseconds; a value without zone counts as UTC, so zoned and zone-less
// dates compare instead of failing.
std::int64_t instant(const DateTime& value) { return value.unix_micros(); }

// Gives the text under which a number is counted. A value less than 0.01 from a whole number is
// written as that number, so 2.995 and 3 both become "3", while 2.5 stays "2.5".
std::string number_text(double value) {
    const double nearest = std::round(value);
    if (std::fabs(value - nearest) < 0.01) {
        // The limit keeps the cast within the range of long long, beyond which its result would be
        // undefined. A negative zero, as from -0.004, comes out as "0".
        if (std::fabs(nearest) < 9.2e18) return std::to_string(static_cast<long long>(nearest) == 0 ? 0LL : static_cast<long long>(nearest));
        // The largest double has 309 digits before the point, so 400 characters hold any whole
        // value.
        char out[400];
        std::snprintf(out, sizeof out, "%.0f", nearest);
        return out;
    }
    char out[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so equal values get equal texts.
    const auto [end, error] = std::to_chars(out, out + sizeof out, value);
    std::string text(out, error == std::errc() ? end : out);
    // The "n" in the search set recognises "nan" and "inf", which must not get a decimal part.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

// Items are grouped by this text, so two values count as one when their texts are equal.
std::string summary_value_text(const gql::ProjectItemFieldValue& record) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            // A field that is present without a value is counted under "None" instead of being
            // left out.
            if (!kind.value) return "None";
            if constexpr (std::is_same_v<K, gql::GQLProjectItemFieldNumberValue>) {
                return number_text(*kind.value);
            } else if constexpr (std::is_same_v<K, gql::GQLProjectItemFieldDateValue>) {
                char out[16];
                // Only the day is written, as in 2024-03-07, so two times on the same day fall
                // under one count.
                std::snprintf(out, sizeof out, "%04d-%02d-%02d", kind.value->year, kind.value->month, kind.value->day);
                return out;
            } else {
                return *kind.value;
            }
        },
        record);
}

// Relies on every record kind having a member called name. The reference points into the record.
const std::string& field_name_of(const gql::ProjectItemFieldValue& record) {
    return std::visit([](const auto& kind) -> const std::string& { return kind.name; }, record);
}

// Only these two members can be filtered by date; another name is an error of the calling code,
// not of the request.
const std::string& item_member(const ProjectItem& item, std::string_view name) {
    if (name == "created_at") return item.created_at;
    if (name == "updated_at") return item.updated_at;
    throw std::invalid_argument("no date member " + std::string(name));
}

// Wraps the finished payload in a function that yields it with the URLs, then calls the wrapper at
// once. An absent URL list is passed on as an empty one.
void deliver(const Json& payload, const std::optional<std::vector<std::string>>& callback_urls) {
    common::with_callbacks([&]() { return std::pair<Json, std::vector<std::string>>(payload, callback_urls.value_or(std::vector<std::string>{})); })();
}

}  // namespace

// Parses into a local filter and assigns it only on success, so a failed parse leaves the output
// as it was and the errors stay in the context.
template <class F>
bool parse_filter_kind(const Json& input, CustomFieldFilter& out, handler::model::ValidationContext& context) {
    F filter{};
    if (!handler::model::parse_model(input, filter, context)) return false;
    out.root = std::move(filter);
    return true;
}

// These texts are the same as the tags that the union's parser compares with; a new kind needs
// both places changed. The return after the switch serves values outside the enumeration.
std::string_view to_string(FilterType type) noexcept {
    switch (type) {
        case FilterType::DATE_RANGE: return "date_range";
        case FilterType::STRING: return "string";
        case FilterType::STRING_LIST: return "string_list";
        case FilterType::NUMBER: return "number";
        case FilterType::NUMBER_LIST: return "number_list";
        case FilterType::NUMBER_RANGE: return "number_range";
    }
    return "";
}

// Names are compared without regard to ASCII case, so "status" finds "Status", and the first match
// wins. The pointer leads into the item and must not outlive it; null means the item lacks the
// field.
const gql::ProjectItemFieldValue* search_custom_field_value(const ProjectItem& item, std::string_view field_name) {
    const std::string wanted = lower(field_name);
    for (const auto& entry : item.field_values) {
        if (lower(field_name_of(entry.record)) == wanted) return &entry.record;
    }
    return nullptr;
}

// Both bounds are inclusive. An item without the field passes only when neither bound was given.
bool DateRangeFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return !from_date && !to_date;
    std::optional<DateTime> value;
    if (const auto* date = std::get_if<gql::GQLProjectItemFieldDateValue>(record); date && date->value) {
        value = date->value;
    } else if (const auto* text = text_value(*record); text && *text) {
        // A text or single-select field can serve as a date if its value can be read as one.
        value = base::parse_date(Json(**text));
    } else {
        // Also reached for a date or text field that holds no value. The error leaves the whole
        // filter run, so it does not merely drop this item.
        wrong_kind(*record, " is not a date");
    }
    const bool bounded = non_empty(from_date) || non_empty(to_date);
    if (!value) return !bounded;  // a text that is no date fails every bounded range
    if (non_empty(from_date)) {
        // A bound that cannot be read as a date is ignored. The comparison is strict, so a value
        // equal to the bound stays in.
        if (const auto lower_bound = base::parse_date(Json(*from_date)); lower_bound && instant(*value) < instant(*lower_bound)) {
            return false;
        }
    }
    if (non_empty(to_date)) {
        if (const auto upper_bound = base::parse_date(Json(*to_date)); upper_bound && instant(*value) > instant(*upper_bound)) {
            return false;
        }
    }
    return true;
}

// A missing field never matches, not even when the wanted value is "". Case matters unless
// ignore_case is set to true.
bool StringFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return false;
    const std::string& text = required_text(*record);
    return ignore_case.value_or(false) ? lower(text) == lower(value) : text == value;
}

bool StringListFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    // An "" in the list stands for having no such field. With ["", "Done"], items without the
    // field pass along with those marked "Done".
    if (record == nullptr) return values.empty() || std::find(values.begin(), values.end(), "") != values.end();
    // The kind is checked before the empty list is, so a number field raises an error even when no
    // values are asked for.
    const std::string& text = required_text(*record);
    if (values.empty()) return true;
    const bool fold = ignore_case.value_or(false);
    // The item's text is folded once, outside the search, and each candidate is folded only when
    // case is ignored.
    const std::string wanted = fold ? lower(text) : text;
    return std::any_of(values.begin(), values.end(),
                       [&](const std::string& candidate) { return (fold ? lower(candidate) : candidate) == wanted; });
}

// Compares the doubles exactly, without the rounding used for summaries: 2.995 does not match 3,
// although a summary counts both as "3".
bool NumberFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return false;
    return required_number(*record, " is not a number") == value;
}

// An empty list passes the items that lack the field. For an item that has it, the value must
// equal a listed one exactly.
bool NumberListFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return values.empty();
    const double number = required_number(*record, " is not a number list");
    return std::find(values.begin(), values.end(), number) != values.end();
}

bool NumberRangeFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return !from_value && !to_value;
    const double number = required_number(*record, " is not a number");
    if (from_value && number < *from_value) return false;
    if (to_value && number > *to_value) return false;
    return true;
}

// The variant knows its filter type, so no tag is compared here. Every alternative must offer
// apply, and an error it throws passes through to the caller.
bool CustomFieldFilter::apply(const ProjectItem& item) const {
    return std::visit([&](const auto& filter) { return filter.apply(item); }, root);
}

const std::string& CustomFieldFilter::field_name() const {
    return std::visit([](const auto& filter) -> const std::string& { return filter.field_name; }, root);
}

// Writes the held filter itself with no wrapper around it, as the union's parser expects the
// filter's members at the top level.
Json CustomFieldFilter::to_json() const {
    return std::visit([](const auto& filter) { return handler::model::model_to_json(filter); }, root);
}

GetItemsFromProjectParameter GetItemsFromProjectParameter::from_json(const Json& mapping) {
    return handler::model::parse<GetItemsFromProjectParameter>(mapping, Json::array({"parameter"}));
}

// The signature sends this form through the queue, and from_json reads it back in the task; the
// two must stay a matching pair.
Json GetItemsFromProjectParameter::to_json() const { return handler::model::model_to_json(*this); }

Json ProjectSummary::to_json() const { return handler::model::model_to_json(*this); }

// Built once and then shared by reference. The fragment's definition has to travel in the same
// text, because the nodes spread it by name. The names $org, $number and $cursor must match the
// variables set by the loader, and 100 is the largest page GitHub's GraphQL API allows.
const std::string& project_items_query() {
    static const std::string query = std::string(gql::PROJECT_ITEM_FRAGMENT) + "\n\n" +
                                     "\n"
                                     "query GetProjectItems($org: String!, $number: Int!, $cursor: String) {\n"
                                     "    organization(login: $org) {\n"
                                     "        projectV2(number: $number) {\n"
                                     "            items(first: 100, after: $cursor) {\n"
                                     "                pageInfo {\n"
                                     "                    hasNextPage\n"
                                     "                    endCursor\n"
                                     "                }\n"
                                     "                nodes {\n"
                                     "                    ...ProjectItemFragment\n"
                                     "                }\n"
                                     "            }\n"
                                     "        }\n"
                                     "    }\n"
                                     "}\n";
    return query;
}

// The filters are joined by "and": each one sees only what the earlier ones kept. The items keep
// their order, and without filters the whole list is copied.
std::vector<ProjectItem> filter_items_by_custom_fields(const std::vector<ProjectItem>& items,
                                                       const std::optional<std::vector<CustomFieldFilter>>& filters) {
    if (!filters || filters->empty()) return items;
    std::vector<ProjectItem> kept = items;
    for (const auto& filter : *filters) {
        std::vector<ProjectItem> next;
        for (auto& item : kept) {
            // The moved-from items stay behind in kept, which is replaced as soon as the pass is
            // over, so nothing reads them again.
            if (filter.apply(item)) next.push_back(std::move(item));
        }
        kept = std::move(next);
    }
    return kept;
}

// Dates are compared as plain texts, with inclusive bounds, so both sides need the same year-first
// form. A longer text sorts after its own beginning: "2024-03-01T09:00:00Z" passes a start of
// "2024-03-01".
std::vector<ProjectItem> filter_items_by_date(const std::vector<ProjectItem>& items, std::string_view date_field,
                                              const std::optional<std::string>& start_date,
                                              const std::optional<std::string>& end_date) {
    project_items_log().debug("Filtering items by '{}' with range: {} to {}", date_field, start_date.value_or("None"),
                              end_date.value_or("None"));
    std::vector<ProjectItem> kept;
    for (const auto& item : items) {
        const std::string& value = item_member(item, date_field);
        if (start_date && value < *start_date) continue;
        if (end_date && value > *end_date) continue;
        kept.push_back(item);
    }
    return kept;
}

// Counts in one pass, then sorts each field's values. Exclusion and grouping compare field names
// exactly, so unlike the custom filters they tell "status" from "Status".
ProjectSummary summarize_items(const std::vector<ProjectItem>& items, const std::vector<std::string>& excluded_fields) {
    // Field names and value texts in first-met order, with their counts.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::int64_t>>>> counts;
    for (const auto& item : items) {
        for (const auto& entry : item.field_values) {
            const std::string& name = field_name_of(entry.record);
            if (std::find(excluded_fields.begin(), excluded_fields.end(), name) != excluded_fields.end()) continue;
            auto field = std::find_if(counts.begin(), counts.end(), [&](const auto& known) { return known.first == name; });
            // Lists are searched instead of using a map, because a map sorted by key would lose
            // the first-met order.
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
    // Counts all items passed in, including those without a single field, so a field's counts may
    // add up to less than this total.
    summary.total_items = static_cast<std::int64_t>(items.size());
    for (auto& [name, values] : counts) {
        std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        ProjectSummaryField field{name, {}};
        for (const auto& [text, count] : values) field.summaries.value[text] = count;
        summary.summary_fields.push_back(std::move(field));
    }
    return summary;
}

// The page count is rounded up: 41 items at 20 a page give (41 + 19) / 20 = 3. No items give 0
// pages and no next page. The divisor per_page must be at least 1, which the callers ensure by
// sanitising it first.
Json project_page_meta(std::int64_t page, std::int64_t per_page, std::int64_t total) {
    const std::int64_t total_page = (total + per_page - 1) / per_page;
    return Json{{"page", page},        {"limit", per_page},        {"total", total},
                {"total_page", total_page}, {"has_next", page < total_page}, {"has_prev", page > 1}};
}

// Returns the whole board without filters. The key alone selects the cached copy, so the caller
// must use a different key for each board.
std::vector<ProjectItem> get_items_from_project_process(const std::string& organization, std::int64_t number,
                                                        const auth::AuthenticationScheme& auth_scheme,
                                                        const http::GithubAddresses& addresses,
                                                        const vesk_core::cache::CacheService& cache_service,
                                                        const std::string& key) {
    if (const auto cached = cache_service.get(key); cached && !cached->empty()) {
        const Json stored = common::deserialize_cache_data(*cached);
        // A stored empty array is a hit and gives an empty board. Stored data of another shape is
        // passed over, and the load below replaces it.
        if (stored.is_array()) {
            project_items_log().debug("Retrieved {} items from cache", stored.size());
            std::vector<ProjectItem> items;
            items.reserve(stored.size());
            // Cached entries have the shape written by model_dump, not GitHub's node shape, hence
            // a different reader from the one used in the page loop.
            for (const Json& entry : stored) items.push_back(ProjectItem::from_dict(entry));
            return items;
        }
    }
    std::vector<ProjectItem> items;
    // A null cursor asks for the first page. The other two variables stay the same through the
    // whole walk.
    Json variables{{"org", organization}, {"number", number}, {"cursor", nullptr}};
    vesk_core::http_client::PageWalk walk("GitHub", constant::MAX_PROJECT_ITEM_PAGES);
    for (;;) {
        // Any failure on a page fails the load: a partial board is never handed on.
        const Json data = gql::query_github_gql(auth_scheme, project_items_query(), variables, addresses);
        const Json& connection = gql::require_object(data, {"organization", "projectV2", "items"}, "GetProjectItems");
        const Json& page_info = gql::require_object(connection, {"pageInfo"}, "GetProjectItems");
        const auto nodes = connection.find("nodes");
        if (nodes == connection.end() || !nodes->is_array()) {
            throw std::runtime_error("GitHub's GetProjectItems answer holds no item list");
        }
        for (const Json& node : *nodes) items.push_back(ProjectItem::from_github(node));
        const auto next = page_info.find("hasNextPage");
        // Only a boolean true asks for another page; an absent flag or one of another kind ends
        // the walk.
        if (next == page_info.end() || !next->is_boolean() || !next->get<bool>()) break;
        const auto cursor = page_info.find("endCursor");
        // With more pages announced, a cursor is required: sending null again would fetch the
        // first page a second time.
        if (cursor == page_info.end() || !cursor->is_string()) {
            throw std::runtime_error("GitHub's GetProjectItems answer gives no new cursor");
        }
        // The walk hears of the cursor before the next request is sent, so an error it raises
        // stops the loop first.
        walk.advance(cursor->get_ref<const std::string&>());
        variables["cursor"] = *cursor;
    }
    // Reached only after the last page, so a failed load leaves the cache entry untouched.
    Json stored = Json::array();
    for (const auto& item : items) stored.push_back(item.model_dump());
    cache_service.set(key, common::serialize_cache_data(stored), constant::GITHUB_PROJECTS_DEFAULT_TTL);
    project_items_log().debug("Retrieved {} items, cached in {}", items.size(), key);
    return items;
}

// Narrows a copy of the board, so the caller's list stays whole. The total and the page are taken
// after all filters, and the posted result is also the returned one.
ProcessedItems process_items_from_project_request(const std::vector<ProjectItem>& items,
                                                  const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                                  std::int64_t per_page) {
    std::vector<ProjectItem> kept = items;
    // A status of "" is a real filter here and keeps only items with an empty status, whereas an
    // empty type below means no filter.
    if (parameter.status) {
        project_items_log().debug("Filtering by status: {}", *parameter.status);
        const std::string wanted = lower(*parameter.status);
        std::erase_if(kept, [&](const ProjectItem& item) { return lower(item.status) != wanted; });
    }
    if (non_empty(parameter.type_)) {
        project_items_log().debug("Filtering by type: {}", *parameter.type_);
        const std::string wanted = lower(*parameter.type_);
        std::erase_if(kept, [&](const ProjectItem& item) { return lower(item.type) != wanted; });
    }
    kept = filter_items_by_date(kept, "created_at", parameter.created_at_from, parameter.created_at_to);
    kept = filter_items_by_date(kept, "updated_at", parameter.updated_at_from, parameter.updated_at_to);
    kept = filter_items_by_custom_fields(kept, parameter.custom_fields_filter);

    ProcessedItems result;
    // A summary covers all the items that were kept; page and per_page play no part in it.
    if (parameter.summarize) {
        result = summarize_items(kept);
    } else {
        // Callers sanitise; a value below 1 that slips through is never divided by.
        page = base::get_sanitized_page(page);
        per_page = base::get_sanitized_per_page(per_page);
        const auto total = static_cast<std::int64_t>(kept.size());
        // A page so far out that its first index cannot be held starts past the end.
        const std::int64_t start = std::min(base::checked_product(page - 1, per_page).value_or(total), total);
        // With 41 items at 20 a page, page 3 runs from 40 to 41 and holds one item. Page 9 would
        // start at 160, is cut to 41 and comes out empty, so the iterators never pass the end.
        const std::int64_t end = std::min<std::int64_t>(start + per_page, total);
        project_items_log().debug("Pagination: {} total items, page {}, per_page {}", total, page, per_page);
        result = std::pair<std::vector<ProjectItem>, Json>(
            std::vector<ProjectItem>(kept.begin() + start, kept.begin() + end), project_page_meta(page, per_page, total));
    }
    // Runs after the filters, so an error thrown by one of them reaches the task before anything
    // is posted here.
    deliver(project_items_payload(result), parameter.callback_urls);
    return result;
}

// Both results share the outer shape of "data" and "meta"; a summary has no pages, so its meta is
// an empty object.
Json project_items_payload(const ProcessedItems& result) {
    if (const auto* summary = std::get_if<ProjectSummary>(&result)) {
        return Json{{"data", summary->to_json()}, {"meta", Json::object()}};
    }
    // Index 0 is the pair of items and meta, so this line depends on the order of the alternatives
    // in ProcessedItems.
    const auto& [items, meta] = std::get<0>(result);
    Json data = Json::array();
    for (const auto& item : items) data.push_back(handler::model::model_to_json(item));
    return Json{{"data", std::move(data)}, {"meta", meta}};
}

// Gives receivers the shape they would get on success, with no items and the reason under
// "errors". The summary form has no page data, only the errors.
Json failed_project_items_payload(const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                  std::int64_t per_page, const std::string& error) {
    if (parameter.summarize) {
        return Json{{"data", ProjectSummary{}.to_json()}, {"meta", Json{{"errors", Json::array({error})}}}};
    }
    // Sanitising comes first because the page count divides by per_page, and the failure may be
    // reported with the values as they were requested.
    Json meta = project_page_meta(base::get_sanitized_page(page), base::get_sanitized_per_page(per_page), 0);
    meta["errors"] = Json::array({error});
    return Json{{"data", Json::array()}, {"meta", std::move(meta)}};
}

// The token is stored as a serialised JSON text, which the task undoes after opening it. Saving
// and loading must use the same label.
void save_project_items_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                              const std::string& auth_schema_key, std::string_view token) {
    common::save_sealed_hand_off(cache, config, auth_schema_key, common::serialize_cache_data(Json(std::string(token))),
                                 std::chrono::seconds(constant::GITHUB_PROJECTS_DEFAULT_TTL),
                                 PROJECT_ITEMS_HAND_OFF_KEY_LABEL);
}

// The values are bound by position, so their order must be that of the registered parameters. Only
// the key of the token travels in the message, not the token itself.
vesk_core::tasks::Signature project_items_signature(const std::string& organization, std::int64_t number,
                                                    const std::string& auth_schema_key, const std::string& item_key,
                                                    const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                                    std::int64_t per_page) {
    return vesk_core::tasks::signature(
        std::string(GET_ITEMS_FROM_PROJECT_TASK),
        Json::array({organization, number, auth_schema_key, item_key, parameter.to_json(), page, per_page}));
}

// Opens the token, loads the board and, if anyone is waiting, filters and posts it. An error
// inside the try block is posted to the callback URLs before it is thrown on.
Json get_items_from_project_task(vesk_core::tasks::Task& task, const Json& arguments) {
    // Parsed outside the try block because the handler needs the parameter, the page and the page
    // size to build the failure body. An error in these three lines is therefore thrown without a
    // post.
    const auto parameter = GetItemsFromProjectParameter::from_json(arguments.at("parameter"));
    const std::int64_t page = arguments.at("page").get<std::int64_t>();
    const std::int64_t per_page = arguments.at("per_page").get<std::int64_t>();
    try {
        const auto& cache = *task.app().cache_service();
        const auto& config = *task.app().config_service();
        const std::string auth_schema_key = arguments.at("auth_schema_key").get<std::string>();
        std::string opened;
        try {
            opened = common::load_sealed_hand_off(cache, config, auth_schema_key, PROJECT_ITEMS_HAND_OFF_KEY_LABEL);
        } catch (...) {
            // The hand-off is used once: it is removed whether or not it could be opened. The
            // rethrow goes on to the outer handler, which tells the callers.
            cache.delete_key(auth_schema_key);
            throw;
        }
        cache.delete_key(auth_schema_key);
        const Json token = common::deserialize_cache_data(opened);
        // If the opened data does not decode to a JSON text, the opened text itself is used as the
        // token.
        const auth::BearerTokenAuthentication credential(token.is_string() ? token.get<std::string>() : opened);
        const auto items = get_items_from_project_process(
            arguments.at("organization").get<std::string>(), arguments.at("number").get<std::int64_t>(), credential,
            http::GithubAddresses::from_config(config), cache, arguments.at("item_key").get<std::string>());
        // Without callback URLs the task only fills the cache, and the filters are not run at all.
        if (parameter.callback_urls && !parameter.callback_urls->empty()) {
            process_items_from_project_request(items, parameter, page, per_page);
        }
        return nullptr;
    } catch (...) {
        const std::string reason = vesk_core::tasks::describe_exception(std::current_exception());
        project_items_log().error("Error loading project items: {}", reason);
        // The task is not retried: its callers hear of the failure now or never.
        deliver(failed_project_items_payload(parameter, page, per_page, reason), parameter.callback_urls);
        // Thrown on after the post, so the task itself also ends in failure instead of looking
        // finished.
        throw;
    }
}

namespace {

// The parameter order here gives meaning to the positions in project_items_signature; the two
// change together.
const vesk_core::tasks::TaskRegistrar project_items_registrar{
    {.name = std::string(GET_ITEMS_FROM_PROJECT_TASK),
     .parameters = {"organization", "number", "auth_schema_key", "item_key", "parameter", "page", "per_page"},
     .options = {.max_retries = 3},
     .body = &get_items_from_project_task}};

}  // namespace

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task

namespace vesk_server_plugins::handler::model {

namespace project_filters = github::tasks::get_list_project_items_task;

// The schema is built on the first call and kept. It must list the same six kinds as the parser
// below.
TypeRef ValueTraits<project_filters::CustomFieldFilter>::type() {
    static const TypeRef t = union_of(
        {ValueTraits<project_filters::DateRangeFilter>::type(), ValueTraits<project_filters::StringFilter>::type(),
         ValueTraits<project_filters::StringListFilter>::type(), ValueTraits<project_filters::NumberFilter>::type(),
         ValueTraits<project_filters::NumberListFilter>::type(), ValueTraits<project_filters::NumberRangeFilter>::type()});
    return t;
}

// The tag alone decides which filter is parsed, so a mistake gives the errors of that one kind and
// not of all six. On failure the output keeps its old value.
bool ValueTraits<project_filters::CustomFieldFilter>::parse(const Json& input, project_filters::CustomFieldFilter& out,
                                                            ValidationContext& context, const Constraints*) {
    using Parse = bool (*)(const Json&, project_filters::CustomFieldFilter&, ValidationContext&);
    if (!input.is_object()) {
        context.add_error("model_attributes_type", "Input should be a valid dictionary or object to extract fields from");
        return false;
    }
    const auto tag = input.find("type");
    // Without a text under "type" no kind can be chosen, so parsing stops before other members are
    // looked at.
    if (tag == input.end() || !tag->is_string()) {
        context.add_error("union_tag_not_found", "Unable to extract tag using discriminator 'type'");
        return false;
    }
    const std::string& name = tag->get_ref<const std::string&>();
    // The tags are all different, so at most one line sets the pointer. Matching is exact:
    // "String" stays unmatched and is refused below.
    Parse parse_as = nullptr;
    if (name == "date_range") parse_as = &project_filters::parse_filter_kind<project_filters::DateRangeFilter>;
    if (name == "string") parse_as = &project_filters::parse_filter_kind<project_filters::StringFilter>;
    if (name == "string_list") parse_as = &project_filters::parse_filter_kind<project_filters::StringListFilter>;
    if (name == "number") parse_as = &project_filters::parse_filter_kind<project_filters::NumberFilter>;
    if (name == "number_list") parse_as = &project_filters::parse_filter_kind<project_filters::NumberListFilter>;
    if (name == "number_range") parse_as = &project_filters::parse_filter_kind<project_filters::NumberRangeFilter>;
    if (parse_as == nullptr) {
        context.add_error("union_tag_invalid",
                          "Input tag '" + name +
                              "' found using 'type' does not match any of the expected tags: 'date_range', 'string', "
                              "'string_list', 'number', 'number_list', 'number_range'");
        return false;
    }
    // Filter values of the wrong JSON kind are refused, not converted.
    StrictScope strict(context, true);
    // Puts the tag into the location of the errors found below. Both scopes are named objects
    // because they must last until the parse returns; an unnamed temporary would end on its own
    // line.
    LocScope at(context, name);
    return parse_as(input, out, context);
}

}  // namespace vesk_server_plugins::handler::model
