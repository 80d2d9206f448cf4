#include "vesk_core/http/error_responses.hpp"

#include <system_error>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/json_without_secrets.hpp"
#include "vesk_core/redaction/without_secrets.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_core::http {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

Response internal_error(std::string_view cause) {
    log::get("vesk_core.http")->error("Unhandled error in request: {}", cause);
    return detail_response(500, "Internal Server Error");
}

Response vesk_error(const VeskException& error) {
    const int status = error.status_code();
    if (status == 302) {
        if (const auto url = error.callback_url(); url && !url->empty()) {
            const std::string target =
                error.error_code() ? append_query_parameter(*url, "error", *error.error_code()) : *url;
            return Response::redirect(target, 302);
        }
    }
    if (status < 100 || status > 599) return internal_error(log::log_text_of(error));
    if (status >= 500) log::get("vesk_core.http")->error("Request failed with {}: {}", status, log::log_text_of(error));
    if (error.extra_info().is_object() && !error.extra_info().empty()) {
        // The extra members stand beside "detail", which they never replace.
        Json body{{"detail", redaction::without_secrets(error.message())}};
        for (const auto& [name, value] : error.extra_info().items()) {
            if (name == "detail") continue;
            Json shown = value;
            redaction::hide_secrets_in(shown);
            body[name] = std::move(shown);
        }
        return Response::json(std::move(body), status);
    }
    return detail_response(status, error.message());
}

}  // namespace

Response detail_response(int status, std::string_view detail) {
    // Every text an answer's "detail" holds may quote an outside service.
    if (auto hidden = redaction::secrets_hidden(detail)) return Response::json(Json{{"detail", *hidden}}, status);
    return Response::json(Json{{"detail", detail}}, status);
}

std::string append_query_parameter(std::string_view url, std::string_view name, std::string_view value) {
    const auto hash = url.find('#');
    const std::string_view base = url.substr(0, hash);
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
    std::string out(base);
    if (base.find('?') == std::string_view::npos) {
        out.push_back('?');
    } else if (base.back() != '?' && base.back() != '&') {
        out.push_back('&');
    }
    out += percent_encode(name);
    out.push_back('=');
    out += percent_encode(value);
    out += fragment;
    return out;
}

Response error_response(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
        return internal_error("no error was given");
    } catch (const RequestValidationError& e) {
        return Response::json(Json{{"detail", e.errors()}}, 422);
    } catch (const InternalError& e) {
        return internal_error(e.cause());
    } catch (const ServerBusy& e) {
        Response response = vesk_error(e);
        // 0: a call larger than the process may ever hold for one call; no wait would help.
        if (e.retry_after_seconds() > 0) response.set_header("Retry-After", std::to_string(e.retry_after_seconds()));
        return response;
    } catch (const VeskException& e) {
        try {
            return vesk_error(e);
        } catch (const ValueError&) {
            // A callback address that cannot be sent as a Location header.
            return detail_response(400, "Invalid callback address.");
        }
    } catch (const ValueError& e) {
        return detail_response(400, e.what());
    } catch (const NotImplementedError& e) {
        return detail_response(501, e.what());
    } catch (const http_client::HttpClientError& e) {
        // An outside service that could not be reached or answered out of bounds: the
        // gateway's fault, not ours. The text names the failure, never the address.
        return detail_response(502, e.what());
    } catch (const std::system_error& e) {
        // A file or pipe a handler could not open for want of a descriptor (std::filesystem
        // and the like say so through their error code): the server's passing state.
        const auto& category = e.code().category();
        if ((category == std::generic_category() || category == std::system_category()) &&
            threading::is_descriptor_limit(e.code().value())) {
            return error_response(std::make_exception_ptr(threading::descriptor_limit_refusal("a file")));
        }
        return internal_error(e.what());
    } catch (const nlohmann::json::exception& e) {
        // The JSON library's messages quote what it read ("last read: '...'", "number
        // overflow parsing '...'"), which may be a caller's data: only the kind is logged.
        return internal_error("JSON error " + std::to_string(e.id));
    } catch (const std::exception& e) {
        return internal_error(e.what());
    } catch (...) {
        return internal_error("unknown error");
    }
}

}  // namespace vesk_core::http
