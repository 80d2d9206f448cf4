#pragma once
// What a line of text must be before a log may hold it: one line, of the relayed length,
// and an address without the parts where callers put keys and tokens.
#include <string>
#include <string_view>

namespace vesk_core::redaction {

// `text` with its control characters (a CR or LF would start a forged line) as blanks.
std::string blanked(std::string_view text);

// `text` as one line of a log: control characters (a CR or LF would start a forged
// line) as blanks, every secret the thread knows hidden, then cut to the relayed length
// (relayed_outside_text).
std::string one_log_line(std::string text);

// An address as a log may show it: its user information and its query (where callers
// put keys and tokens) and fragment left out, "?..." standing for a query.
std::string address_for_log(std::string_view url);

}  // namespace vesk_core::redaction
