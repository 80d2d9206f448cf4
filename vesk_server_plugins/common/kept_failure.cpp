#include "vesk_server_plugins/common/kept_failure.hpp"

#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_server_plugins::common {

namespace {

// No result is JSON text that starts so, and no marker is it.
constexpr std::string_view kKeptFailurePrefix = "failed: ";

}  // namespace

std::chrono::seconds count_failure_ttl(const vesk_core::ConfigService* config) {
    if (config == nullptr) return DEFAULT_COUNT_FAILURE_TTL;
    const std::string setting(COUNT_FAILURE_SECONDS_SETTING);
    const long long seconds = config->get_int(setting, DEFAULT_COUNT_FAILURE_TTL.count());
    if (seconds < 1) throw std::runtime_error(setting + " must be at least 1 (seconds)");
    return std::chrono::seconds(seconds);
}

std::optional<std::string> limit_failure_text(const std::exception_ptr& failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const vesk_core::LimitReached& error) {
        return error.message();
    } catch (const vesk_core::OutsideAnswerError& error) {
        // The budget stops a call with this error and remembers that it did.
        if (vesk_core::threading::call_stopped()) return error.message();
    } catch (...) {
    }
    return std::nullopt;
}

std::string kept_failure_value(std::string_view text) {
    std::string value(kKeptFailurePrefix);
    value.append(text);
    return value;
}

std::optional<std::string> kept_failure_of(std::string_view value) {
    if (value.substr(0, kKeptFailurePrefix.size()) != kKeptFailurePrefix) return std::nullopt;
    return std::string(value.substr(kKeptFailurePrefix.size()));
}

void answer_kept_failure(const std::string& text) { throw vesk_core::OutsideAnswerError(text); }

void keep_or_forget_count(const vesk_core::cache::CacheService& cache, const std::string& key,
                          const std::exception_ptr& failure, const vesk_core::ConfigService* config) {
    if (const auto text = limit_failure_text(failure)) {
        cache.set(key, kept_failure_value(*text), count_failure_ttl(config));
    } else {
        cache.delete_key(key);
    }
}

}  // namespace vesk_server_plugins::common
