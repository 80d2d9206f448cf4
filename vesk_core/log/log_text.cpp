#include "vesk_core/log/log_text.hpp"

#include <nlohmann/json.hpp>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/text.hpp"

namespace vesk_core::log {

std::string log_text_of(const std::exception& error) {
    if (const auto* logged = dynamic_cast<const LoggedAs*>(&error); logged != nullptr && !logged->log_text().empty()) {
        return logged->log_text();
    }
    if (const auto* vesk = dynamic_cast<const VeskException*>(&error)) return vesk->message();
    if (const auto* json = dynamic_cast<const nlohmann::json::exception*>(&error)) {
        return "JSON error " + std::to_string(json->id);
    }
    return error.what();
}

std::string one_log_line(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return helpers::relayed_text(text);
}

}  // namespace vesk_core::log

namespace vesk_core::log {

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

}  // namespace vesk_core::log
