#pragma once
// The items of a Projects V2 board: the custom-field filters, the request parameter and
// summary records, the board query, and the task that loads a board on a worker.
//
// A board is read 100 items a page (GetProjectItems with the organisation, the number
// and the cursor as variables only) until hasNextPage is false, and cached whole for
// 10800 s ("[]" too). A transport failure on any page fails the load: nothing is
// cached. The request processing filters by status, type, the created and updated
// ranges and the custom fields, in that order, then cuts a page with its meta or counts
// a summary, and POSTs {"data", "meta"} to the callback URLs. The task reads the sealed
// credential hand-off once and deletes it; without callback URLs it only fills the
// cache; when it fails for good the callbacks get the empty page's meta plus
// "errors": [text].
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_server_plugins/github/entities/project.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_core {
class ConfigService;
namespace cache { class CacheService; }
namespace tasks { class Task; }
}  // namespace vesk_core

namespace vesk_server_plugins::auth {
class AuthenticationScheme;
}

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

using vesk_core::Json;
using entities::ProjectItem;

inline constexpr std::string_view GET_ITEMS_FROM_PROJECT_TASK =
    "vesk_server_plugins.github.tasks.get_list_project_items_task.get_items_from_project_task";
// The board credential hand-off is sealed under this label's key.
inline constexpr std::string_view PROJECT_ITEMS_HAND_OFF_KEY_LABEL = "github.project_items.hand_off";

// Filter type enum for discriminated union.
enum class FilterType { DATE_RANGE, STRING, STRING_LIST, NUMBER, NUMBER_LIST, NUMBER_RANGE };
constexpr auto describe_enum(FilterType) {
    using handler::model::value;
    return handler::model::enumeration<FilterType>(
               value(FilterType::DATE_RANGE, "date_range"), value(FilterType::STRING, "string"),
               value(FilterType::STRING_LIST, "string_list"), value(FilterType::NUMBER, "number"),
               value(FilterType::NUMBER_LIST, "number_list"), value(FilterType::NUMBER_RANGE, "number_range"))
        .description("Filter type enum for discriminated union.");
}
std::string_view to_string(FilterType type) noexcept;

namespace detail {
// The `type` of a filter holds its own kind only.
template <FilterType Kind>
constexpr auto only_kind = [](FilterType type) {
    if (type != Kind) throw std::invalid_argument("Input should be '" + std::string(to_string(Kind)) + "'");
};
}  // namespace detail

#define VESK_FILTER_F(TYPE, MEMBER) handler::model::field(&TYPE::MEMBER, #MEMBER)
#define VESK_FILTER_HEAD(TYPE, KIND)                                                                 \
    VESK_FILTER_F(TYPE, field_name).description("Name of the custom field"),                         \
        VESK_FILTER_F(TYPE, type).default_value(FilterType::KIND).validator(detail::only_kind<FilterType::KIND>)

// Filter items by a date range.
struct DateRangeFilter {
    std::string field_name;
    FilterType type = FilterType::DATE_RANGE;
    std::optional<std::string> from_date;
    std::optional<std::string> to_date;
    static constexpr const char* model_description =
        "Filter items by a date range.\n\nArgs:\n    from_date: Start date of the range\n    to_date: End date of the range";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_HEAD(DateRangeFilter, DATE_RANGE),
        VESK_FILTER_F(DateRangeFilter, from_date).description("Start date of the range"),
        VESK_FILTER_F(DateRangeFilter, to_date).description("End date of the range"));
    // Dates are compared as instants, a value or bound without zone read as UTC. A
    // field text that does not read as a date fails every range that has a bound.
    bool apply(const ProjectItem& item) const;
    friend bool operator==(const DateRangeFilter&, const DateRangeFilter&) = default;
};

struct StringFilter {
    std::string field_name;
    FilterType type = FilterType::STRING;
    std::string value;
    std::optional<bool> ignore_case = true;
    static constexpr const char* model_description = "Filter items by string value.";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_HEAD(StringFilter, STRING), VESK_FILTER_F(StringFilter, value).description("Value to filter by"),
        VESK_FILTER_F(StringFilter, ignore_case).default_value(true).description("Ignore case when filtering"));
    bool apply(const ProjectItem& item) const;
    friend bool operator==(const StringFilter&, const StringFilter&) = default;
};

struct StringListFilter {
    std::string field_name;
    FilterType type = FilterType::STRING_LIST;
    std::vector<std::string> values;
    std::optional<bool> ignore_case = true;
    static constexpr const char* model_description = "Filter items by a list of string values.";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_HEAD(StringListFilter, STRING_LIST),
        VESK_FILTER_F(StringListFilter, values)
            .default_factory([] { return std::vector<std::string>{}; })
            .description("List of values to filter by"),
        VESK_FILTER_F(StringListFilter, ignore_case).default_value(true).description("Ignore case when filtering"));
    bool apply(const ProjectItem& item) const;
    friend bool operator==(const StringListFilter&, const StringListFilter&) = default;
};

