/*
 * Collects validation errors with their locations and reports them together. Each error records
 * the path of steps current when it is added, and the collected list is raised as one exception or
 * written as text.
 */
#include "vesk_server_plugins/handler/model/validation_context.hpp"

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::handler::model {

// A prefix that is not an array is replaced by an empty one, so add_error can append steps to it.
ValidationContext::ValidationContext(Json loc_prefix) : loc_prefix_(std::move(loc_prefix)) {
    if (!loc_prefix_.is_array()) loc_prefix_ = Json::array();
}

void ValidationContext::add_error(std::string_view type, std::string message) {
    // The location is a copy, so later changes to the steps do not affect errors already recorded.
    Json loc = loc_prefix_;
    for (const auto& step : steps_) {
        if (step.is_index) {
            loc.push_back(step.index);
        } else {
            loc.push_back(std::string(step.key));
        }
    }
    errors_.push_back(Error{std::move(loc), std::string(type), std::move(message)});
}

Json ValidationContext::errors_json() const {
    Json out = Json::array();
    for (const auto& error : errors_) {
        out.push_back(Json{{"loc", error.loc}, {"msg", error.message}, {"type", error.type}});
    }
    return out;
}

void ValidationContext::raise_if_errors() const {
    if (!errors_.empty()) throw vesk_core::RequestValidationError(errors_json());
}

// Anything but an array counts as zero errors and yields the heading alone. The first
// prefix_length steps of each location are left out: with 1, ["body", "items", 0, "name"] is
// written "items.0.name".
std::string format_validation_errors(std::string_view model_name, const Json& errors, std::size_t prefix_length) {
    const std::size_t count = errors.is_array() ? errors.size() : 0;
    std::string out = std::to_string(count) + (count == 1 ? " validation error for " : " validation errors for ");
    out += model_name;
    if (count == 0) return out;
    for (const auto& error : errors) {
        out += '\n';
        std::string path;
        const auto& loc = error.value("loc", Json::array());
        for (std::size_t i = prefix_length; i < loc.size(); ++i) {
            if (!path.empty()) path += '.';
            path += loc[i].is_string() ? loc[i].get<std::string>() : loc[i].dump();
        }
        // An error with no steps left after the prefix concerns the model as a whole, so the
        // model's name stands in for the path.
        out += path.empty() ? std::string(model_name) : path;
        out += "\n  ";
        out += error.value("msg", std::string());
        out += " [type=";
        out += error.value("type", std::string());
        out += ']';
    }
    return out;
}

}  // namespace vesk_server_plugins::handler::model
