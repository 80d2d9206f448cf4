#include "vesk_server_plugins/twitter/auth/token_form.hpp"

#include <chrono>
#include <ctime>
#include <optional>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::twitter::auth {
namespace {

using handler::model::DateTime;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

[[noreturn]] void stored_form_fault(const std::string& fault) {
    throw vesk_core::VeskException("The stored X credential " + fault, 500);
}

// A wall-clock reading of this server's zone as an instant. mktime picks the earlier
// of a repeated hour's two readings, as the writer of such a value could not tell.
std::int64_t local_reading_micros(const DateTime& reading) {
    std::tm parts{};
    parts.tm_year = reading.year - 1900;
    parts.tm_mon = reading.month - 1;
    parts.tm_mday = reading.day;
    parts.tm_hour = reading.hour;
    parts.tm_min = reading.minute;
    parts.tm_sec = reading.second;
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1)) stored_form_fault("has an 'expires_at' out of range");
    return static_cast<std::int64_t>(seconds) * kMicrosPerSecond + reading.microsecond;
}

// The lifetime "expires_in" gives, in seconds; nullopt for one beyond
// kLongestLifetimeSeconds either way (a double included), which no real answer gives and
// whose expiry in microseconds could pass what an int64 or a date holds.
std::optional<std::int64_t> lifetime_of(const Json& expires_in) {
    if (expires_in.is_number_unsigned()) {
        const auto seconds = expires_in.get<std::uint64_t>();
        if (seconds > static_cast<std::uint64_t>(kLongestLifetimeSeconds)) return std::nullopt;
        return static_cast<std::int64_t>(seconds);
    }
    if (expires_in.is_number_integer()) {
        const auto seconds = expires_in.get<std::int64_t>();
        if (seconds < -kLongestLifetimeSeconds || seconds > kLongestLifetimeSeconds) return std::nullopt;
        return seconds;
    }
    const double seconds = expires_in.get<double>();
    const auto longest = static_cast<double>(kLongestLifetimeSeconds);
    if (!(seconds >= -longest && seconds <= longest)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

std::int64_t now_unix_micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string expires_at_text(std::int64_t now_us, std::int64_t expires_in) {
    return DateTime::from_unix_micros(now_us + expires_in * kMicrosPerSecond, 0, "+00:00").to_string();
}

Json stored_form(Json answer, std::int64_t now_us, const Json& previous) {
    if (!answer.is_object()) throw vesk_core::VeskException("X's token answer is not a JSON object", 502);
    answer.erase("scope");
    if (!answer.contains("refresh_token") && previous.is_object() && previous.contains("refresh_token")) {
        answer["refresh_token"] = previous["refresh_token"];
    }
    const auto expires_in = answer.find("expires_in");
    if (expires_in != answer.end() && expires_in->is_number()) {
        if (const auto lifetime = lifetime_of(*expires_in)) answer["expires_at"] = expires_at_text(now_us, *lifetime);
    }
    return answer;
}

std::vector<std::string> scopes_of(const Json& answer, const std::vector<std::string>& kept) {
    const auto found = answer.is_object() ? answer.find("scope") : answer.end();
    if (!answer.is_object() || found == answer.end() || !found->is_string()) return kept;
    const std::string& scope = found->get_ref<const std::string&>();
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto blank = scope.find(' ', start);
        pieces.push_back(scope.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) return pieces;
        start = blank + 1;
    }
}

Json parse_stored_form(const std::string& auth_string) {
    Json form;
    try {
        form = vesk_server_plugins::utils::loads(auth_string);
    } catch (const std::exception&) {
        stored_form_fault("is not JSON");  // the parser's message would quote the tokens
    }
    if (!form.is_object()) stored_form_fault("is not a JSON object");
    return form;
}

std::int64_t expires_at_micros(const Json& form) {
    const auto found = form.find("expires_at");
    if (found == form.end() || !found->is_string()) stored_form_fault("has no text 'expires_at'");
    const auto reading = DateTime::parse(found->get_ref<const std::string&>());
    if (!reading) {
        stored_form_fault("has an 'expires_at' that is no ISO 8601 date-time");
    }
    if (reading->zone.empty()) return local_reading_micros(*reading);
    return reading->unix_micros();
}

bool has_known_expiry(const Json& form) { return form.contains("expires_at"); }

bool has_expired(const Json& form, std::int64_t now_us) {
    return has_known_expiry(form) && expires_at_micros(form) < now_us;
}

}  // namespace vesk_server_plugins::twitter::auth
