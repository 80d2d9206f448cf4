#include "vesk_server_plugins/common/body_excerpt.hpp"

#include <cstddef>

#include "vesk_core/redaction/outside_text.hpp"

namespace vesk_server_plugins::common {

std::string body_excerpt(const std::string& body) {
    constexpr std::size_t kExcerptLimit = 300;
    // The door sees the body before the cut, so the cut keeps no part of a secret.
    const auto head = vesk_core::redaction::outside_head(body, kExcerptLimit);
    std::string out;
    for (const char c : std::string_view(head.text).substr(0, kExcerptLimit)) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
    }
    if (head.text.size() > kExcerptLimit || head.more) out += "...";
    return out;
}

}  // namespace vesk_server_plugins::common
