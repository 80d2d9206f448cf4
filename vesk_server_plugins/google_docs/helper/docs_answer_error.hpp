#pragma once
// A Docs answer (a document, a batch update's replies) that lacks what the copy engine
// must read: 502, because Google's answer is at fault, not the caller. The message names
// the member and where it was missing, never a value of the document.
#include <string>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::google_docs::helper {

class DocsAnswerError : public vesk_core::VeskException {
public:
    explicit DocsAnswerError(std::string message) : VeskException(std::move(message), 502) {}

    // "Google Docs answered <where> without '<member>'."
    static DocsAnswerError missing(const std::string& where, const std::string& member) {
        return DocsAnswerError("Google Docs answered " + where + " without '" + member + "'.");
    }
};

}  // namespace vesk_server_plugins::google_docs::helper
