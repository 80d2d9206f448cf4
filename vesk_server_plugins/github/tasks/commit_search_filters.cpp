/*
 * Writes search filters as a JSON object of four members and reads them back, checking the shape
 * by hand before the model parser checks the values.
 */
#include "vesk_server_plugins/github/tasks/commit_search_filters.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

// An unset filter is written as null, not left out: author "ann" alone gives "ann" and three
// nulls.
Json filters_to_json(const SearchFilters& filters) {
    return Json{{"author", filters.author ? Json(*filters.author) : Json(nullptr)},
                {"since_date", filters.since_date ? Json(filters.since_date->to_string()) : Json(nullptr)},
                {"until_date", filters.until_date ? Json(filters.until_date->to_string()) : Json(nullptr)},
                {"fields", filters.fields_ ? Json(*filters.fields_) : Json(nullptr)}};
}

SearchFilters filters_from_json(const Json& filters) {
    if (!filters.is_object()) throw vesk_core::ValueError("filters must be a mapping");
    // The accepted names are those filters_to_json writes. A new filter has to be added in both
    // places, or its own output is refused here.
    for (const auto& [key, value] : filters.items()) {
        if (key != "author" && key != "since_date" && key != "until_date" && key != "fields") {
            throw vesk_core::ValueError("filters holds an unknown member: " + key);
        }
    }
    try {
        return handler::model::parse<SearchFilters>(filters, Json::array({"filters"}));
    } catch (const vesk_core::RequestValidationError& error) {
        // Rethrown as the error kind the checks above use, with the validation details kept as
        // JSON text in the message.
        throw vesk_core::ValueError("filters do not validate: " + error.errors().dump());
    }
}

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
