#include "vesk_server_plugins/google_mail/helper/auto_reply.hpp"

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::google_mail::helper {

using vesk_core::Json;

namespace {

constexpr const char* kDateFormatMessage = "Invalid date format. Please use 'YYYY-MM-DD' format.";

// Digits of one part of a date: `min` to `max` of them, nothing else.
std::optional<int> digits(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::chrono::year_month_day parse_date(std::string_view text) {
    const auto first = text.find('-');
    const auto second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (second == std::string_view::npos) throw vesk_core::ValueError(kDateFormatMessage);
    const auto year = digits(text.substr(0, first), 4, 4);
    const auto month = digits(text.substr(first + 1, second - first - 1), 1, 2);
    const auto day = digits(text.substr(second + 1), 1, 2);
    if (!year || !month || !day || *year == 0) throw vesk_core::ValueError(kDateFormatMessage);
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    if (!date.ok()) throw vesk_core::ValueError(kDateFormatMessage);
    return date;
}

// Epoch milliseconds of the date's local midnight.
std::int64_t local_midnight_ms(const std::chrono::year_month_day& date) {
    std::tm local{};
    local.tm_year = int(date.year()) - 1900;
    local.tm_mon = int(unsigned(date.month())) - 1;
    local.tm_mday = int(unsigned(date.day()));
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

std::optional<std::int64_t> start_of(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return local_midnight_ms(parse_date(*text));
}

// The midnight after the end date; a last date without a following day in the
// four-digit calendar is a date the caller cannot mean.
std::optional<std::int64_t> end_of(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    const std::chrono::year_month_day next{std::chrono::sys_days(parse_date(*text)) + std::chrono::days(1)};
    if (int(next.year()) > 9999) throw vesk_core::ValueError(kDateFormatMessage);
    return local_midnight_ms(next);
}

}  // namespace

Json set_auto_reply(const requests::SetAutoReplySettingsRequest& request,
                    const services::GoogleMailAutoReplyService& service) {
    const auto start = start_of(request.start_time);
    const auto end = end_of(request.end_time);
    Json body{{"enableAutoReply", request.enable_auto_reply.value_or(false)},
              {"restrictToContacts", request.restrict_to_contacts.value_or(false)},
              {"restrictToDomain", request.restrict_to_domain.value_or(false)}};
    if (request.response_subject) body["responseSubject"] = *request.response_subject;
    if (request.response_body) body["responseBodyPlainText"] = *request.response_body;
    if (request.response_body_html) body["responseBodyHtml"] = *request.response_body_html;
    if (start) body["startTime"] = *start;
    if (end) body["endTime"] = *end;
    return service.set_auto_reply(body);
}

}  // namespace vesk_server_plugins::google_mail::helper
