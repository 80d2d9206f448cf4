/*
 * Rewrites in place the strings of a JSON value for which secrets_hidden returns a replacement,
 * leaving the others untouched.
 */
#include "vesk_core/redaction/json_without_secrets.hpp"

#include "vesk_core/helpers/json_strings.hpp"
#include "vesk_core/redaction/without_secrets.hpp"

namespace vesk_core::redaction {

void hide_secrets_in(Json& value) {
    helpers::for_each_string(value, [](std::string& text) {
        if (auto hidden = secrets_hidden(text)) text = std::move(*hidden);
    });
}

}  // namespace vesk_core::redaction
