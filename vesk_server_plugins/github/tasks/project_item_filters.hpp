#pragma once
// The custom-field filters of a board's items: one record per kind of filter (a date
// range, a text, a list of texts, a number, a list of numbers, a number range), read
// from JSON by its "type" member, each with its own rule of which items pass.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/entities/project.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

using vesk_core::Json;
using entities::ProjectItem;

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
#undef VESK_FILTER_F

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

// A board's texts compared ignoring case: ASCII letters folded, every other byte kept.
std::string fold_case(std::string_view text);
// The name of the field a field value belongs to.
const std::string& field_name_of(const gql::ProjectItemFieldValue& record);

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
