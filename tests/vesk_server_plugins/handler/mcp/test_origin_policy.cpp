/*
 * Checks which Origin header values an OriginPolicy lets through. A policy comes from the default
 * constructor, from a comma-separated list or from the configuration, and allows() then judges one
 * origin, or none at all. The default admits loopback hosts, and a given list takes the place of
 * that default instead of adding to it.
 */
#include <gtest/gtest.h>

#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/handler/mcp/transport/origin_policy.hpp"

using vesk_server_plugins::handler::mcp::transport::OriginPolicy;

namespace {

TEST(OriginPolicy, DefaultAdmitsLoopbackOriginsAndRequestsWithoutOrigin) {
    const OriginPolicy policy;
    // Scheme, host and port are judged as parts, not by searching the text. The scheme must be
    // http or https here, the host may be in any case or anywhere in the 127 block, and a loopback
    // name that is only a prefix, a path or the part before an @ does not count. A * as port has
    // meaning in a configured list, not in a request's origin.
    const std::pair<const char*, bool> cases[] = {
        {"http://localhost", true},
        {"http://localhost:3000", true},
        {"https://LOCALHOST:8443", true},
        {"http://127.0.0.1:6274", true},
        {"http://127.10.0.3", true},
        {"http://[::1]:8080", true},
        {"http://localhost.evil.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://evil.example", false},
        {"http://evil.example/localhost", false},
        {"ftp://localhost", false},
        {"http://localhost:*", false},
        {"http://127.0.0.1@evil.example", false},
        {"null", false},
        {"", false},
    };
    for (const auto& [origin, allowed] : cases) EXPECT_EQ(policy.allows(std::string_view(origin)), allowed) << origin;
    // nullopt stands for a request without the header, which clients other than browsers commonly
    // send.
    EXPECT_TRUE(policy.allows(std::nullopt));
}

TEST(OriginPolicy, ListedOriginsReplaceTheDefault) {
    // Spaces around entries are dropped and the empty entry between the two commas is skipped. An
    // entry without a port matches only origins without one, so port 8443 is refused, while :*
    // admits any port and none.
    const auto policy = OriginPolicy::from_list(" https://app.example.com , http://intranet:* ,, null");
    const std::pair<const char*, bool> cases[] = {
        {"https://app.example.com", true},
        {"HTTPS://APP.EXAMPLE.COM", true},
        {"https://app.example.com:8443", false},
        {"http://app.example.com", false},
        {"http://intranet", true},
        {"http://intranet:9000", true},
        {"null", true},
        {"http://localhost:3000", false},
    };
    for (const auto& [origin, allowed] : cases) EXPECT_EQ(policy.allows(std::string_view(origin)), allowed) << origin;
    EXPECT_TRUE(OriginPolicy::from_list("*").allows(std::string_view("https://anything.example")));
    EXPECT_FALSE(OriginPolicy::from_list("").allows(std::string_view("http://localhost")));
}

TEST(OriginPolicy, ReadsTheSetting) {
    vesk_core::ConfigService config;
    EXPECT_TRUE(OriginPolicy::from_config(config).allows(std::string_view("http://localhost:1")));
    // The override is set before from_config runs again; the policy that call returns is the one
    // that follows the new setting.
    config.set_override("VESK_MCP_ALLOWED_ORIGINS", "https://app.example.com");
    const auto policy = OriginPolicy::from_config(config);
    EXPECT_TRUE(policy.allows(std::string_view("https://app.example.com")));
    EXPECT_FALSE(policy.allows(std::string_view("http://localhost:1")));
}

}  // namespace
