#pragma once
// The rules for addresses a caller gives us to be called or sent back to.
//
// Form, for every such address (background-result callbacks, the end of an OAuth2 link):
// an absolute http or https URL with a host and no blanks or control characters.
// Anything else could send a browser to script or a file, or split the Location header
// it is sent in.
//
// Destination, for the addresses the server itself calls (callback_urls it POSTs to):
// none that names or resolves to the server's own or a private network (loopback,
// unspecified, link-local, private, shared, multicast, broadcast, their IPv4-mapped
// forms), so a caller cannot make the server reach what only it can reach. The setting
// VESK_CALLBACK_ALLOWED_NETWORKS (comma-separated CIDR ranges) opens ranges of those for
// an operator's own receivers; by default none is open. Routes check the host when they
// are called; each delivery checks again the address it connects to (callback_delivery).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_core::http_client {
class DestinationPolicy;
}

namespace vesk_server_plugins::common {

inline constexpr std::string_view CALLBACK_ALLOWED_NETWORKS_SETTING = "VESK_CALLBACK_ALLOWED_NETWORKS";

// Form only. Throw vesk_core::ValueError (400) naming the (first) offending URL; a
// request model may name one as the field's validator instead (the refusal is then a
// 422 entry).
void validate_callback_url(const std::string& url);
void validate_callback_urls(const std::vector<std::string>& urls);
void validate_optional_callback_url_forms(const std::optional<std::vector<std::string>>& urls);

// Form and destination of the URLs a route will POST to: ValueError (400) "Callback URL
// host <host> is on a network callbacks may not reach" when a host is, or resolves to,
// an address the policy refuses. A name that does not resolve now passes (its delivery
// will fail and be logged). No list passes.
void validate_optional_callback_urls(const std::optional<std::vector<std::string>>& urls);
void check_callback_destination(const std::string& url, const vesk_core::http_client::DestinationPolicy& policy);

// The policy of VESK_CALLBACK_ALLOWED_NETWORKS, read from the running task application's
// settings or, without one, the environment. std::runtime_error naming the setting when
// its value is no list of ranges.
std::shared_ptr<const vesk_core::http_client::DestinationPolicy> callback_destinations();

}  // namespace vesk_server_plugins::common
