#pragma once
// Handing a finished background result to the callers' callback URLs.
//
// with_callbacks wraps the operation that finishes the work: the operation returns the
// pair (result, callback URLs); the wrapper queues the delivery of the result to every
// URL (callback_delivery.hpp: up to 5 attempts each, off the calling thread) and returns
// the result alone. Delivery never fails the operation. The callback-URL lists kept in
// the cache are in callback_cache.hpp.
//
// The body of every POST: a JSON object result as it is, a list as {"data": [...]},
// anything else as {"result": ...}.
#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/common/callback_cache.hpp"
#include "vesk_server_plugins/common/callback_delivery.hpp"

namespace vesk_server_plugins::common {

using vesk_core::Json;

// The URLs a finishing operation names, in any of the forms it may have them:
//   null, "", [] , 0, false                    none
//   a JSON string: its text read as JSON        an array gives its items (as text); any
//                                              other text (not JSON, or JSON that is no
//                                              array) is one URL, kept whole (a
//                                              comma-separated text is not split)
//   an array                                   each item as text, in order, repeats kept
//   anything else (object, number, true)       none
std::vector<std::string> parse_callback_urls(const Json& callback_urls);
// The text form (what the cache hands back): read as JSON as above.
std::vector<std::string> parse_callback_urls(std::string_view callback_urls);
std::vector<std::string> parse_callback_urls(const char* callback_urls);
std::vector<std::string> parse_callback_urls(const std::string& callback_urls);
std::vector<std::string> parse_callback_urls(const std::vector<std::string>& callback_urls);
std::vector<std::string> parse_callback_urls(const std::optional<std::vector<std::string>>& callback_urls);

Json prepare_callback_payload(const Json& result);

// Refuses, with vesk_core::ValueError (400) naming the first offender, any URL that is
// not an absolute http or https URL. Call it where callers give their URLs; a request
// model may name it as the field's validator instead (the refusal is then a 422 entry).
void validate_callback_urls(const std::vector<std::string>& urls);
// The same for an optional list field: no list passes.
void validate_optional_callback_urls(const std::optional<std::vector<std::string>>& urls);

// Queues the delivery of `result` to the URLs and returns at once; nothing when there
// are no URLs. Never throws: a failure to prepare the delivery is logged.
DeliveryResult process_callbacks(const std::vector<std::string>& urls, const Json& result,
                                 const CallbackOptions& options = {});

// Removes the "__timeout__" member (seconds) from a task's named arguments and gives the
// options with that timeout, so the operation never sees it.
CallbackOptions take_timeout_argument(Json& named_arguments, CallbackOptions options = {});

namespace detail {

template <class R>
Json result_to_json(const R& result) {
    if constexpr (std::is_same_v<std::decay_t<R>, Json>) {
        return result;
    } else if constexpr (requires { { result.to_json() } -> std::convertible_to<Json>; }) {
        return result.to_json();
    } else {
        return Json(result);
    }
}

// Logs "Error processing callbacks: <what>"; never throws.
void log_processing_failure(const char* what) noexcept;

}  // namespace detail

// Wraps `operation`, which returns std::pair<R, U> (U: any form parse_callback_urls
// takes), into a callable with the same parameters that returns R.
template <class F>
auto with_callbacks(F operation, CallbackOptions options = {}) {
    return [operation = std::move(operation), options](auto&&... arguments) {
        auto answer = std::invoke(operation, std::forward<decltype(arguments)>(arguments)...);
        try {
            const auto urls = parse_callback_urls(answer.second);
            if (!urls.empty()) process_callbacks(urls, detail::result_to_json(answer.first), options);
        } catch (const std::exception& error) {
            detail::log_processing_failure(error.what());
        }
        return std::move(answer.first);
    };
}

}  // namespace vesk_server_plugins::common
