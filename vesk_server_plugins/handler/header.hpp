#pragma once
// The two forms of a request's headers.
//
// HttpHeaders: the raw map, looked up without regard to letter case; what the API-key
// check reads. ExposedDefaultHeaders: the record every route handler receives, built
// from header names lower-cased with '-' written as '_' ("X-Api-Key" -> x_api_key);
// headers it does not declare are ignored.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::handler {

class HttpHeaders {
public:
    // Each name is stored lower-cased; of two names equal after that, the later wins.
    explicit HttpHeaders(const std::vector<std::pair<std::string, std::string>>& headers);

    std::optional<std::string> get_header(std::string_view name) const;
    std::optional<std::string> authorization() const { return get_header("authorization"); }
    std::optional<std::string> content_type() const { return get_header("content-type"); }
    std::optional<std::string> accept() const { return get_header("accept"); }

    const std::vector<std::pair<std::string, std::string>>& entries() const noexcept { return headers_; }

private:
    std::vector<std::pair<std::string, std::string>> headers_;
};

struct ExposedDefaultHeaders {
    std::string x_api_key;
    std::optional<std::string> authorization;
    std::optional<std::string> x_vesk_integration;
    std::optional<std::string> content_type;
    std::optional<std::string> accept;
    std::optional<std::string> user_agent;
    std::optional<std::string> x_forwarded_for;
    std::optional<std::string> x_forwarded_proto;

    // Built from header pairs: names lower-cased, '-' as '_', blanks around the name
    // removed; of two pairs giving one name the later wins.
    static ExposedDefaultHeaders from_headers(const std::vector<std::pair<std::string, std::string>>& headers);

    static constexpr const char* model_description = "Exposed default headers.";
    static constexpr auto fields = model::fields(
        model::field(&ExposedDefaultHeaders::x_api_key, "x_api_key")
            .default_value("")
            .description("The API key for authentication. Required in most cases for authentication as the API Key "
                         "identifies the client."),
        model::field(&ExposedDefaultHeaders::authorization, "authorization")
            .description("The authorization header. If using master key, this header is not required. Otherwise, it "
                         "is required to authenticate the user."),
        model::field(&ExposedDefaultHeaders::x_vesk_integration, "x_vesk_integration")
            .description("The x-vesk-integration header to select integration based on the user identifier. This "
                         "header is optional, if not provided, the default integration will be used."),
        model::field(&ExposedDefaultHeaders::content_type, "content_type").description("The content type header."),
        model::field(&ExposedDefaultHeaders::accept, "accept").description("The accept header."),
        model::field(&ExposedDefaultHeaders::user_agent, "user_agent").description("The user agent header."),
        model::field(&ExposedDefaultHeaders::x_forwarded_for, "x_forwarded_for")
            .description("The x-forwarded-for header"),
        model::field(&ExposedDefaultHeaders::x_forwarded_proto, "x_forwarded_proto")
            .description("The x-forwarded-proto header"));
};

// "X-Api-Key" -> "x_api_key": lower case, '-' as '_', surrounding blanks removed.
std::string header_field_name(std::string_view header_name);

}  // namespace vesk_server_plugins::handler
