#pragma once
// A Google API answered a success status without the resource the call needs (RFC 9110
// 15.3.5: a 204 has no content): Google failed, not the caller, so the edge answers 502
// "Google's <api> API answered <status> with no content." A wrapper that words the
// failures of its calls for the caller passes this one on, as it would Google's own 502.
// JSON that is no resource at all (`null`, a list, a text) is the same failure, worded
// "Google's <api> API answered <status> with JSON that is not an object."
#include <string>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::google::oauth {

class AnswerWithoutContent : public vesk_core::OutsideAnswerError {
public:
    AnswerWithoutContent(const std::string& api, long status)
        : OutsideAnswerError("Google's " + api + " API answered " + std::to_string(status) + " with no content.") {}

    static AnswerWithoutContent not_an_object(const std::string& api, long status) {
        return AnswerWithoutContent("Google's " + api + " API answered " + std::to_string(status) +
                                    " with JSON that is not an object.");
    }

private:
    explicit AnswerWithoutContent(std::string text) : OutsideAnswerError(std::move(text)) {}
};

}  // namespace vesk_server_plugins::google::oauth
