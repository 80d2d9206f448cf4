/*
 * Judges the key header of a request against two sources in turn: the list in the environment,
 * then the client service. The yes-or-no check holds the whole decision, and the verifying form
 * only turns a no into an exception. No result is kept between checks.
 */
#include "vesk_server_plugins/handler/auth/api_key.hpp"

#include <algorithm>
#include <cstdlib>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::handler::auth {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

ApiKeyAuthenticationSchema::ApiKeyAuthenticationSchema(
    std::shared_ptr<const vesk_core::authentication::VerifyClientService> clients)
    : clients_(std::move(clients)) {}

std::vector<std::string> ApiKeyAuthenticationSchema::whitelisted_keys() {
    std::vector<std::string> keys;
    const char* raw = std::getenv("VESK_WHITELISTED_KEYS");
    if (raw == nullptr) return keys;
    const std::string text(raw);
    std::size_t start = 0;
    // The bound is inclusive so that the piece after the last comma gets its pass too; `end + 1`
    // then exceeds the size and ends the loop. " a, ,b" gives "a" and "b".
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && blank(text[first])) ++first;
        while (last > first && blank(text[last - 1])) --last;
        // Dropping empty pieces also means that an empty key header matches no master key.
        if (last > first) keys.push_back(text.substr(first, last - first));
        start = end + 1;
    }
    return keys;
}

bool ApiKeyAuthenticationSchema::is_whitelisted(const std::string& key) {
    const auto keys = whitelisted_keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool ApiKeyAuthenticationSchema::is_authenticated(const HttpHeaders& headers, bool only_whitelisted) const {
    const auto key = headers.get_header(HEADER_KEY);
    if (!key) return false;
    if (is_whitelisted(*key)) return true;
    // Reached only by a key that is not on the list; the null test also guards the call below.
    if (only_whitelisted || !clients_) return false;
    return clients_->is_api_key_valid(*key);
}

void ApiKeyAuthenticationSchema::verify_authenticated(const HttpHeaders& headers, bool only_whitelisted) const {
    if (!is_authenticated(headers, only_whitelisted)) throw vesk_core::UnauthorizedException("Invalid API key.");
}

}  // namespace vesk_server_plugins::handler::auth
