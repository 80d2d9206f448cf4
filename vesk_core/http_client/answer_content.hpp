#pragma once
// The one reader of an outside service's successful answer: a 2xx is success only with
// what the route needs (RFC 9110 15.3), decided here for every plug-in's client.
//
//   nothing         any 2xx; an answer without content is null JSON, one with content
//                   is read as JSON of any kind (a delete, a trash, a label's removal)
//   bytes           content of its own (a download, an export): a 202 (accepted, not
//                   yet made), 204 or 205 (never content) is no answer; an empty 200
//                   is an empty file
//   object, list,   JSON of that kind: a 204, a 205 or an empty body is no answer, and
//   object_or_list  so is JSON of another kind (`null` among them)
//
// A code run's JSON lines (read_answer_lines) are no answer without the line that ends
// the run, whatever else they hold.
//
// What is missing is decided here; how it is worded, and which error carries it (502
// for an outside fault, or a service's own documented status), is the road's: its
// AnswerFailure throws. One that returns leaves the neutral OutsideAnswerError.
#include <functional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"

namespace vesk_core::helpers {
class UnreadableJson;
}

namespace vesk_core::http_client {

enum class AnswerNeeds { nothing, bytes, object, list, object_or_list };

// Why a successful answer is not the one the route needs.
struct AnswerFault {
    enum class Kind {
        no_content,    // a 202 (bytes), 204 or 205, or an empty body where JSON is needed
        unreadable,    // the body (or a line of it) is no readable JSON: `error` says why
        not_the_kind,  // JSON of another kind than the route needs (`null` among them)
        no_end,        // JSON lines without the one that ends the run
    };
    Kind kind;
    long status = 0;
    AnswerNeeds needs = AnswerNeeds::nothing;
    const helpers::UnreadableJson* error = nullptr;  // for `unreadable`
};

// Throws the road's error for `fault`.
using AnswerFailure = std::function<void(const AnswerFault& fault)>;

// Whether an answer of `status` with a body of `body_bytes` holds no content for a route
// that needs `needs` (always false for `nothing`). For a stream, whose body is still to
// come, `body_bytes` is left at 1: only the status is judged.
bool holds_no_content(long status, AnswerNeeds needs, std::size_t body_bytes = 1) noexcept;

// Throws through `fail` when the answer holds no content the route needs.
void require_content(const HttpResponse& response, AnswerNeeds needs, const AnswerFailure& fail);
// The same for a stream's status, before its body is read.
void require_content(long status, AnswerNeeds needs, const AnswerFailure& fail);

// The answer's JSON as the route needs it (object, list, object_or_list or nothing: null
// for an answer without content), or the road's error.
Json read_answer(const HttpResponse& response, AnswerNeeds needs, const AnswerFailure& fail);

// The JSON lines of a streamed run (one value a line, blank lines skipped), or the road's
// error: no content, a line that cannot be read, or no line for which `ends_run` holds.
std::vector<Json> read_answer_lines(const HttpResponse& response, const std::function<bool(const Json&)>& ends_run,
                                    const AnswerFailure& fail);

}  // namespace vesk_core::http_client
