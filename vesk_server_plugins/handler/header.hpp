#pragma once
// The two forms of a request's headers.
//
// HttpHeaders: the raw map, looked up by name without regard to letter case, exactly as
// HTTP compares names; what the API-key check reads. ExposedDefaultHeaders: the record
// every route handler receives, each field read through that same lookup under its HTTP
// name (x_api_key is "X-Api-Key"). So the key check and the identity step never see two
// different keys: "X_Api_Key" or "X-Api-Key " are other names (the HTTP edge refuses the
// latter), never the key.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::handler {

class HttpHeaders {
public:
    // Each name is stored lower-cased; of two names equal after that, the later value
    // wins (kept at the place of the first). Linear in the number of pairs.
    explicit HttpHeaders(const std::vector<std::pair<std::string, std::string>>& headers);

    std::optional<std::string> get_header(std::string_view name) const;
    std::optional<std::string> authorization() const { return get_header("authorization"); }
    std::optional<std::string> content_type() const { return get_header("content-type"); }
    std::optional<std::string> accept() const { return get_header("accept"); }

    const std::vector<std::pair<std::string, std::string>>& entries() const noexcept { return headers_; }

private:
    std::vector<std::pair<std::string, std::string>> headers_;
    std::unordered_map<std::string, std::size_t> index_;  // lower-case name -> place in headers_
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

    // Each field is the header of its HTTP name (the field name with '-' for '_'),
    // found by HttpHeaders::get_header.
    static ExposedDefaultHeaders from_headers(const HttpHeaders& headers);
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

}  // namespace vesk_server_plugins::handler
