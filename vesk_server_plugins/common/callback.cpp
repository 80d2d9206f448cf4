#include "vesk_server_plugins/common/callback.hpp"

#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/redaction/without_secrets.hpp"
#include "vesk_server_plugins/common/callback_log.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::common {

spdlog::logger& callback_log() {
    static const auto log = vesk_core::log::get("vesk_server_plugins.common.callback");
    return *log;
}

namespace {

std::vector<std::string> items_as_text(const Json& array) {
    std::vector<std::string> urls;
    urls.reserve(array.size());
    for (const auto& item : array) urls.push_back(utils::display_text(item));
    return urls;
}

DeliveryResult nothing_delivered(std::size_t count) {
    std::promise<std::vector<bool>> done;
    done.set_value(std::vector<bool>(count, false));
    return done.get_future().share();
}

}  // namespace

std::vector<std::string> parse_callback_urls(std::string_view callback_urls) {
    if (callback_urls.empty()) return {};
    if (!vesk_core::helpers::is_valid_utf8(callback_urls)) {
        throw std::invalid_argument("Callback URL list is not valid UTF-8");
    }
    try {
        const Json parsed = utils::loads(callback_urls);
        if (parsed.is_array()) return items_as_text(parsed);
    } catch (const utils::JsonTextError&) {
        // Not JSON: the text is one URL.
    }
    return {std::string(callback_urls)};
}

std::vector<std::string> parse_callback_urls(const char* callback_urls) {
    return callback_urls == nullptr ? std::vector<std::string>{} : parse_callback_urls(std::string_view(callback_urls));
}

std::vector<std::string> parse_callback_urls(const std::string& callback_urls) {
    return parse_callback_urls(std::string_view(callback_urls));
}

std::vector<std::string> parse_callback_urls(const Json& callback_urls) {
    if (callback_urls.is_string()) return parse_callback_urls(std::string_view(callback_urls.get_ref<const std::string&>()));
    if (callback_urls.is_array()) return items_as_text(callback_urls);
    return {};
}

std::vector<std::string> parse_callback_urls(const std::vector<std::string>& callback_urls) { return callback_urls; }

std::vector<std::string> parse_callback_urls(const std::optional<std::vector<std::string>>& callback_urls) {
    return callback_urls ? *callback_urls : std::vector<std::string>{};
}

Json prepare_callback_payload(const Json& result) {
    if (result.is_object()) return result;
    if (result.is_array()) return Json{{"data", result}};
    return Json{{"result", result}};
}

DeliveryResult process_callbacks(const std::vector<std::string>& urls, const Json& result,
                                 const CallbackOptions& options) {
    if (urls.empty()) return nothing_delivered(0);
    try {
        std::string body = utils::dumps(prepare_callback_payload(result));
        // A failed task's payload quotes its failure, in which an outside service may have
        // echoed the credentials the task sent: the caller's URL hears of them no more than
        // an answer would.
        if (auto hidden = vesk_core::redaction::secrets_hidden(body)) body = std::move(*hidden);
        CallbackDelivery& delivery = options.delivery != nullptr ? *options.delivery : CallbackDelivery::shared();
        return delivery.deliver(urls, std::move(body), options);
    } catch (const std::exception& error) {
        detail::log_processing_failure(error.what());
        return nothing_delivered(urls.size());
    }
}

CallbackOptions take_timeout_argument(Json& named_arguments, CallbackOptions options) {
    if (!named_arguments.is_object()) return options;
    const auto found = named_arguments.find("__timeout__");
    if (found == named_arguments.end()) return options;
    if (found->is_number() && found->get<double>() > 0) {
        options.timeout = std::chrono::milliseconds(static_cast<long long>(found->get<double>() * 1000));
    }
    named_arguments.erase(found);
    return options;
}

namespace detail {

void log_processing_failure(const char* what) noexcept {
    try {
        callback_log().error("Error processing callbacks: {}", what);
    } catch (...) {
    }
}

}  // namespace detail
}  // namespace vesk_server_plugins::common
