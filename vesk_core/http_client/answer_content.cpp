#include "vesk_core/http_client/answer_content.hpp"

#include <string_view>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_core::http_client {
namespace {

// The road's error; should it not throw, the neutral one.
[[noreturn]] void raise(const AnswerFailure& fail, const AnswerFault& fault) {
    fail(fault);
    throw OutsideAnswerError("The service's answer holds nothing of what the call needs.");
}

bool is_json_need(AnswerNeeds needs) noexcept {
    return needs == AnswerNeeds::object || needs == AnswerNeeds::list || needs == AnswerNeeds::object_or_list;
}

bool is_the_kind(const Json& value, AnswerNeeds needs) noexcept {
    switch (needs) {
        case AnswerNeeds::object: return value.is_object();
        case AnswerNeeds::list: return value.is_array();
        case AnswerNeeds::object_or_list: return value.is_object() || value.is_array();
        case AnswerNeeds::nothing:
        case AnswerNeeds::bytes: return true;
    }
    return true;
}

}  // namespace

bool holds_no_content(long status, AnswerNeeds needs, std::size_t body_bytes) noexcept {
    // 204 and 205 never carry content (RFC 9110 15.3.5, 15.3.6), whatever bytes came.
    const bool none_by_status = status == 204 || status == 205;
    if (needs == AnswerNeeds::nothing) return false;
    // A 202 promises a representation not made yet (15.3.3); a JSON route reads the
    // status object some services send with it, a download has nothing to give.
    if (needs == AnswerNeeds::bytes) return none_by_status || status == 202;
    return none_by_status || body_bytes == 0;
}

void require_content(long status, AnswerNeeds needs, const AnswerFailure& fail) {
    if (holds_no_content(status, needs)) raise(fail, {AnswerFault::Kind::no_content, status, needs});
}

void require_content(const HttpResponse& response, AnswerNeeds needs, const AnswerFailure& fail) {
    if (holds_no_content(response.status, needs, response.body.size())) {
        raise(fail, {AnswerFault::Kind::no_content, response.status, needs});
    }
}

Json read_answer(const HttpResponse& response, AnswerNeeds needs, const AnswerFailure& fail) {
    require_content(response, needs, fail);
    if (needs == AnswerNeeds::nothing && (response.body.empty() || response.status == 204 || response.status == 205)) {
        return nullptr;
    }
    Json value;
    try {
        value = helpers::read_json_text(response.body);
    } catch (const helpers::UnreadableJson& error) {
        raise(fail, {AnswerFault::Kind::unreadable, response.status, needs, &error});
    }
    if (is_json_need(needs) && !is_the_kind(value, needs)) {
        raise(fail, {AnswerFault::Kind::not_the_kind, response.status, needs});
    }
    return value;
}

std::vector<Json> read_answer_lines(const HttpResponse& response, const std::function<bool(const Json&)>& ends_run,
                                    const AnswerFailure& fail) {
    require_content(response, AnswerNeeds::object, fail);
    std::vector<Json> lines;
    bool ended = false;
    const std::string_view body = response.body;
    for (std::size_t begin = 0; begin < body.size();) {
        const std::size_t end = std::min(body.find('\n', begin), body.size());
        const std::string_view line = body.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty()) continue;
        try {
            lines.push_back(helpers::read_json_text(line));
        } catch (const helpers::UnreadableJson& error) {
            raise(fail, {AnswerFault::Kind::unreadable, response.status, AnswerNeeds::object, &error});
        }
        ended = ended || ends_run(lines.back());
    }
    if (!ended) raise(fail, {AnswerFault::Kind::no_end, response.status, AnswerNeeds::object});
    return lines;
}

}  // namespace vesk_core::http_client
