#include "vesk_core/http_client/destination_policy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

#include "vesk_core/helpers/text.hpp"

namespace vesk_core::http_client {
namespace {

// An IPv4 address, as carried inside an IPv6 one.
using V4 = std::array<std::uint8_t, 4>;

// An address reduced to the family it is checked as: an IPv4-mapped IPv6 address is
// its IPv4 address, so "::ffff:127.0.0.1" is loopback like "127.0.0.1". Other IPv6
// forms that carry an IPv4 address (see carried_v4) keep their IPv6 bytes and are
// judged by the IPv4 addresses they carry.
struct Address {
    bool valid = false;
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
    std::array<V4, 4> carried{};
    std::size_t carried_count = 0;
};

bool is_v4_mapped(const std::uint8_t* bytes) {
    static constexpr std::uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes, prefix, sizeof(prefix)) == 0;
}

bool starts_with(const std::uint8_t* bytes, std::initializer_list<std::uint8_t> prefix) {
    return std::equal(prefix.begin(), prefix.end(), bytes);
}

V4 v4_at(const std::uint8_t* bytes, std::initializer_list<int> places) {
    V4 out{};
    std::size_t i = 0;
    for (const int place : places) out[i++] = bytes[place];
    return out;
}

// The IPv4 addresses an IPv6 address hands on to an IPv4 network, where a translator or
// a relay would take it:
//   - IPv4-compatible ::a.b.c.d (not :: and ::1, which are IPv6's own);
//   - NAT64 with the well-known prefix 64:ff9b::/96 (RFC 6052);
//   - NAT64 with the local-use prefix 64:ff9b:1::/48 (RFC 8215), whose translator may use
//     any prefix length RFC 6052 allows from /48 to /96: the server cannot know which, so
//     the IPv4 address at each of those places counts (bits 64 to 71 are never part of it);
//   - 6to4, 2002:a.b.c.d::/48 (RFC 3056).
std::size_t carried_v4(const std::uint8_t* bytes, std::array<V4, 4>& out) {
    static constexpr std::uint8_t kZeros[12] = {};
    if (std::memcmp(bytes, kZeros, sizeof(kZeros)) == 0) {
        const bool own = bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] <= 1;
        if (own) return 0;
        out[0] = v4_at(bytes, {12, 13, 14, 15});
        return 1;
    }
    if (starts_with(bytes, {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0})) {
        out[0] = v4_at(bytes, {12, 13, 14, 15});
        return 1;
    }
    if (starts_with(bytes, {0, 0x64, 0xff, 0x9b, 0, 1})) {
        out[0] = v4_at(bytes, {6, 7, 9, 10});    // a /48 prefix
        out[1] = v4_at(bytes, {7, 9, 10, 11});   // /56
        out[2] = v4_at(bytes, {9, 10, 11, 12});  // /64
        out[3] = v4_at(bytes, {12, 13, 14, 15}); // /96
        return 4;
    }
    if (starts_with(bytes, {0x20, 0x02})) {
        out[0] = v4_at(bytes, {2, 3, 4, 5});
        return 1;
    }
    return 0;
}

Address from_v6(const std::uint8_t* bytes) {
    Address out{true, true, {}};
    if (is_v4_mapped(bytes)) {
        out.v6 = false;
        std::memcpy(out.bytes.data(), bytes + 12, 4);
    } else {
        std::memcpy(out.bytes.data(), bytes, 16);
        out.carried_count = carried_v4(bytes, out.carried);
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

bool in_any(const std::uint8_t* bytes, const Range* first, const Range* last) {
    return std::any_of(first, last, [bytes](const Range& range) { return in_prefix(bytes, range.network, range.prefix); });
}

bool internal_v4(const std::uint8_t* bytes) { return in_any(bytes, std::begin(kInternalV4), std::end(kInternalV4)); }

bool internal(const Address& address) {
    if (!address.valid) return true;  // nothing known is nothing permitted
    if (!address.v6) return internal_v4(address.bytes.data());
    for (std::size_t i = 0; i < address.carried_count; ++i) {
        if (internal_v4(address.carried[i].data())) return true;
    }
    return in_any(address.bytes.data(), std::begin(kInternalV6), std::end(kInternalV6));
}

// An internal address passes when the operator opened it: its own range, or, for an
// IPv6 address that carries IPv4 ones, the range of each internal one it carries.
template <class Opened>
bool admitted(const Address& address, const Opened& opened) {
    if (!address.valid) return false;
    if (!internal(address) || opened(address.v6, address.bytes.data())) return true;
    if (address.carried_count == 0) return false;
    for (std::size_t i = 0; i < address.carried_count; ++i) {
        const std::uint8_t* carried = address.carried[i].data();
        if (internal_v4(carried) && !opened(false, carried)) return false;
    }
    return true;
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
    return admitted(from_sockaddr(address), [this](bool v6, const std::uint8_t* bytes) { return opened(v6, bytes); });
}

bool DestinationPolicy::permits_literal(const std::string& address) const {
    return admitted(from_text(address), [this](bool v6, const std::uint8_t* bytes) { return opened(v6, bytes); });
}

bool is_internal_address(const sockaddr* address) { return internal(from_sockaddr(address)); }

}  // namespace vesk_core::http_client
