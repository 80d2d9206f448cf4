#include "vesk_server_plugins/github/tasks/project_item_filters.hpp"

#include <algorithm>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/github/base/dates.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

using handler::model::DateTime;

namespace {

// The record's text form in value errors: its members as name=value pairs.
std::string field_value_text(const gql::ProjectItemFieldValue& record) {
    const Json dumped = handler::model::ValueTraits<gql::ProjectItemFieldValue>::to_json(record);
    std::string text;
    for (const auto& [key, value] : dumped.items()) {
        if (!text.empty()) text += " ";
        text += key + "=" + (value.is_string() ? "'" + value.get<std::string>() + "'" : value.dump());
    }
    return text;
}

[[noreturn]] void wrong_kind(const gql::ProjectItemFieldValue& record, const char* what) {
    throw vesk_core::ValueError("Field value " + field_value_text(record) + what);
}

const std::optional<std::string>* text_value(const gql::ProjectItemFieldValue& record) {
    if (const auto* select = std::get_if<gql::GQLProjectItemFieldSingleSelectValue>(&record)) return &select->value;
    if (const auto* text = std::get_if<gql::GQLProjectItemFieldTextValue>(&record)) return &text->value;
    return nullptr;
}

std::optional<double> number_value(const gql::ProjectItemFieldValue& record) {
    if (const auto* number = std::get_if<gql::GQLProjectItemFieldNumberValue>(&record)) return number->value;
    return std::nullopt;
}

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

bool non_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

// Instants in microseconds; a value without zone counts as UTC, so zoned and zone-less
// dates compare instead of failing.
std::int64_t instant(const DateTime& value) { return value.unix_micros(); }

}  // namespace

std::string fold_case(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

const std::string& field_name_of(const gql::ProjectItemFieldValue& record) {
    return std::visit([](const auto& kind) -> const std::string& { return kind.name; }, record);
}

template <class F>
bool parse_filter_kind(const Json& input, CustomFieldFilter& out, handler::model::ValidationContext& context) {
    F filter{};
    if (!handler::model::parse_model(input, filter, context)) return false;
    out.root = std::move(filter);
    return true;
}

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

const gql::ProjectItemFieldValue* search_custom_field_value(const ProjectItem& item, std::string_view field_name) {
    const std::string wanted = fold_case(field_name);
    for (const auto& entry : item.field_values) {
        if (fold_case(field_name_of(entry.record)) == wanted) return &entry.record;
    }
    return nullptr;
}

bool DateRangeFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return !from_date && !to_date;
    std::optional<DateTime> value;
    if (const auto* date = std::get_if<gql::GQLProjectItemFieldDateValue>(record); date && date->value) {
        value = date->value;
    } else if (const auto* text = text_value(*record); text && *text) {
        value = base::parse_date(Json(**text));
    } else {
        wrong_kind(*record, " is not a date");
    }
    const bool bounded = non_empty(from_date) || non_empty(to_date);
    if (!value) return !bounded;  // a text that is no date fails every bounded range
    if (non_empty(from_date)) {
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

bool StringFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return false;
    const std::string& text = required_text(*record);
    return ignore_case.value_or(false) ? fold_case(text) == fold_case(value) : text == value;
}

bool StringListFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return values.empty() || std::find(values.begin(), values.end(), "") != values.end();
    const std::string& text = required_text(*record);
    if (values.empty()) return true;
    const bool fold = ignore_case.value_or(false);
    const std::string wanted = fold ? fold_case(text) : text;
    return std::any_of(values.begin(), values.end(),
                       [&](const std::string& candidate) { return (fold ? fold_case(candidate) : candidate) == wanted; });
}

bool NumberFilter::apply(const ProjectItem& item) const {
    const auto* record = search_custom_field_value(item, field_name);
    if (record == nullptr) return false;
    return required_number(*record, " is not a number") == value;
}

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

bool CustomFieldFilter::apply(const ProjectItem& item) const {
    return std::visit([&](const auto& filter) { return filter.apply(item); }, root);
}

const std::string& CustomFieldFilter::field_name() const {
    return std::visit([](const auto& filter) -> const std::string& { return filter.field_name; }, root);
}

Json CustomFieldFilter::to_json() const {
    return std::visit([](const auto& filter) { return handler::model::model_to_json(filter); }, root);
}

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task

namespace vesk_server_plugins::handler::model {

namespace project_filters = github::tasks::get_list_project_items_task;

TypeRef ValueTraits<project_filters::CustomFieldFilter>::type() {
    static const TypeRef t = union_of(
        {ValueTraits<project_filters::DateRangeFilter>::type(), ValueTraits<project_filters::StringFilter>::type(),
         ValueTraits<project_filters::StringListFilter>::type(), ValueTraits<project_filters::NumberFilter>::type(),
         ValueTraits<project_filters::NumberListFilter>::type(), ValueTraits<project_filters::NumberRangeFilter>::type()});
    return t;
}

bool ValueTraits<project_filters::CustomFieldFilter>::parse(const Json& input, project_filters::CustomFieldFilter& out,
                                                            ValidationContext& context, const Constraints*) {
    using Parse = bool (*)(const Json&, project_filters::CustomFieldFilter&, ValidationContext&);
    if (!input.is_object()) {
        context.add_error("model_attributes_type", "Input should be a valid dictionary or object to extract fields from");
        return false;
    }
    const auto tag = input.find("type");
    if (tag == input.end() || !tag->is_string()) {
        context.add_error("union_tag_not_found", "Unable to extract tag using discriminator 'type'");
        return false;
    }
    const std::string& name = tag->get_ref<const std::string&>();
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
    LocScope at(context, name);
    return parse_as(input, out, context);
}

}  // namespace vesk_server_plugins::handler::model
