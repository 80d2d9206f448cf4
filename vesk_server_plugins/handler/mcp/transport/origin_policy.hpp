#pragma once
// Which browser origins may reach an MCP endpoint. A page on another site could
// otherwise reach a server on the user's machine through DNS rebinding; the Origin
// header is what gives such a request away. Requests without Origin come from programs,
// not pages, and pass.
//
// Setting VESK_MCP_ALLOWED_ORIGINS: comma-separated entries, each an origin
// ("https://app.example.com"), an origin with any port ("http://intranet:*"), or "*"
// for any origin. Unset, only loopback origins pass (localhost, 127.0.0.0/8 and [::1],
// over http or https, on any port).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::handler::mcp::transport {

inline constexpr const char* kAllowedOriginsSetting = "VESK_MCP_ALLOWED_ORIGINS";

class OriginPolicy {
public:
    // Loopback origins only.
    OriginPolicy();
    static OriginPolicy from_list(std::string_view comma_separated);
    static OriginPolicy from_config(const vesk_core::ConfigService& config);

    // `origin` is the Origin header's value, or nullopt when the request had none.
    bool allows(std::optional<std::string_view> origin) const;

private:
    struct Entry {
        std::string scheme;
        std::string host;
        std::optional<std::string> port;  // nullopt: any port
        bool any_port = false;
        std::string literal;              // an entry that is no scheme://host form ("null")
    };
    bool any_origin_ = false;
    bool loopback_ = false;
    std::vector<Entry> entries_;
};

}  // namespace vesk_server_plugins::handler::mcp::transport
