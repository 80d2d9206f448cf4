#include "vesk_server_plugins/github/tasks/search_common.hpp"

#include <cstdio>
#include <ctime>

#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_core/tasks/task.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::github::tasks {

namespace {

std::shared_ptr<spdlog::logger> search_common_log() { return vesk_core::log::get("github.tasks.search"); }

std::string two_digits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

void save_search_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                       const std::string& auth_key, std::string_view token, std::chrono::seconds ttl) {
    common::save_sealed_hand_off(cache, config, auth_key, token, ttl, SEARCH_HAND_OFF_KEY_LABEL);
}

std::string load_search_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                              const std::string& auth_key) {
    return common::load_sealed_hand_off(cache, config, auth_key, SEARCH_HAND_OFF_KEY_LABEL);
}

std::string fetch_task_token(vesk_core::tasks::Task& task, const Json& arguments) {
    const Json opened = common::deserialize_cache_data(
        load_search_token(*task.app().cache_service(), *task.app().config_service(), arguments.at("auth_key").get<std::string>()));
    return opened.is_string() ? opened.get<std::string>() : opened.dump();
}

std::string dispatch_time_text(std::chrono::system_clock::time_point now) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out = text;
    if (const auto fraction = micros % 1'000'000; fraction != 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, ".%06lld", static_cast<long long>(fraction));
        out += digits;
    }
    return out;
}

std::string parameter_datetime_text(const DateTime& value) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month, value.day, value.hour,
                  value.minute, value.second);
    std::string out = text;
    if (value.microsecond != 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, ".%06d", value.microsecond);
        out += digits;
    }
    if (const auto offset = value.offset_minutes()) {
        const int minutes = *offset < 0 ? -*offset : *offset;
        out += (*offset < 0 ? "-" : "+") + two_digits(minutes / 60) + ":" + two_digits(minutes % 60);
    }
    return out;
}

std::string parameter_digest(const Json& parameters) { return vesk_core::crypto::sha512_hex(vesk_server_plugins::utils::dumps(parameters)); }

std::optional<DateTime> parse_github_datetime(const Json& value) {
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return std::nullopt;
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (!text.empty() && text.back() == 'Z') {
        std::string replaced;
        for (const char c : text) {
            if (c == 'Z') replaced += "+00:00";
            else replaced += c;
        }
        text = std::move(replaced);
    }
    std::optional<DateTime> parsed = value.is_string() ? DateTime::parse_iso8601(text) : std::nullopt;
    if (!parsed) {
        search_common_log()->warn("Failed to parse GitHub datetime: {}. Error: Invalid isoformat string",
                                  vesk_core::redaction::relayed_outside_text(text));
        return std::nullopt;
    }
    if (parsed->zone.empty()) parsed->zone = "Z";
    return parsed;
}

vesk_core::tasks::Signature search_failure_signature(std::string_view hook_task, const std::vector<std::string>& repositories,
                                                     const Json& fields, const Json& callback_urls) {
    return vesk_core::tasks::signature(std::string(hook_task), Json::array({repositories, fields, callback_urls}));
}

}  // namespace vesk_server_plugins::github::tasks
