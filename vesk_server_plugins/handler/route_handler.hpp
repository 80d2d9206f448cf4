#pragma once
// A route handler as every reader sees it: the plug-in that registers it, the route
// table, the response wrapping, the HTTP handler, the route catalogue and the MCP bridge
// all share one RouteHandler object and read from it its name, its documentation, its
// parameters with their declared types, its declared result type and its two marks.
//
// Parameters are told apart by kind:
//   Body             a request model (JSON body, or a multipart form when it holds files)
//   Headers          the ExposedDefaultHeaders record
//   BackgroundTasks  the request's list of work to run after the response
//   Request          the raw HTTP request
//   Value            a text, number or flag: a path segment when the route's path names
//                    it in braces, a query parameter otherwise
// A call hands the handler one CallArguments, one slot per parameter in order: the
// validated value for Body, Headers and Value parameters, a pointer
// (vesk_core::http::BackgroundTasks* / vesk_core::http::Request*) for the other two.
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/handler_result.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::handler {

// Where a Value parameter comes from and its bounds, as the route catalogue lists them.
struct ParamMarker {
    enum class Location { Query, Path };
    Location location = Location::Query;
    vesk_core::Json gt, ge, lt, le;
    std::optional<std::size_t> min_length, max_length, min_items, max_items;
    std::optional<std::string> regex;
    std::optional<std::vector<vesk_core::Json>> enum_values;
    vesk_core::Json default_value;
    std::optional<std::string> description;

    ParamMarker& set_gt(vesk_core::Json v) { gt = std::move(v); return *this; }
    ParamMarker& set_ge(vesk_core::Json v) { ge = std::move(v); return *this; }
    ParamMarker& set_lt(vesk_core::Json v) { lt = std::move(v); return *this; }
    ParamMarker& set_le(vesk_core::Json v) { le = std::move(v); return *this; }
    ParamMarker& set_min_length(std::size_t n) { min_length = n; return *this; }
    ParamMarker& set_max_length(std::size_t n) { max_length = n; return *this; }
    ParamMarker& set_regex(std::string r) { regex = std::move(r); return *this; }
    ParamMarker& set_default(vesk_core::Json v) { default_value = std::move(v); return *this; }
    ParamMarker& set_description(std::string d) { description = std::move(d); return *this; }
};

inline ParamMarker query_marker() { return ParamMarker{}; }
inline ParamMarker path_marker() {
    ParamMarker marker;
    marker.location = ParamMarker::Location::Path;
    return marker;
}

enum class ParameterKind { Body, Headers, BackgroundTasks, Request, Value };

struct CallArguments {
    std::vector<std::any> values;
};

struct Parameter {
    std::string name;
    ParameterKind kind = ParameterKind::Value;
    // The declared type; null for the framework's request and background-task list.
    model::TypeRef type;
    // The declared type's own name: "ExposedDefaultHeaders", "BackgroundTasks",
    // "Request", a model's name, or the type text of a value ("str", "Optional[int]").
    std::string type_name;
    bool keyword_only = false;
    bool has_default = false;
    vesk_core::Json default_value;
    std::optional<ParamMarker> marker;
    model::Constraints constraints;
    // Validates `input` into the call's slot (Body, Headers and Value parameters);
    // errors go to the context.
    std::function<void(std::any& slot, const vesk_core::Json& input, model::ValidationContext& context,
                        const model::Constraints* constraints)>
        bind;
    // The response_fields of a request body that derives from BaseRequestModel.
    std::function<std::optional<std::vector<std::string>>(const std::any& slot)> response_fields;

    // The model of a Body or Headers parameter (the first model of a union body).
    const model::ModelInfo* model() const noexcept;
};

class RouteHandler {
public:
    using Invoke = std::function<HandlerResult(CallArguments& arguments)>;

    RouteHandler(std::string name, std::optional<std::string> doc, std::vector<Parameter> parameters,
                 model::TypeRef result_type, Invoke invoke);

    const std::string& name() const noexcept { return name_; }
    // The documentation text exactly as given; nothing when there is none.
    const std::optional<std::string>& doc() const noexcept { return doc_; }
    const std::vector<Parameter>& parameters() const noexcept { return parameters_; }
    // The declared result type; null when the handler declares none.
    const model::TypeRef& result_type() const noexcept { return result_type_; }

    bool is_public() const noexcept { return public_.load(std::memory_order_relaxed); }
    bool is_excluded_from_mcp() const noexcept { return excluded_from_mcp_.load(std::memory_order_relaxed); }
    void mark_public() noexcept { public_.store(true, std::memory_order_relaxed); }
    void mark_excluded_from_mcp() noexcept { excluded_from_mcp_.store(true, std::memory_order_relaxed); }

    // Maps of the answer's data whose keys are data, not field names (paths as
    // convert_keys_to_snake_case_in_place reads them): the envelope keeps their keys.
    // Set while the route is registered, before it serves.
    RouteHandler& keep_data_keys(std::vector<std::string> paths) {
        data_key_paths_ = std::move(paths);
        return *this;
    }
    const std::vector<std::string>& data_key_paths() const noexcept { return data_key_paths_; }

    // Gives a Value parameter its location and bounds (and default); throws
    // std::invalid_argument for a name that is no Value parameter.
    RouteHandler& set_marker(const std::string& parameter_name, ParamMarker marker);

    // Runs the handler with one value per parameter.
    HandlerResult operator()(CallArguments& arguments) const { return invoke_(arguments); }

    // A call's argument slots, all empty.
    CallArguments make_arguments() const { return CallArguments{std::vector<std::any>(parameters_.size())}; }

private:
    std::string name_;
    std::optional<std::string> doc_;
    std::vector<Parameter> parameters_;
    model::TypeRef result_type_;
    Invoke invoke_;
    std::vector<std::string> data_key_paths_;
    std::atomic<bool> public_{false};
    std::atomic<bool> excluded_from_mcp_{false};
};

using RouteHandlerPtr = std::shared_ptr<RouteHandler>;

// Parameters for handlers made at run time (remote tools).
Parameter headers_parameter(std::string name);
// A body validated as a run-time model; the slot holds a model::DynamicModel.
Parameter dynamic_body_parameter(std::string name, model::ModelRef body_model);

}  // namespace vesk_server_plugins::handler
