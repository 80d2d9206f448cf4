#pragma once
// Everything the SQL plug-in does with database URLs, as pure text functions.
//
// The stored credential of a SQL integration is a database URL with percent-encoded
// user name and password (build_url_from_config); its identifier is the configured
// `identifier` or "driver:host:port:username:database" (build_configuration_hash).
#include <optional>
#include <string>
#include <string_view>

#include "vesk_server_plugins/sql/config.hpp"

namespace vesk_server_plugins::sql::service {

// The parts of a URL that name a configuration; every member is null when the URL could
// not be read.
struct UrlComponents {
    std::optional<std::string> driver;    // the scheme, lower case; "" when there is none
    std::optional<std::string> host;      // lower case, IPv6 without brackets
    std::optional<int> port;
    std::optional<std::string> username;  // decoded; null when absent or empty
    std::optional<std::string> database;  // the path without its leading "/"s
};

// The text that stands in for a secret in what the read route shows.
inline constexpr std::string_view kMaskedSecret = "********";

class SqlUrlService {
public:
    // Encodes credentials for safe use in URLs: RFC 3986 unreserved characters stay,
    // every other UTF-8 byte becomes %XX (upper-case hex; a space is %20, never "+").
    static std::string encode_credentials(const std::optional<std::string>& credential);

    // Encodes credentials in a provided URL to handle special characters: the user name
    // and password are decoded and encoded again, so already-encoded credentials come out
    // as they went in. A URL without credentials, or one that cannot be read, is
    // returned unchanged. Never throws.
    static std::string encode_url_credentials(std::string_view url);

    // Builds a database URL from configuration: the given `url` with its credentials
    // re-encoded, or driver://user:password@host:port/database?extra_config.
    static std::string build_url_from_config(const SqlConfig& configuration);

    // Builds a safe database URL by encoding any problematic credentials (the password
    // stays in it: "safe" is about URL syntax).
    static std::string build_safe_url(std::string_view url);

    // Parses a URL to extract components for configuration hashing. Never throws.
    static UrlComponents parse_url_for_hash(std::string_view url);

    // Builds a configuration hash from SQL configuration: the configured identifier, or
    // driver, host, port, user name and database joined with ":" (null as "None").
    static std::string build_configuration_hash(const SqlConfig& configuration);

    // The URL as a caller may see it: the password of the user information and the
    // values of secret query options (password, sslpassword, ...) replaced by
    // kMaskedSecret; everything else byte for byte as stored.
    static std::string mask_secrets(std::string_view url);
};

}  // namespace vesk_server_plugins::sql::service
