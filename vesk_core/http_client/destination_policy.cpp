#include "vesk_core/http_client/destination_policy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <stdexcept>

#include "vesk_core/helpers/text.hpp"

namespace vesk_core::http_client {
namespace {

// An address reduced to the family it is checked as: an IPv4-mapped IPv6 address is
// its IPv4 address, so "::ffff:127.0.0.1" is loopback like "127.0.0.1".
struct Address {
    bool valid = false;
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
};

bool is_v4_mapped(const std::uint8_t* bytes) {
    static constexpr std::uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes, prefix, sizeof(prefix)) == 0;
}

Address from_v6(const std::uint8_t* bytes) {
    Address out{true, true, {}};
    if (is_v4_mapped(bytes)) {
        out.v6 = false;
        std::memcpy(out.bytes.data(), bytes + 12, 4);
    } else {
        std::memcpy(out.bytes.data(), bytes, 16);
    }
    return out;
}

Address from_sockaddr(const sockaddr* address) {
    if (address == nullptr) return {};
    if (address->sa_family == AF_INET) {
        Address out{true, false, {}};
        std::memcpy(out.bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
        return out;
    }
    if (address->sa_family == AF_INET6) {
        return from_v6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr);
    }
    return {};
}

Address from_text(const std::string& text) {
    std::uint8_t bytes[16];
    if (::inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        Address out{true, false, {}};
        std::memcpy(out.bytes.data(), bytes, 4);
        return out;
    }
    if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1) return from_v6(bytes);
    return {};
}

bool in_prefix(const std::uint8_t* bytes, const std::uint8_t* network, int prefix) {
    const int whole = prefix / 8;
    if (std::memcmp(bytes, network, static_cast<std::size_t>(whole)) != 0) return false;
    const int rest = prefix % 8;
    if (rest == 0) return true;
    const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
    return (bytes[whole] & mask) == (network[whole] & mask);
}

struct Range {
    std::uint8_t network[16];
    int prefix;
};

// The IPv4 ranges of the server's own and private networks.
constexpr Range kInternalV4[] = {
    {{0, 0, 0, 0}, 8},          // "this network", the unspecified address among them
    {{127, 0, 0, 0}, 8},        // loopback
    {{10, 0, 0, 0}, 8},         // private
    {{172, 16, 0, 0}, 12},      // private
    {{192, 168, 0, 0}, 16},     // private
    {{169, 254, 0, 0}, 16},     // link-local, where cloud metadata services answer
    {{100, 64, 0, 0}, 10},      // shared (carrier-grade NAT)
    {{224, 0, 0, 0}, 4},        // multicast
    {{255, 255, 255, 255}, 32}, // broadcast
};

constexpr Range kInternalV6[] = {
    {{}, 128},                   // unspecified
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},  // loopback
    {{0xfe, 0x80}, 10},          // link-local
    {{0xfc}, 7},                 // unique local (private)
    {{0xff}, 8},                 // multicast
};

bool internal(const Address& address) {
    if (!address.valid) return true;  // nothing known is nothing permitted
    if (address.v6) {
        for (const auto& range : kInternalV6) {
            if (in_prefix(address.bytes.data(), range.network, range.prefix)) return true;
        }
        return false;
    }
    for (const auto& range : kInternalV4) {
        if (in_prefix(address.bytes.data(), range.network, range.prefix)) return true;
    }
    return false;
}

}  // namespace

DestinationPolicy::DestinationPolicy(std::string_view allowed) {
    std::size_t begin = 0;
    while (begin <= allowed.size()) {
        const std::size_t comma = allowed.find(',', begin);
        const std::size_t end = comma == std::string_view::npos ? allowed.size() : comma;
        const std::string entry = helpers::trim(std::string(allowed.substr(begin, end - begin)));
        begin = end + 1;
        if (entry.empty()) continue;
        const std::size_t slash = entry.find('/');
        const Address address = from_text(entry.substr(0, slash));
        // A mapped range is taken as the IPv4 range it maps, its prefix without the 96 bits.
        const bool mapped_text = address.valid && !address.v6 && entry.find(':') != std::string::npos;
        const int width = address.v6 ? 128 : 32;
        int prefix = width;
        if (slash != std::string::npos) {
            const std::string bits = entry.substr(slash + 1);
            int value = -1;
            if (!bits.empty() && bits.size() <= 3 && bits.find_first_not_of("0123456789") == std::string::npos) {
                value = std::stoi(bits);
            }
            if (mapped_text) value = value >= 96 ? value - 96 : -1;
            if (value < 0 || value > width) throw std::invalid_argument("Not a network range: " + entry);
            prefix = value;
        }
        if (!address.valid) throw std::invalid_argument("Not a network range: " + entry);
        allowed_.push_back(Network{address.v6, address.bytes, prefix});
    }
}

bool DestinationPolicy::opened(bool v6, const std::uint8_t* bytes) const {
    for (const auto& network : allowed_) {
        if (network.v6 == v6 && in_prefix(bytes, network.bytes.data(), network.prefix)) return true;
    }
    return false;
}

bool DestinationPolicy::permits(const sockaddr* address) const {
    const Address checked = from_sockaddr(address);
    return checked.valid && (!internal(checked) || opened(checked.v6, checked.bytes.data()));
}

bool DestinationPolicy::permits_literal(const std::string& address) const {
    const Address checked = from_text(address);
    return checked.valid && (!internal(checked) || opened(checked.v6, checked.bytes.data()));
}

bool is_internal_address(const sockaddr* address) { return internal(from_sockaddr(address)); }

}  // namespace vesk_core::http_client
