#include "vesk_server_plugins/common/body_excerpt.hpp"

#include <cstddef>

namespace vesk_server_plugins::common {

std::string body_excerpt(const std::string& body) {
    constexpr std::size_t kExcerptLimit = 300;
    std::string out;
    for (const char c : body.substr(0, kExcerptLimit)) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
    }
    if (body.size() > kExcerptLimit) out += "...";
    return out;
}

}  // namespace vesk_server_plugins::common
