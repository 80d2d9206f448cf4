#pragma once
// The raw text of JSON-RPC ids. A parsed number loses its spelling (2^64 becomes
// 1.8446744073709552e+19, -0 becomes 0), but a client matches answers to requests by id,
// so a numeric id is echoed exactly as it arrived: found in the body's text, beside the
// parsed value, and written back in place of the parsed one.
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {

// The texts of the elements of a JSON array, in order. `text` must be JSON that parsed;
// anything unexpected gives an empty list (the caller then keeps the parsed ids).
std::vector<std::string_view> array_element_texts(std::string_view text);

// The text of a message's "id" when it is a number (the last "id", as the parser keeps
// the last); empty when the id is absent, not a number, or the text is not an object.
std::string_view numeric_id_text(std::string_view message_text);

// A message as JSON text with `raw_id` written as its id, when the message's id is a
// number and raw_id is given; otherwise the message's own text.
std::string write_message(const vesk_core::Json& message, std::string_view raw_id);

}  // namespace vesk_server_plugins::handler::mcp::protocol
