#include "vesk_server_plugins/utils/email.hpp"

namespace vesk_server_plugins::utils {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_label_char(char c) { return is_letter(c) || is_digit(c) || c == '-'; }
bool is_local_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '+' || c == '-'; }

}  // namespace

// EMAIL_REGEX matched by hand: the same language, in linear time and without the
// recursion of a backtracking engine, so no input length can exhaust the stack.
bool is_valid_email_format(std::string_view email) {
    const auto at = email.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    for (char c : email.substr(0, at))
        if (!is_local_char(c)) return false;
    const std::string_view domain = email.substr(at + 1);
    const auto last_dot = domain.rfind('.');
    if (last_dot == std::string_view::npos) return false;
    const std::string_view top = domain.substr(last_dot + 1);
    if (top.size() < 2) return false;
    for (char c : top)
        if (!is_letter(c)) return false;
    // Every label before the last: one or more label characters, single points between.
    std::size_t label_length = 0;
    for (char c : domain.substr(0, last_dot + 1)) {
        if (c == '.') {
            if (label_length == 0) return false;
            label_length = 0;
        } else if (is_label_char(c)) {
            ++label_length;
        } else {
            return false;
        }
    }
    return true;
}

bool is_valid_emails(const std::vector<std::string>& emails) {
    if (emails.empty()) return false;
    for (const auto& email : emails)
        if (!is_valid_email_format(email)) return false;
    return true;
}

std::string fill_html_template(std::string_view content) {
    constexpr std::string_view placeholder = "{content}";
    const auto at = HTML_TEMPLATE.find(placeholder);
    std::string out;
    out.reserve(HTML_TEMPLATE.size() + content.size());
    out.append(HTML_TEMPLATE.substr(0, at));
    out.append(content);
    out.append(HTML_TEMPLATE.substr(at + placeholder.size()));
    return out;
}

}  // namespace vesk_server_plugins::utils
