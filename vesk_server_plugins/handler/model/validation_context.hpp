#pragma once
// The state of one validation run: where in the input we are, the errors found so far,
// and the settings that travel down into nested values.
//
// Errors are recorded as {"loc": [...], "msg": ..., "type": ...} entries, the form the
// HTTP edge answers with 422. The location is the prefix given at construction ("body"
// for a request body) followed by the member names and list indices walked so far; it is
// only materialised when an error is recorded, so a clean parse allocates nothing here.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::handler::model {

using vesk_core::Json;

class ValidationContext {
public:
    // `loc_prefix` is an array of location steps put before every error location.
    explicit ValidationContext(Json loc_prefix = Json::array({"body"}));

    void push(std::string_view key) { steps_.push_back(Step{key, 0, false}); }
    void push(std::size_t index) { steps_.push_back(Step{{}, index, true}); }
    void pop() { steps_.pop_back(); }

    // Records an error at the current location.
    void add_error(std::string_view type, std::string message);

    bool has_errors() const noexcept { return !errors_.empty(); }
    std::size_t error_count() const noexcept { return errors_.size(); }
    // Drops the errors recorded after `count` errors (a union alternative that failed
    // before another one matched).
    void truncate_errors(std::size_t count) { errors_.resize(count); }

    // The errors as the JSON array of entries.
    Json errors_json() const;
    // Throws vesk_core::RequestValidationError when errors were recorded.
    void raise_if_errors() const;

    // Exact JSON types only (no string-to-number or number-to-bool conversion); used for
    // the first pass over a union's alternatives.
    bool strict = false;
    // What the uploaded-file field type reads its files from (the multipart form of the
    // request), or null when the input came from JSON.
    const void* uploads = nullptr;

private:
    struct Step {
        std::string_view key;
        std::size_t index;
        bool is_index;
    };
    struct Error {
        Json loc;
        std::string type;
        std::string message;
    };

    Json loc_prefix_;
    std::vector<Step> steps_;
    std::vector<Error> errors_;
};

// Pushes a location step for the lifetime of the scope.
class LocScope {
public:
    LocScope(ValidationContext& context, std::string_view key) : context_(context) { context_.push(key); }
    LocScope(ValidationContext& context, std::size_t index) : context_(context) { context_.push(index); }
    ~LocScope() { context_.pop(); }
    LocScope(const LocScope&) = delete;
    LocScope& operator=(const LocScope&) = delete;

private:
    ValidationContext& context_;
};

// Sets the context's strict flag for the lifetime of the scope.
class StrictScope {
public:
    StrictScope(ValidationContext& context, bool strict) : context_(context), saved_(context.strict) {
        context_.strict = strict;
    }
    ~StrictScope() { context_.strict = saved_; }
    StrictScope(const StrictScope&) = delete;
    StrictScope& operator=(const StrictScope&) = delete;

private:
    ValidationContext& context_;
    bool saved_;
};

// The error list of a failed validation written as one text, for callers that report
// a failure as a message (the MCP tools):
//   "2 validation errors for ListGroupsRequest\nemail\n  Field required [type=missing]\n..."
// Locations are joined with '.', without the prefix.
std::string format_validation_errors(std::string_view model_name, const Json& errors, std::size_t prefix_length);

}  // namespace vesk_server_plugins::handler::model