struct NumberFilter {
    std::string field_name;
    FilterType type = FilterType::NUMBER;
    double value = 0;
    static constexpr const char* model_description = "Filter items by a number.\n\nArgs:\n    value: Value to filter by";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_HEAD(NumberFilter, NUMBER), VESK_FILTER_F(NumberFilter, value).description("Value to filter by"));
    bool apply(const ProjectItem& item) const;
    friend bool operator==(const NumberFilter&, const NumberFilter&) = default;
};

struct NumberListFilter {
    std::string field_name;
    FilterType type = FilterType::NUMBER_LIST;
    std::vector<double> values;
    static constexpr const char* model_description =
        "Filter items by a list of numbers.\n\nArgs:\n    values: List of values to filter by";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_HEAD(NumberListFilter, NUMBER_LIST),
        VESK_FILTER_F(NumberListFilter, values)
            .default_factory([] { return std::vector<double>{}; })
            .description("List of values to filter by"));
    bool apply(const ProjectItem& item) const;
    friend bool operator==(const NumberListFilter&, const NumberListFilter&) = default;
};

struct NumberRangeFilter {
    std::string field_name;
    FilterType type = FilterType::NUMBER_RANGE;
    std::optional<double> from_value;
    std::optional<double> to_value;
    static constexpr const char* model_description =
        "Filter items by a number range. If none of the value is provided, will always return True.\n\nArgs:\n"
        "    from_value: Start value of the range. If not provided, will ignore the lower bound.\n"
        "    to_value: End value of the range. If not provided, will ignore the upper bound.";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_HEAD(NumberRangeFilter, NUMBER_RANGE),
        VESK_FILTER_F(NumberRangeFilter, from_value)
            .description("Start value of the range. If not provided, will ignore the lower bound."),
        VESK_FILTER_F(NumberRangeFilter, to_value)
            .description("End value of the range. If not provided, will ignore the upper bound."));
    bool apply(const ProjectItem& item) const;
    friend bool operator==(const NumberRangeFilter&, const NumberRangeFilter&) = default;
};

#undef VESK_FILTER_HEAD

using FilterUnion =
    std::variant<DateRangeFilter, StringFilter, StringListFilter, NumberFilter, NumberListFilter, NumberRangeFilter>;

// Root model for all filter types that uses discriminated union: the member "type"
// decides which filter is built, and only that filter's rules apply. Its JSON form is
// the wrapped filter's object, every member written, defaults included.
struct CustomFieldFilter {
    FilterUnion root;
    // Apply the filter to the item. vesk_core::ValueError "Field value <record> is not a
    // date/string/number/number list" for a field of another kind.
    bool apply(const ProjectItem& item) const;
    // Get the field name.
    const std::string& field_name() const;
    Json to_json() const;
    friend bool operator==(const CustomFieldFilter&, const CustomFieldFilter&) = default;
};

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task

namespace vesk_server_plugins::handler::model {
// A filter object read by its "type" member: no "type", or one that names no kind, is
// refused at the filter's place in the list.
template <>
struct ValueTraits<github::tasks::get_list_project_items_task::CustomFieldFilter> {
    static TypeRef type();
    static bool parse(const Json& input, github::tasks::get_list_project_items_task::CustomFieldFilter& out,
                      ValidationContext& context, const Constraints* c);
    static Json to_json(const github::tasks::get_list_project_items_task::CustomFieldFilter& value) {
        return value.to_json();
    }
};
}  // namespace vesk_server_plugins::handler::model

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

// The first field value whose name equals `field_name` ignoring case, or null.
const gql::ProjectItemFieldValue* search_custom_field_value(const ProjectItem& item, std::string_view field_name);

// Get items from project parameter.
struct GetItemsFromProjectParameter {
    std::optional<std::string> status;
    std::optional<std::string> type_;
    std::optional<std::string> created_at_from;
    std::optional<std::string> created_at_to;
    std::optional<std::string> updated_at_from;
    std::optional<std::string> updated_at_to;
    std::optional<std::vector<CustomFieldFilter>> custom_fields_filter;
    bool summarize = false;
    std::optional<std::vector<std::string>> callback_urls;

