/*
 * Turns any text or address into one bounded log line: address_for_log trims the address, then
 * one_log_line blanks control bytes and relayed_outside_text hides and cuts.
 */
#include "vesk_core/redaction/log_line.hpp"

#include "vesk_core/redaction/outside_text.hpp"

namespace vesk_core::redaction {

std::string blanked(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative,
        // fall below 0x20 and be blanked.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

// Hidden before the cut (outside_text.hpp), so the cut keeps no part of a secret.
std::string one_log_line(std::string text) { return relayed_outside_text(blanked(text)); }

std::string address_for_log(std::string_view url) {
    const auto scheme_end = url.find("://");
    const auto authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const auto rest = url.find_first_of("/?#", authority);
    std::string_view host =
        url.substr(authority, rest == std::string_view::npos ? std::string_view::npos : rest - authority);
    if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    std::string shown = std::string(url.substr(0, authority)) + std::string(host);
    if (rest == std::string_view::npos) return one_log_line(std::move(shown));
    const auto query = url.find_first_of("?#", rest);
    shown += url.substr(rest, query == std::string_view::npos ? std::string_view::npos : query - rest);
    if (query != std::string_view::npos) shown += "?...";
    return one_log_line(std::move(shown));
}

}  // namespace vesk_core::redaction
