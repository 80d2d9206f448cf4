#pragma once
// Which addresses an outbound call may connect to when its address came from a caller:
// none of the server's own or private networks (loopback, unspecified, link-local,
// private, shared, multicast, broadcast), unless an operator opened a range of them.
// An IPv6 address that carries an IPv4 one is judged by what it carries: IPv4-mapped
// (::ffff:a.b.c.d), IPv4-compatible (::a.b.c.d), NAT64 (64:ff9b::/96, and 64:ff9b:1::/48
// read at every place a translator may take the IPv4 address from) and 6to4
// (2002::/16). The check is made on the address a connection is opened to, so a name
// that resolves elsewhere later is caught too.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace vesk_core::http_client {

class DestinationPolicy {
public:
    // Every public address, no internal one.
    DestinationPolicy() = default;
    // `allowed`: comma-separated CIDR ranges ("127.0.0.0/8, ::1/128"; a bare address is
    // one host) that are opened even when internal. Throws std::invalid_argument naming
    // an entry that is no range.
    explicit DestinationPolicy(std::string_view allowed);

    bool permits(const sockaddr* address) const;
    // The same for an address written as text; false for text that is no address.
    bool permits_literal(const std::string& address) const;

private:
    struct Network {
        bool v6 = false;
        std::array<std::uint8_t, 16> bytes{};
        int prefix = 0;
    };
    bool opened(bool v6, const std::uint8_t* bytes) const;

    std::vector<Network> allowed_;
};

// Whether the address is one of the server's own or private networks.
bool is_internal_address(const sockaddr* address);

}  // namespace vesk_core::http_client