    static constexpr const char* model_description = "Get items from project parameter.";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_F(GetItemsFromProjectParameter, status), VESK_FILTER_F(GetItemsFromProjectParameter, type_),
        VESK_FILTER_F(GetItemsFromProjectParameter, created_at_from),
        VESK_FILTER_F(GetItemsFromProjectParameter, created_at_to),
        VESK_FILTER_F(GetItemsFromProjectParameter, updated_at_from),
        VESK_FILTER_F(GetItemsFromProjectParameter, updated_at_to),
        VESK_FILTER_F(GetItemsFromProjectParameter, custom_fields_filter),
        VESK_FILTER_F(GetItemsFromProjectParameter, summarize).default_value(false),
        VESK_FILTER_F(GetItemsFromProjectParameter, callback_urls));

    // Validation of the transport form (members not declared dropped); throws
    // vesk_core::RequestValidationError located under "parameter".
    static GetItemsFromProjectParameter from_json(const Json& mapping);
    Json to_json() const;
    friend bool operator==(const GetItemsFromProjectParameter&, const GetItemsFromProjectParameter&) = default;
};

struct ProjectSummaryField {
    std::string field_name;
    handler::model::JsonObject summaries;
    static constexpr const char* model_description = "Project summary field.";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_F(ProjectSummaryField, field_name).description("Field name"),
        VESK_FILTER_F(ProjectSummaryField, summaries).description("Dictionary value"));
    friend bool operator==(const ProjectSummaryField&, const ProjectSummaryField&) = default;
};

struct ProjectSummary {
    std::int64_t total_items = 0;
    std::vector<ProjectSummaryField> summary_fields;
    static constexpr const char* model_description = "Project summary.";
    static constexpr auto fields = handler::model::fields(
        VESK_FILTER_F(ProjectSummary, total_items).description("Total number of items in the project"),
        VESK_FILTER_F(ProjectSummary, summary_fields).description("Summary fields"));
    Json to_json() const;
    friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
};

#undef VESK_FILTER_F

// PROJECT_ITEM_FRAGMENT, "\n\n", then the GetProjectItems operation.
const std::string& project_items_query();

// Filters in list order; an item must pass every one. Errors of apply pass through.
std::vector<ProjectItem> filter_items_by_custom_fields(const std::vector<ProjectItem>& items,
                                                       const std::optional<std::vector<CustomFieldFilter>>& filters);
// Inclusive text range on "created_at" or "updated_at"; a null bound is no bound.
std::vector<ProjectItem> filter_items_by_date(const std::vector<ProjectItem>& items, std::string_view date_field,
                                              const std::optional<std::string>& start_date,
                                              const std::optional<std::string>& end_date);

// Counts per field name and value text, excluding `excluded_fields` exactly.
ProjectSummary summarize_items(const std::vector<ProjectItem>& items,
                               const std::vector<std::string>& excluded_fields = {"Title", "Description"});

// {"page", "limit", "total", "total_page", "has_next", "has_prev"}.
Json project_page_meta(std::int64_t page, std::int64_t per_page, std::int64_t total);

// The whole board: from the entry under `key` when present, else paged from GitHub and
// cached for 10800 s. Any failure on a page ends the load with that error, caching
// nothing; so does a cursor GitHub gave before or a board longer than
// constant::MAX_PROJECT_ITEM_PAGES pages (vesk_core::OutsideAnswerError, 502).
std::vector<ProjectItem> get_items_from_project_process(const std::string& organization, std::int64_t number,
                                                        const auth::AuthenticationScheme& auth_scheme,
                                                        const http::GithubAddresses& addresses,
                                                        const vesk_core::cache::CacheService& cache_service,
                                                        const std::string& key);

using ProcessedItems = std::variant<std::pair<std::vector<ProjectItem>, Json>, ProjectSummary>;

// Filters, then the page (page and per_page below 1 read as 1 and the default 30) or
// the summary, which is POSTed to the callback URLs with meta {} and returned.
ProcessedItems process_items_from_project_request(const std::vector<ProjectItem>& items,
                                                  const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                                  std::int64_t per_page);

// The payload {"data": items or summary (JSON form), "meta": meta}.
Json project_items_payload(const ProcessedItems& result);
// The payload of a load that failed: no items, the empty page's meta, "errors": [text]
// (with summarize: the empty summary, meta {"errors": [text]}).
Json failed_project_items_payload(const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                  std::int64_t per_page, const std::string& error);

// Seals the token under `auth_schema_key` (10800 s); the task takes it once.
void save_project_items_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                              const std::string& auth_schema_key, std::string_view token);

// (organization, number, auth_schema_key, item_key, parameter, page, per_page).
vesk_core::tasks::Signature project_items_signature(const std::string& organization, std::int64_t number,
                                                    const std::string& auth_schema_key, const std::string& item_key,
                                                    const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                                    std::int64_t per_page);

Json get_items_from_project_task(vesk_core::tasks::Task& task, const Json& arguments);

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
