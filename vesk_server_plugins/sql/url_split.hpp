#pragma once
// The reading of a database URL text into its components, shared by the configuration
// check and the URL service. It follows the generic URL syntax loosely on purpose: a
// password holding unencoded "@" or ":" still splits, because the user information ends
// at the last "@" of the authority and the user name at its first ":".
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server_plugins::sql {

struct SplitUrl {
    std::string scheme;     // lower case; empty when the text has none
    std::string authority;  // between "//" and the first "/", "?" or "#"
    std::string path;
    std::string query;
    std::string fragment;
    std::optional<std::string> username;  // as written (still percent-encoded)
    std::optional<std::string> password;  // as written; none without ":" in the user info
    std::string host;                     // as written, without IPv6 brackets
    std::string port_text;

    // Lower-case host; none when the host is empty.
    std::optional<std::string> hostname() const;
    // None when there is no port text; throws ValueError when it is not a number in 0..65535.
    std::optional<int> port() const;
};

// Throws ValueError "Invalid IPv6 URL" when the authority holds only one of "[" and "]".
SplitUrl split_url(std::string_view text);

// Percent-decoding of a URL component: "%XX" (either case) gives that byte, anything else
// stays; the bytes are read as UTF-8 with ill-formed sequences replaced by U+FFFD.
std::string percent_decode(std::string_view text);

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace vesk_server_plugins::sql
