#include "vesk_server_plugins/google_mail/helper/common.hpp"

#include <exception>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/google/oauth/answer_without_content.hpp"
#include "vesk_server_plugins/google/oauth/path_ids.hpp"

namespace vesk_server_plugins::google_mail::helper {

using vesk_core::Json;

namespace {

// A wrapped failure: the caller reads its message, a log its cause's log text, so that
// wrapping an error that quotes an outside service does not put its words in the log. Not
// final: std::throw_with_nested nests the cause only in a type it can derive from.
class WrappedFailure : public vesk_core::ValueError, public vesk_core::log::LoggedAs {
public:
    WrappedFailure(const std::string& message, std::string log_text)
        : ValueError(message), LoggedAs(std::move(log_text)) {}
};

// The decoded text, or none when the value stays encoded.
std::optional<std::string> decoded_text(const std::string& encoded) {
    auto bytes = vesk_core::crypto::base64url_decode_lenient(encoded);
    if (!bytes || !vesk_core::helpers::is_valid_utf8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

Json decode_email_body(const Json& response) {
    Json copy = response;
    if (!copy.is_object()) return copy;
    if (const auto raw = copy.find("raw"); raw != copy.end() && raw->is_string()) {
        if (auto text = decoded_text(raw->get_ref<const std::string&>())) *raw = std::move(*text);
    }
    if (const auto body = copy.find("body"); body != copy.end() && body->is_object()) {
        if (const auto data = body->find("data"); data != body->end() && data->is_string()) {
            if (auto text = decoded_text(data->get_ref<const std::string&>())) *data = std::move(*text);
        }
    }
    for (auto& [name, value] : copy.items()) {
        if (name == "body") continue;  // a body holds neither "raw" nor "body"
        if (value.is_object()) {
            value = decode_email_body(value);
        } else if (value.is_array()) {
            for (auto& element : value) {
                if (element.is_object()) element = decode_email_body(element);
            }
        }
    }
    return copy;
}

void rethrow_wrapped(const char* prefix) {
    std::string cause = "Unknown error";
    std::string logged = cause;
    try {
        throw;
    } catch (const vesk_core::RequestValidationError&) {
        throw;
    } catch (const vesk_core::ServerBusy&) {
        throw;  // the process had no room: 503, not the caller's fault
    } catch (const vesk_core::http_client::ClosedBeforeAnswer&) {
        throw;  // Gmail may have sent the mail: 502 saying so, not a fault of the caller's to fix and retry
    } catch (const google::oauth::AnswerWithoutContent&) {
        throw;  // a success without the message or list asked for: Gmail's 502, named by its status
    } catch (const std::exception& error) {
        cause = error.what();
        logged = vesk_core::log::log_text_of(error);
    } catch (...) {
    }
    std::throw_with_nested(WrappedFailure(prefix + cause, prefix + logged));
}

const std::string& required_id(const std::optional<std::string>& id, const char* field) {
    if (!id || id->empty()) throw vesk_core::ValueError(std::string(field) + " is required.");
    return *id;
}

const std::string& required_path_id(const std::optional<std::string>& id, const char* field) {
    return google::oauth::caller_path_id(field, required_id(id, field));
}

}  // namespace vesk_server_plugins::google_mail::helper
