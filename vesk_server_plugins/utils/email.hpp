#pragma once
// E-mail address checks and the frame of an outgoing mail body.
#include <string>
#include <string_view>
#include <vector>

namespace vesk_server_plugins::utils {

// The frame of a mail body: a line feed, the body, a line feed. `{content}` is its one
// placeholder; fill it with fill_html_template.
inline constexpr std::string_view HTML_TEMPLATE = "\n{content}\n";

// A local part of ASCII letters, digits and _ . + -; "@"; two or more labels joined by
// single points, every label but the last of letters, digits and "-", the last of two
// or more letters. Case-sensitive, matched against the whole text.
inline constexpr std::string_view EMAIL_REGEX = R"(^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+(\.[a-zA-Z0-9-]+)*\.[a-zA-Z]{2,}$)";

// Whether the whole of `email` matches EMAIL_REGEX.
bool is_valid_email_format(std::string_view email);

// False for an empty list; otherwise whether every address is valid (tested in order,
// stopping at the first that fails).
bool is_valid_emails(const std::vector<std::string>& emails);

// HTML_TEMPLATE with the body in place of {content}; braces inside the body stay as
// they are.
std::string fill_html_template(std::string_view content);

}  // namespace vesk_server_plugins::utils
